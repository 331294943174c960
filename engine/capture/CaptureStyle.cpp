/*
 * Keeps one process-wide, unlocked list of named styles, which Set fills and Of searches from the
 * front, running their tests on an object and its ancestors.
 */
#include "engine/capture/CaptureStyle.h"

#include <vector>

#include "engine/core/Transform.h"

namespace engine {

namespace {

struct Style {
    std::string name;
    CaptureStyle::Test test;
    CaptureLook look;
};

std::vector<Style>& Styles() {
    static std::vector<Style> styles;
    return styles;
}

}  // namespace

void CaptureStyle::Set(const std::string& name, Test test, const CaptureLook& look) {
    for (Style& s : Styles())
        if (s.name == name) {
            // Replacing in place keeps the style's rank in Of.
            s.test = std::move(test);
            s.look = look;
            return;
        }
    Styles().push_back(Style{name, std::move(test), look});
}

void CaptureStyle::Clear() { Styles().clear(); }

std::optional<CaptureLook> CaptureStyle::Of(const GameObject& go) {
    // Order outranks nearness: an earlier style matched by a grandparent beats a later one matched
    // by `go` itself.
    for (const Style& s : Styles())
        for (const GameObject* g = &go; g; g = g->transform()->parent() ? g->transform()->parent()->gameObject() : nullptr)
            if (s.test && s.test(*g)) return s.look;
    return std::nullopt;
}

}  // namespace engine
