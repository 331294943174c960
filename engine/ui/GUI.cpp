/*
 * Records an immediate-mode interface pass and feeds queued input into the next one. Controls
 * append themselves to the current pass in screen pixels; when the pass ends it becomes the last
 * one, which outside callers read and check their input against. Typed text is queued by field
 * index and drags by window id, and the matching control picks its entry up while the next pass
 * runs. Input that no control picked up is dropped when that pass ends.
 */
#include "engine/ui/GUI.h"

#include <algorithm>
#include <map>
#include <optional>

#include "engine/core/World.h"

namespace engine {
namespace {

GUISkin DefaultSkin() {
    GUISkin s;
    s.textField.normal.textColor = Color(0.8f, 0.8f, 0.8f, 1.0f);
    s.window.normal.textColor = Color::white();
    s.window.alignment = TextAnchor::UpperCenter;
    return s;
}

// An entry of the stack of open windows; the handle stays empty until the window function asks for
// one.
struct OpenWindow {
    int id;
    Rect rect;
    std::optional<Rect> handle;  // window coordinates
};

// The pass in progress, the last completed one and the input waiting for the next.
class GUIState : public WorldModule {
public:
    GUIState() : skin(DefaultSkin()) {}

    // Typed text and drags are left alone here, as they are waiting for this very pass.
    void OnBeginGUI() override {
        GUI::color = Color::white();
        Empty(current);
        windows.clear();
    }
    void OnEndGUI() override {
        // Swapping lets both passes reuse their storage; the older pass, now in current, is
        // emptied next.
        std::swap(last, current);
        Empty(current);
        windows.clear();
        typed.clear();
        drags.clear();
    }
    void OnReset() override {
        GUI::color = Color::white();
        skin = DefaultSkin();
        current = last = GUIPass{};
        windows.clear();
        typed.clear();
        drags.clear();
    }

    // Made empty for the next pass, keeping its storage: a pass is made every frame.
    static void Empty(GUIPass& p) {
        p.windows.clear();
        p.fields.clear();
        p.labels.clear();
    }

    // Offset of window coordinates on the screen.
    Vector2 Origin() const {
        // Windows nest, so their offsets add up: a window at (10, 20) inside one at (100, 50) has
        // its content origin at (110, 70).
        Vector2 o{0, 0};
        for (const auto& w : windows) o += Vector2{w.rect.x, w.rect.y};
        return o;
    }
    int WindowId() const { return windows.empty() ? -1 : windows.back().id; }

