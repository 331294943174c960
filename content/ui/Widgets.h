#pragma once
// The interface kit every scene builds its widgets with: buttons, labels and
// panels, each with its caption's place and its look said where it is built,
// and the utilities every scene offers (the frame-rate overlay, the screenshot
// key, the loading panel of scene loads with progress, settings and pause).

#include <string>

#include "engine/Engine.h"
#include "engine/math/Math.h"
#include "engine/ui/Button.h"
#include "engine/ui/Text.h"

class SceneLoad;

namespace content::ui {

// Whether a widget is marked as part of the interface (it carries a
// RectTransform, with no place yet): the interface lookups of the repair and
// the garage's rollover lock find marked objects by name and keyword; the
// capture lays marked and unmarked widgets out alike.
enum class Mark { None, Interface };

// Where a widget keeps its caption.
enum class CaptionAt {
    Self,        // a text on the widget itself
    ChildText,   // a child named "Text"
    ChildLabel,  // a child named after the widget: NAME + "Label"
};

// How a text looks: its size and colour.
struct TextStyle {
    int size = 14;
    engine::Color color = engine::Color::black();
};
// The engine's text as it comes (small and dark; the capture makes it readable on its backdrop).
inline TextStyle Plain() { return {}; }
// White text of `size`.
inline TextStyle White(int size) { return {size, engine::Color::white()}; }
// The light text of the dark panels.
inline TextStyle Light(int size = 30) { return {size, engine::Color(0.95f, 0.96f, 0.98f, 1)}; }

// Gives an interface object its rectangle on the 1920 x 1080 screen (pixels from the top left).
engine::GameObject* Place(engine::GameObject* go, const engine::Rect& r);
template <class T>
T* Place(T* component, const engine::Rect& r) {
    Place(component->gameObject(), r);
    return component;
}
// An empty interface object (a group, a panel without a backdrop); inactive when `active` is false.
engine::GameObject* Node(const std::string& name, engine::Transform* parent, Mark mark = Mark::None,
                         bool active = true);
// A panel with the dark backdrop of the interface.
engine::GameObject* Panel(const std::string& name, engine::Transform* parent, Mark mark = Mark::None,
                          bool active = true);
// A text label.
engine::Text* Label(const std::string& name, engine::Transform* parent, const std::string& text, const TextStyle& style,
                    Mark mark = Mark::None);
// A button with its caption at `at` (a child caption is marked as its button is).
engine::Button* MakeButton(const std::string& name, engine::Transform* parent, const std::string& caption, CaptionAt at,
                           const TextStyle& style, Mark mark = Mark::None);

// The frame-rate overlay (a draggable window, top left) and the screenshot key F11.
void AddOverlayAndScreenshotKey();
// The loading panel with its progress slider, over everything; returns its loader.
SceneLoad* AddSceneLoad(engine::Transform* canvas);
// A button that loads the scene named `scene` through `loader` (its build index is looked up when clicked).
engine::Button* LoadButton(const std::string& name, engine::Transform* parent, const std::string& caption,
                           const std::string& scene, SceneLoad* loader);
// The settings button at `button` and its panel: the help link, the second canvas's test, close.
void AddSettings(engine::Transform* canvas, const engine::Rect& button);
// For a scene without utilities of its own: a canvas with the settings button
// and a button back to the scene `menuScene` (loaded with progress), the
// frame-rate overlay and the screenshot key.
void AddUtilities(const std::string& menuScene);
// The pause button at `button` and its panel: resume, settings, and back to the scene `menuScene`.
void AddPause(engine::Transform* canvas, const engine::Rect& button, SceneLoad* loader, const std::string& menuScene);

}  // namespace content::ui
