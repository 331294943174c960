#pragma once
// The cab equipment of a truck template: indicator and park lamps, the
// headlight projectors, the roof work lamps, the passing light and the horn.

#include "content/trucks/Chassis.h"
#include "engine/Engine.h"

namespace content::trucks {

// Adds the equipment to the truck template `root` built from `spec`.
void AddCabEquipment(engine::GameObject* root, const ChassisSpec& spec);

}  // namespace content::trucks
