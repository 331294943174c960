#pragma once
// Which accessory kind each of the ten accessory slots of a replicated truck
// carries. The truck's rig writes a fitted variant into its kind's slot and
// the frame receiver applies each slot with that same kind's fitting, so both
// sides read this one table. Wheels and police gear keep slots 0 and 1; the
// other slots go to the kinds most visible from outside the truck. The steering
// wheel (Farman) and the wheel nuts (pich, pichJ) have no slot and are not
// replicated.

#include <array>
#include <cstddef>
#include <optional>

#include "game/garage/AccessoryKind.h"

namespace varnel {

inline constexpr std::size_t kAccessorySlotCount = 10;

inline constexpr std::array<AccessoryKind, kAccessorySlotCount> kSlotKinds = {
    AccessoryKind::Wheel,   // 0
    AccessoryKind::Police,  // 1
    AccessoryKind::light,   // 2
    AccessoryKind::Egzoz,   // 3
    AccessoryKind::Wheelr,  // 4
    AccessoryKind::Meh,     // 5
    AccessoryKind::Barband, // 6
    AccessoryKind::Plack,   // 7
    AccessoryKind::topy,    // 8
    AccessoryKind::topyJ,   // 9
};

// The slot of `kind`, or none for a kind that is not replicated.
constexpr std::optional<int> SlotOf(AccessoryKind kind) {
    for (std::size_t s = 0; s < kAccessorySlotCount; ++s)
        if (kSlotKinds[s] == kind) return static_cast<int>(s);
    return std::nullopt;
}

// The kind carried in `slot`, or none for a slot outside 0..9.
constexpr std::optional<AccessoryKind> KindInSlot(int slot) {
    if (slot < 0 || static_cast<std::size_t>(slot) >= kAccessorySlotCount) return std::nullopt;
    return kSlotKinds[static_cast<std::size_t>(slot)];
}

}  // namespace varnel
