/*
 * Turns whatever escaped a guarded call into one exception log line, built from the callback's
 * name, the object's demangled class and, for a component, the name of its game object.
 */
#include "engine/core/Guarded.h"

#include <cxxabi.h>

#include <cstdlib>
#include <typeinfo>

#include "engine/core/Component.h"
#include "engine/core/Debug.h"
#include "engine/core/GameObject.h"

namespace engine {

std::string TypeName(const Object& o) {
    int status = 0;
    const char* mangled = typeid(o).name();
    char* d = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
    // When demangling fails, the raw type name is used; free accepts the null result.
    std::string n = (status == 0 && d) ? d : mangled;
    std::free(d);
    return n;
}

void ReportCallbackError(const Object* component, std::string_view what, std::string_view error) {
    std::string line(what);
    if (component) {
        line += " of " + TypeName(*component);
        if (auto* c = dynamic_cast<const Component*>(component); c && c->gameObject())
            line += " on '" + c->gameObject()->name() + "'";
    }
    line += ": ";
    line += error;
    Debug::Write(LogType::Exception, line, component);
}

}  // namespace engine
