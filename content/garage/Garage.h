#pragma once
// The garage scene: the preview of one truck of the catalogue with its figures,
// odometer and price, the arrows, the truck purchase, the height and shop
// panels, the customisation screens, and the start button to the road.

#include <string>

#include "engine/Engine.h"
#include "engine/ui/Button.h"
#include "engine/ui/Text.h"

class GarageManager;

namespace content::garage {

inline constexpr const char* kSceneName = "Garage";

// Builds the whole scene.
void BuildScene();
// The customisation screens: a mode per accessory kind, the body colour, and
// the glass and light colour pickers (on `g`'s CustomizationPanelMain).
void BuildCustomization(GarageManager* g, engine::Transform* canvas);

// Interface pieces of the scene (every one carries a RectTransform).
engine::GameObject* Panel(const std::string& name, engine::Transform* parent, bool active = true);
engine::Text* Label(const std::string& name, engine::Transform* parent, const std::string& text, int size = 22);
// The rollover lock: its warning panel under `canvas`, and the lock over the
// garage's truck-changing buttons (built after them).
void BuildRolloverLock(GarageManager* garage, engine::Transform* canvas);
// A button with its caption in a child label NAME + "Label".
engine::Button* MakeButton(const std::string& name, engine::Transform* parent, const std::string& caption);

}  // namespace content::garage
