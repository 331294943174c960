#pragma once
// The trailers' lamps and the HUD button of the lamp sync.

#include "engine/Engine.h"

namespace content::driving {

// Gives the trailer `trailer` (a yard trailer, id `cargoID`) its lamps and one
// of the two trailer-light components.
void FitTrailerLamps(engine::GameObject* trailer, int cargoID);
// The HUD button that switches the package-lamp trailers' sync, under `hud`.
void BuildTrailerLightButton(engine::Transform* hud);

}  // namespace content::driving
