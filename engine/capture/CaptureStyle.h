#pragma once
// How the content's own objects look in the screen capture. The capture knows
// the engine's kinds of things (ground, walls, bodies, trigger zones); what a
// game object stands for in its game (a station, a depot) only the content
// knows, so the content names its objects here and gives them their look.

#include <functional>
#include <optional>
#include <string>

#include "engine/core/GameObject.h"
#include "engine/math/Math.h"

namespace engine {

struct CaptureLook {
    Color zone;  // the fill of the object's trigger zones
};

class CaptureStyle {
public:
    using Test = std::function<bool(const GameObject&)>;
    // Trigger zones of the objects that pass `test`, and of everything below
    // them, are drawn in `look`. A style of the same name is replaced.
    static void Set(const std::string& name, Test test, const CaptureLook& look);
    // Forgets every style: all trigger zones look alike again.
    static void Clear();
    // The look of `go`: the first style (in the order they were set) that `go`
    // or one of its parents passes, or none.
    static std::optional<CaptureLook> Of(const GameObject& go);

    // Tests for the usual cases: the object carries `tag`; the object has a component of type T.
    static Test Tagged(std::string tag) {
        return [tag = std::move(tag)](const GameObject& go) { return go.CompareTag(tag); };
    }
    template <class T> static Test With() {
        return [](const GameObject& go) { return go.GetComponent<T>() != nullptr; };
    }
};

}  // namespace engine
