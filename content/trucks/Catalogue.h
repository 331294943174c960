#pragma once
// The truck catalogue: every truck the player can own, as a template with its
// catalogue data, customisation rig, chassis, lights and preview cameras.

#include <string>
#include <vector>

#include "content/trucks/Chassis.h"
#include "engine/Engine.h"
#include "game/garage/AccessoryKind.h"

class vehicleList;

namespace content::trucks {

struct TruckDesign {
    std::string key;       // template key "truck/" + key
    std::string name;      // display name
    std::string nameLogo;  // key name of the truck's stored progress
    int price = 0;         // coins; -1: available without coins
    ChassisSpec chassis;
    engine::Color body;    // colour of the shared body material
    engine::Color glass;   // colour of the shared glass material
    // Accessory variants the player owns from the start: (kind, variant).
    std::vector<std::pair<AccessoryKind, int>> ownedParts;
};

// The name of the light that the garage's light colour picker colours.
inline constexpr const char* kAccentLightName = "AccentLight";

// The catalogue, in id order: id 0 is the free starter truck.
const std::vector<TruckDesign>& Designs();
// The template of truck `id` (built once per world).
engine::GameObject* TruckTemplate(int id);
// Fills `list` with every truck template, in id order.
void FillCatalogue(vehicleList& list);

}  // namespace content::trucks
