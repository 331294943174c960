#pragma once
// The one way the engine calls into a component: what escapes the call is
// logged as an exception naming the callback, the component's class and its
// object, and the caller goes on (one failing component does not stop others).

#include <exception>
#include <string>
#include <string_view>

namespace engine {

class Object;

// The readable (demangled) name of an object's class, e.g. "varnel::localhost".
std::string TypeName(const Object& o);

// Logs "<what> of <class> on '<object>': <error>".
void ReportCallbackError(const Object* component, std::string_view what, std::string_view error);

template <class Fn>
void CallGuarded(const Object* component, std::string_view what, Fn&& fn) {
    try {
        fn();
    } catch (const std::exception& e) {
        ReportCallbackError(component, what, e.what());
    } catch (...) {
        ReportCallbackError(component, what, "unknown error");
    }
}

}  // namespace engine
