#pragma once
// Interface pieces the scenes share: placed buttons, labels and panels, and
// the utilities every scene offers (the frame-rate overlay, the screenshot
// key, the loading panel of scene loads with progress, settings and pause).

#include <string>

#include "engine/Engine.h"
#include "engine/math/Math.h"

class SceneLoad;

namespace content::ui {

// Gives an interface object its rectangle on the 1920 x 1080 screen (pixels from the top left).
engine::GameObject* Place(engine::GameObject* go, const engine::Rect& r);
engine::GameObject* MakeButton(const std::string& name, const std::string& label, engine::Transform* parent);
engine::GameObject* Label(const std::string& name, const std::string& text, engine::Transform* parent, int size = 30);
engine::GameObject* Panel(const std::string& name, engine::Transform* parent);

// The frame-rate overlay (a draggable window, top left) and the screenshot key F11.
void AddOverlayAndScreenshotKey();
// The loading panel with its progress slider, over everything; returns its loader.
SceneLoad* AddSceneLoad(engine::Transform* canvas);
// A button that loads the scene named `scene` through `loader` (its build index is looked up when clicked).
engine::GameObject* LoadButton(const std::string& name, const std::string& label, const std::string& scene,
                               SceneLoad* loader, engine::Transform* parent);
// The settings button at `button` and its panel: the help link, the second canvas's test, close.
void AddSettings(engine::Transform* canvas, const engine::Rect& button);
// For a scene without utilities of its own: a canvas with the settings button
// and a button back to the scene `menuScene` (loaded with progress), the
// frame-rate overlay and the screenshot key.
void AddUtilities(const std::string& menuScene);
// The pause button at `button` and its panel: resume, settings, and back to the scene `menuScene`.
void AddPause(engine::Transform* canvas, const engine::Rect& button, SceneLoad* loader, const std::string& menuScene);

}  // namespace content::ui
