#pragma once
// The 13 accessory kinds a truck can be fitted with, in the order of the
// rig's records, and the spelling each one has in the stored keys.

#include <array>
#include <cstddef>
#include <string_view>

enum class AccessoryKind {
    Wheel,
    Wheelr,
    pich,
    pichJ,
    Egzoz,
    Farman,
    Barband,
    Plack,
    topy,
    topyJ,
    light,
    Meh,
    Police,
};

inline constexpr std::size_t kAccessoryKindCount = 13;

inline constexpr std::array<AccessoryKind, kAccessoryKindCount> kAllAccessoryKinds = {
    AccessoryKind::Wheel, AccessoryKind::Wheelr, AccessoryKind::pich,  AccessoryKind::pichJ, AccessoryKind::Egzoz,
    AccessoryKind::Farman, AccessoryKind::Barband, AccessoryKind::Plack, AccessoryKind::topy, AccessoryKind::topyJ,
    AccessoryKind::light, AccessoryKind::Meh,    AccessoryKind::Police,
};

// The kind as written in key names ("Wheel", "Plack", ...).
constexpr std::string_view KeyName(AccessoryKind k) {
    constexpr std::array<std::string_view, kAccessoryKindCount> names = {
        "Wheel", "Wheelr", "pich", "pichJ", "Egzoz", "Farman", "Barband",
        "Plack", "topy",   "topyJ", "light", "Meh",  "Police",
    };
    return names[static_cast<std::size_t>(k)];
}
