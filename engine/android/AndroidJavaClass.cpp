/*
 * Keeps the name table behind the bridge and carries out static calls and field access on its
 * classes. A handle looks its class up once through Find, which builds a missing built-in class on
 * demand, and then works on the shared Class directly. The registry mutex guards the tables of
 * names, while each Class has its own mutex for its fields.
 */
#include "engine/android/AndroidJavaClass.h"

namespace engine::android {

struct JavaClassRegistry::Class {
    // Filled before the class is published and only read afterwards, so calls need no lock.
    std::map<std::string, std::function<JValue(const JArgs&)>> methods;
    mutable std::mutex mu;  // guards the fields
    std::map<std::string, JValue> fields;
};

namespace {
struct Registry {
    std::mutex mu;
    std::map<std::string, std::shared_ptr<JavaClassRegistry::Class>> classes;
    std::map<std::string, std::function<JavaClassDef()>> builtIns;
};
Registry& Reg() {
    static auto* r = new Registry();  // never destroyed: background threads may call at exit
    return *r;
}
std::once_flag g_builtIns;
}  // namespace

// Handles made earlier keep the class they found; only later lookups see the new one.
void JavaClassRegistry::Register(const std::string& name, JavaClassDef def) {
    auto c = std::make_shared<Class>();
    c->methods = std::move(def.methods);
    c->fields = std::move(def.fields);
    std::lock_guard lock(Reg().mu);
    Reg().classes[name] = std::move(c);
}

void JavaClassRegistry::Unregister(const std::string& name) {
    std::lock_guard lock(Reg().mu);
    Reg().classes.erase(name);
}

// Does not build anything: a built-in class that was not looked up yet answers false.
bool JavaClassRegistry::Has(const std::string& name) {
    std::lock_guard lock(Reg().mu);
    return Reg().classes.count(name) != 0;
}

void JavaClassRegistry::AddBuiltIn(const std::string& name, std::function<JavaClassDef()> make) {
    std::lock_guard lock(Reg().mu);
    Reg().builtIns[name] = std::move(make);
}

std::shared_ptr<JavaClassRegistry::Class> JavaClassRegistry::Find(const std::string& name) {
    // Runs before the lock is taken, because the registration goes through AddBuiltIn, which locks
    // the same mutex.
    std::call_once(g_builtIns, [] { RegisterBuiltInClasses(); });
    std::function<JavaClassDef()> make;
    {
        std::lock_guard lock(Reg().mu);
        auto it = Reg().classes.find(name);
        if (it != Reg().classes.end()) return it->second;
        auto b = Reg().builtIns.find(name);
        if (b == Reg().builtIns.end()) throw JavaException("java.lang.ClassNotFoundException: " + name);
        make = b->second;
    }
    // The factory runs without the registry lock, so it may use the registry itself. If two
    // threads get here together, emplace keeps the first class and both return that one.
    JavaClassDef def = make();
    auto c = std::make_shared<Class>();
    c->methods = std::move(def.methods);
    c->fields = std::move(def.fields);
    std::lock_guard lock(Reg().mu);
    auto [it, added] = Reg().classes.emplace(name, c);  // another thread may have been first
    return it->second;
}

AndroidJavaClass::AndroidJavaClass(const std::string& className)
    : name_(className), cls_(JavaClassRegistry::Find(className)) {}

JValue AndroidJavaClass::CallStaticValue(const std::string& method, const JArgs& args) const {
    auto it = cls_->methods.find(method);
    if (it == cls_->methods.end())
        throw JavaException("java.lang.NoSuchMethodError: no static method '" + method + "' in " + name_);
    // No lock is held during the call, so a method may read or set the fields of its own class.
    return it->second(args);
}

void AndroidJavaClass::SetStaticValue(const std::string& field, JValue v) const {
    std::lock_guard lock(cls_->mu);
    auto it = cls_->fields.find(field);
    if (it == cls_->fields.end())
        throw JavaException("java.lang.NoSuchFieldError: no static field '" + field + "' in " + name_);
    // A field keeps its type, so a text is refused where an integer is held. None is exempt both
    // ways: it may replace any value, and any value may replace it.
    if (it->second.index() != v.index() && !std::holds_alternative<std::monostate>(it->second) &&
        !std::holds_alternative<std::monostate>(v))
        throw JavaException("java.lang.IllegalArgumentException: wrong type for field '" + field + "'");
    it->second = std::move(v);
}

JValue AndroidJavaClass::GetStaticValue(const std::string& field) const {
    std::lock_guard lock(cls_->mu);
    auto it = cls_->fields.find(field);
    if (it == cls_->fields.end())
        throw JavaException("java.lang.NoSuchFieldError: no static field '" + field + "' in " + name_);
    return it->second;
}

}  // namespace engine::android
