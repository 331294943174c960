#pragma once
// A spinning prop: turns about its own up axis (or down axis) at a steady rate.

#include <cstdint>

#include "engine/Engine.h"

class RotationWindTurbine : public engine::Behaviour {
public:
    float Speed = 50;            // degrees per second
    bool RotateDirection = true;  // true: about the own up axis; false: about the own down axis

    void Update() override;

private:
    // The turn of the last frame, for the angle whose bits are turnAngle_.
    engine::Quaternion turn_{1, 0, 0, 0};
    std::uint32_t turnAngle_ = 0;
    bool turnKnown_ = false;
};