    GUISkin skin;
    GUIPass current, last;
    std::vector<OpenWindow> windows;
    std::map<int, std::string> typed;
    std::map<int, Vector2> drags;
};

GUIState& State() {
    // The static initialiser runs once, so the module is registered with the world a single time,
    // on first use.
    static GUIState* s = [] {
        auto* st = new GUIState();  // lives as long as the world that calls it
        World::Get().AddModule(st);
        return st;
    }();
    return *s;
}

Rect Offset(const Rect& r, Vector2 o) { return Rect{r.x + o.x, r.y + o.y, r.width, r.height}; }

}  // namespace

Color GUI::color = Color::white();

GUISkin& GUI::skin() { return State().skin; }

Rect GUI::Window(int id, const Rect& rect, const WindowFunction& fn, const std::string& title) {
    GUIState& s = State();
    // Taken before the push, so the offset covers the enclosing windows and not this one.
    const Rect onScreen = Offset(rect, s.Origin());
    s.windows.push_back(OpenWindow{id, rect, std::nullopt});
    // Positions are kept instead of references, because windows nested inside fn can make both
    // vectors grow and move.
    const std::size_t depth = s.windows.size();
    const std::size_t record = s.current.windows.size();
    s.current.windows.push_back(GUIPass::Window{id, onScreen, title, color, false});
    try {
        if (fn) fn(id);
    } catch (...) {
        // Returns the stack to the enclosing window, so that controls drawn after the exception is
        // caught get the right offset.
        s.windows.resize(depth - 1);
        throw;
    }
    const std::optional<Rect> handle = s.windows[depth - 1].handle;
    s.windows.resize(depth - 1);

    // The moved rectangle is not remembered here: the caller has to keep the returned one and pass
    // it in next time.
    Rect out = rect;
    auto drag = s.drags.find(id);
    if (handle && drag != s.drags.end()) {
        // The drag takes hold in the middle of the part of the handle that lies on the window.
        const float x0 = std::max(handle->x, 0.0f), y0 = std::max(handle->y, 0.0f);
        const float x1 = std::min(handle->x + handle->width, rect.width);
        const float y1 = std::min(handle->y + handle->height, rect.height);
        // A handle that misses the window moves nothing, yet the drag is still used up. The
        // default handle on a 200 by 100 window is cut down to 200 by 100.
        if (x1 > x0 && y1 > y0) {
            out.x += drag->second.x;
            out.y += drag->second.y;
        }
        s.drags.erase(drag);
    }
    // The window was recorded before its content ran, which lists it ahead of the windows nested
    // in it; the final rectangle and handle state are filled in now.
    if (record < s.current.windows.size()) {
        s.current.windows[record].rect = Offset(out, s.Origin());
        s.current.windows[record].draggable = handle.has_value();
    }
    return out;
}

void GUI::DragWindow(const Rect& handle) {
    GUIState& s = State();
    if (s.windows.empty()) return;  // only inside a window function
    // A later call in the same window function replaces the handle.
    s.windows.back().handle = handle;
}

void GUI::DragWindow() { DragWindow(Rect{0, 0, 10000, 10000}); }

void GUI::Label(const Rect& rect, const std::string& text) { Label(rect, text, skin().label); }

void GUI::Label(const Rect& rect, const std::string& text, const GUIStyle& style) {
    GUIState& s = State();
    s.current.labels.push_back(GUIPass::Label{Offset(rect, s.Origin()), text, style, color, s.WindowId()});
}

std::string GUI::TextField(const Rect& rect, const std::string& text) {
    GUIState& s = State();
    // The index is the number of fields already recorded in this pass, so typed text reaches its
    // field only if the drawing order is the same as in the last pass.
    const int index = static_cast<int>(s.current.fields.size());
    std::string out = text;
    if (auto it = s.typed.find(index); it != s.typed.end()) {
        out = it->second;
        s.typed.erase(it);
    }
    s.current.fields.push_back(GUIPass::Field{Offset(rect, s.Origin()), out, s.WindowId()});
    return out;
}

const GUIPass& GUIInput::LastPass() { return State().last; }

bool GUIInput::Type(int index, const std::string& text, std::string& error) {
    GUIState& s = State();
    const int n = static_cast<int>(s.last.fields.size());
    if (index < 0 || index >= n) {
        error = "no GUI text field " + std::to_string(index) + " (the last GUI pass drew " + std::to_string(n) +
                (n == 1 ? " field)" : " fields)");
        return false;
    }
    // A second text for the same field replaces the first if no pass has run in between.
    s.typed[index] = text;
    return true;
}

bool GUIInput::Drag(int id, float dx, float dy, std::string& error) {
    GUIState& s = State();
    auto it = std::find_if(s.last.windows.begin(), s.last.windows.end(),
                           [&](const GUIPass::Window& w) { return w.id == id; });
    if (it == s.last.windows.end()) {
        error = "no GUI window " + std::to_string(id) + " in the last GUI pass";
        return false;
    }
    if (!it->draggable) {
        error = "GUI window " + std::to_string(id) + " cannot be dragged";
        return false;
    }
    if (!std::isfinite(dx) || !std::isfinite(dy)) {
        error = "a drag needs finite distances";
        return false;
    }
    // Drags of one window add up until the next pass: (5, 0) and then (3, 2) move it by (8, 2).
    Vector2& d = s.drags[id];
    d += Vector2{dx, dy};
    return true;
}

}  // namespace engine
