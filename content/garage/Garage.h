#pragma once
// The garage scene: the preview of one truck of the catalogue with its figures,
// odometer and price, the arrows, the truck purchase, the height and shop
// panels, the customisation screens, and the start button to the road.

#include "content/ui/Widgets.h"
#include "engine/Engine.h"

class GarageManager;

namespace content::garage {

inline constexpr const char* kSceneName = "Garage";

// The garage's texts, white on its panels: titles, the rest, button captions.
// Every piece of the garage is marked as interface, as the rollover lock
// expects of the buttons it finds by name.
inline const ui::TextStyle kTitleText = ui::White(26), kBodyText = ui::White(22), kButtonText = ui::White(20);

// Builds the whole scene.
void BuildScene();
// The customisation screens: a mode per accessory kind, the body colour, and
// the glass and light colour pickers (on `g`'s CustomizationPanelMain).
void BuildCustomization(GarageManager* g, engine::Transform* canvas);

// The rollover lock: its warning panel under `canvas`, and the lock over the
// garage's truck-changing buttons (built after them).
void BuildRolloverLock(GarageManager* garage, engine::Transform* canvas);

}  // namespace content::garage
