#pragma once
// The accessory models of the truck catalogue: one template per variant, shared
// by every truck that offers it.

#include <string>
#include <vector>

#include "engine/Engine.h"
#include "game/garage/AccessoryKind.h"

namespace content::trucks {

struct PartDesign {
    std::string key;   // template key and object name, e.g. "Tyre_Road295"
    int price = 0;     // coins; 0 = free
    engine::Color color = engine::Color::white();
    engine::Vector3 size{0.2f, 0.2f, 0.2f};  // m, the model's box
    bool lamp = false;  // carries a light with a lens flare
};

// The variants a truck offers for a kind, variant 0 (free) first.
const std::vector<PartDesign>& PartsOf(AccessoryKind kind);

// Builds a part's model object under `parent` (none: a root).
engine::GameObject* BuildPart(const PartDesign& part, engine::Transform* parent);
// The template of a part (built once per world).
engine::GameObject* PartTemplate(const PartDesign& part);

}  // namespace content::trucks
