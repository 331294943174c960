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
    // The truck wears them at first (the first of a kind, when it owns several).
    std::vector<std::pair<AccessoryKind, int>> ownedParts;
};

// The variant of `kind` that truck `d` wears at first: the first it owns from
// the start, else the free variant 0.
int StartingVariant(const TruckDesign& d, AccessoryKind kind);

// The name of the light that the garage's light colour picker colours.
inline constexpr const char* kAccentLightName = "AccentLight";

// The colours the garage offers, by the indices it stores: the body colours,
// the glass tints and the light colours (index 0 the free default of the
// last two). The driving scene paints a spawned truck with the same lists.
const std::vector<engine::Color>& BodyColours();
const std::vector<engine::Color>& GlassColours();
const std::vector<engine::Color>& LightColours();

// The catalogue, in id order: id 0 is the free starter truck.
const std::vector<TruckDesign>& Designs();
// The template of truck `id` (built once per world).
engine::GameObject* TruckTemplate(int id);
// Fills `list` with every truck template, in id order.
void FillCatalogue(vehicleList& list);

}  // namespace content::trucks
