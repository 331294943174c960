#pragma once
// Keeps a visible wheel model on its wheel collider's pose (suspension travel,
// steering and rolling), with a fixed Euler offset in the wheel's own frame.

#include "engine/Engine.h"
#include "engine/physics/WheelCollider.h"

class KRVWHEEL : public engine::Behaviour {
public:
    engine::Ref<engine::Transform> model;
    engine::Vector3 elur{0, 0, 0};  // degrees

    // Every physics step: the model on the collider's world pose.
    void FixedUpdate() override;

private:
    engine::Quaternion q{1, 0, 0, 0};
    engine::Vector3 vel{0, 0, 0};
    bool cached = false;
    engine::Ref<engine::WheelCollider> wheel_;  // the collider on this object, looked up again once it is gone
};
