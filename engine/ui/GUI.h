#pragma once
// The immediate-mode interface pass: components call these from OnGUI.
// Nothing is drawn; every pass is recorded so that the `tollvane` program can
// list what was shown, type into text fields and drag windows.

#include <functional>
#include <string>
#include <vector>

#include "engine/math/Math.h"
#include "engine/ui/Screen.h"

namespace engine {

enum class TextAnchor {
    UpperLeft, UpperCenter, UpperRight,
    MiddleLeft, MiddleCenter, MiddleRight,
    LowerLeft, LowerCenter, LowerRight,
};

struct GUIStyleState {
    Color textColor = Color(0.9f, 0.9f, 0.9f, 1.0f);
};

// A text style; a plain value, so `GUIStyle s = GUI::skin().label;` is a copy.
struct GUIStyle {
    GUIStyleState normal;
    TextAnchor alignment = TextAnchor::UpperLeft;
    int fontSize = 0;  // 0: the font's default size
    friend bool operator==(const GUIStyle& a, const GUIStyle& b) {
        return a.normal.textColor == b.normal.textColor && a.alignment == b.alignment && a.fontSize == b.fontSize;
    }
};

struct GUISkin {
    GUIStyle label;
    GUIStyle textField;
    GUIStyle window;
};

class GUI {
public:
    using WindowFunction = std::function<void(int id)>;

    // The colour the following controls are drawn in; white at the start of every pass.
    static Color color;
    // The default styles (restored when the world is reset).
    static GUISkin& skin();

    // A window with id `id` at `rect` (screen pixels); `fn` draws its content in
    // window coordinates. Returns the window's rectangle after this pass: moved
    // when the window was dragged through its drag handle.
    static Rect Window(int id, const Rect& rect, const WindowFunction& fn, const std::string& title);
    // Inside a window function: `handle` (window coordinates) drags the window.
    static void DragWindow(const Rect& handle);
    // The whole window drags it.
    static void DragWindow();

    static void Label(const Rect& rect, const std::string& text);
    static void Label(const Rect& rect, const std::string& text, const GUIStyle& style);
    // An editable one-line field showing `text`; returns the text as edited this pass.
    static std::string TextField(const Rect& rect, const std::string& text);
};

// What one interface pass showed.
struct GUIPass {
    struct Window {
        int id;
        Rect rect;  // as returned by the window call
        std::string title;
        Color color;
        bool draggable;  // its function offered a drag handle
    };
    struct Field {
        Rect rect;  // screen pixels
        std::string text;  // as returned
        int window;  // id of the enclosing window, -1 for none
    };
    struct Label {
        Rect rect;
        std::string text;
        GUIStyle style;
        Color color;
        int window;
    };
    std::vector<Window> windows;
    std::vector<Field> fields;  // in drawing order: field N is the N-th drawn
    std::vector<Label> labels;
};

// Operating the interface from outside (the script driver, tests). Input takes
// effect in the next pass; checks are made against the last completed pass.
class GUIInput {
public:
    // The last completed pass.
    static const GUIPass& LastPass();
    // Replaces the text of field `index` (drawing order from 0) in the next pass.
    static bool Type(int index, const std::string& text, std::string& error);
    // Drags window `id` by (dx, dy) pixels in the next pass, through its drag handle.
    static bool Drag(int id, float dx, float dy, std::string& error);
};

}  // namespace engine
