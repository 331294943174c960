#pragma once
// The replicated-object component. This is the part that a truck's rig
// writes when it fits an accessory (the accessory slots, the wheel models and
// the colour codes) and the material lookup that a received colour code
// needs; the record, its sender and the settings build on it.

#include <cstdint>
#include <vector>

#include "engine/core/Behaviour.h"
#include "engine/core/Transform.h"
#include "engine/render/Material.h"
#include "game/net/AccessorySlots.h"

namespace varnel {

class LocalOBJ : public engine::Behaviour {
public:
    // The wheel models whose world poses the truck block carries, in order.
    std::vector<engine::Ref<engine::Transform>> rots;
    // Accessory slots: the chosen variant (low 8 bits) per slot (AccessorySlots.h).
    std::vector<std::uint8_t> activeinds = std::vector<std::uint8_t>(kAccessorySlotCount, 0);
    // Body and glass colour codes: colour in bits 32..63, material instance id below.
    std::uint64_t mat = 0;
    std::uint64_t colorGlass = 0;

    // The first material alive in the program (assets and copies, in use or
    // not) whose instance id is `instance`, or none.
    static engine::MaterialPtr materialg(std::int32_t instance);
};

}  // namespace varnel
