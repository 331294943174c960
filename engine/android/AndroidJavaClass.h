#pragma once
// The engine's bridge to static methods and fields of a platform class,
// reached by class and member name.
//
// A class is a small table of named static methods (each takes the call's
// arguments and answers one value) and named static fields. The engine's own
// platform classes register themselves the first time the registry is used;
// tests register stand-ins under the same names.
//
//   AndroidJavaClass c("ir.veltrum.sorquin.ExampleInstrumentedTest");
//   bool ok = c.CallStatic<bool>("Initf", std::string("127.0.0.1"), 7000);
//   c.SetStatic("port", 7000);
//
// A missing class, method or field, or an argument or result of the wrong
// type, fails with JavaException, as the platform's own bridge does.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <variant>
#include <vector>

namespace engine::android {

using SByteArray = std::vector<std::int8_t>;
// A value that crosses the bridge: none (also a null array), a bool, a 32-bit
// integer, a text or an array of signed bytes.
using JValue = std::variant<std::monostate, bool, std::int32_t, std::string, SByteArray>;
using JArgs = std::vector<JValue>;

class JavaException : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The members of one class. Methods may throw; the bridge passes the error on.
struct JavaClassDef {
    std::map<std::string, std::function<JValue(const JArgs&)>> methods;
    std::map<std::string, JValue> fields;  // initial values of the static fields
};

// The classes known to the bridge, by name.
class JavaClassRegistry {
public:
    // Adds or replaces a class (its fields start from the definition's values).
    static void Register(const std::string& name, JavaClassDef def);
    // Drops a class; a later lookup of a built-in class registers it afresh.
    static void Unregister(const std::string& name);
    static bool Has(const std::string& name);
    // A built-in class: registered from `make` whenever it is looked up and missing.
    static void AddBuiltIn(const std::string& name, std::function<JavaClassDef()> make);

    struct Class;
    // The class of that name; JavaException when there is none.
    static std::shared_ptr<Class> Find(const std::string& name);
};

// A handle of one class, like the engine's AndroidJavaClass.
class AndroidJavaClass {
public:
    explicit AndroidJavaClass(const std::string& className);

    const std::string& name() const { return name_; }

    JValue CallStaticValue(const std::string& method, const JArgs& args) const;

    template <class R = void, class... A>
    R CallStatic(const std::string& method, A&&... args) const {
        JValue r = CallStaticValue(method, JArgs{ToJ(std::forward<A>(args))...});
        if constexpr (std::is_void_v<R>) {
            return;
        } else if constexpr (std::is_same_v<R, std::optional<SByteArray>>) {
            if (std::holds_alternative<std::monostate>(r)) return std::nullopt;
            return As<SByteArray>(r, method);
        } else {
            return As<R>(r, method);
        }
    }

    void SetStaticValue(const std::string& field, JValue v) const;
    JValue GetStaticValue(const std::string& field) const;
    template <class T>
    void SetStatic(const std::string& field, T&& v) const {
        SetStaticValue(field, ToJ(std::forward<T>(v)));
    }
    template <class T>
    T GetStatic(const std::string& field) const {
        return As<T>(GetStaticValue(field), field);
    }

private:
    template <class T>
    static JValue ToJ(T&& v) {
        using D = std::decay_t<T>;
        if constexpr (std::is_same_v<D, bool>) return JValue(v);
        else if constexpr (std::is_integral_v<D>) return JValue(static_cast<std::int32_t>(v));
        else if constexpr (std::is_convertible_v<D, std::string>) return JValue(std::string(v));
        else return JValue(std::forward<T>(v));
    }
    template <class T>
    static T As(const JValue& v, const std::string& what) {
        if (auto* p = std::get_if<T>(&v)) return *p;
        throw JavaException("java.lang.ClassCastException: unexpected type of '" + what + "'");
    }

    std::string name_;
    std::shared_ptr<JavaClassRegistry::Class> cls_;
};

// Called once when the registry is first used: registers the engine's
// built-in platform classes (the socket plugin).
void RegisterBuiltInClasses();

}  // namespace engine::android
