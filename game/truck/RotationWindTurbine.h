#pragma once
// A spinning prop: turns about its own up axis (or down axis) at a steady rate.

#include "engine/Engine.h"

class RotationWindTurbine : public engine::Behaviour {
public:
    float Speed = 50;            // degrees per second
    bool RotateDirection = true;  // true: about the own up axis; false: about the own down axis

    void Update() override;
};
