#pragma once
// Wheels: a suspension ray with tyre friction. The wheels of a body act on that
// body (the simulation builds one raycast vehicle per body that has wheels).

#include "engine/physics/Collider.h"

namespace engine {

struct JointSpring {
    float spring = 35000.0f;     // N/m
    float damper = 4500.0f;      // N·s/m
    float targetPosition = 0.5f; // 0 fully extended .. 1 fully compressed
};

struct WheelFrictionCurve {
    float extremumSlip = 0.4f;
    float extremumValue = 1.0f;
    float asymptoteSlip = 0.8f;
    float asymptoteValue = 0.5f;
    float stiffness = 1.0f;  // scales the grip
};

struct WheelHit {
    Vector3 point{0, 0, 0};
    Vector3 normal{0, 1, 0};
    float force = 0;
    Collider* collider = nullptr;
};

class WheelCollider : public Collider {
public:
    // Driving inputs, read every physics step.
    float motorTorque = 0;  // N·m, positive drives forward
    float brakeTorque = 0;  // N·m, never negative
    float steerAngle = 0;   // degrees about the body's up axis, positive to the right

    // Wheel figures, read every physics step.
    Vector3 center{0, 0, 0};          // wheel centre in the wheel object's frame (suspension fully compressed)
    float radius = 0.5f;              // m
    float suspensionDistance = 0.3f;  // m of travel below the centre
    // Height above the tyre's contact at which its sideways force acts on the body
    // (m, 0..1): higher points roll the body less in turns.
    float forceAppPointDistance = 0;
    JointSpring suspensionSpring;
    WheelFrictionCurve forwardFriction;
    WheelFrictionCurve sidewaysFriction;

    // State after the last physics step.
    bool isGrounded() const { return grounded_; }
    float rpm() const { return rpm_; }
    bool GetGroundHit(WheelHit& hit) const;
    // World pose of the wheel: centre at its suspension position, turned by steering and rolling.
    void GetWorldPose(Vector3& pos, Quaternion& rot) const;

private:
    friend class physics_detail::PhysicsWorld;
    bool grounded_ = false;
    float rpm_ = 0;
    float spinDegrees_ = 0;
    float compression_ = 0;  // m of suspension length currently used
    WheelHit hit_;
    bool hasPose_ = false;
    Vector3 posePos_{0, 0, 0};
    Quaternion poseRot_{1, 0, 0, 0};
};

}  // namespace engine
