#pragma once
// Lights and lens flares: plain state the game sets.

#include "engine/core/Behaviour.h"
#include "engine/math/Math.h"

namespace engine {

enum class LightType { Spot, Directional, Point, Area };

class Light : public Behaviour {
public:
    LightType type = LightType::Point;
    Color color = Color::white();
    float intensity = 1.0f;
    float range = 10.0f;
    float spotAngle = 30.0f;
};

class LensFlare : public Behaviour {
public:
    Color color = Color::white();
    float brightness = 1.0f;
};

}  // namespace engine
