#pragma once
// Tags and layers known to the project.

#include <stdexcept>
#include <string>

namespace engine {

// The engine's own error for misuse (an undefined tag, a bad scene name).
class EngineException : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class Tags {
public:
    static void Define(const std::string& tag);
    static bool IsDefined(const std::string& tag);
};

class LayerMask {
public:
    static void DefineLayer(int layer, const std::string& name);
    static int NameToLayer(const std::string& name);  // -1 when unknown
    static std::string LayerToName(int layer);
    static int GetMask(std::initializer_list<std::string> names);
    static constexpr int Everything = ~0;
};

}  // namespace engine
