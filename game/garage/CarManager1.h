#pragma once
// A truck's catalogue data, on the root of every truck template.

#include <string>

#include "engine/core/Behaviour.h"
#include "engine/render/Texture2D.h"

class CarManager1 : public engine::Behaviour {
public:
    // Price in coins; 0 or less: not sold for coins; -1: available without coins.
    int Price = 0;
    // Display name (garage, driving-scene log).
    std::string Name;
    // The key name: "[" + NameLogo + "]" suffixes every per-truck key.
    std::string NameLogo;
    // The truck's logo (no behaviour reads it).
    engine::Texture2DPtr Logo;
};
