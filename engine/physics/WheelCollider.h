#pragma once
// Wheels: a suspension ray with tyre friction. The wheels of a body act on that
// body (the simulation builds one raycast vehicle per body that has wheels).

#include <bit>
#include <cstdint>
#include <memory>

#include "engine/physics/Collider.h"

namespace engine {

// A figure of a wheel that the simulation reads every step: it reads and is
// written as a float. While the simulation watches it (its body sleeps),
// every write that changes its bits is counted in WatchedChanges(), so that a
// step tells in one comparison that no sleeping body's wheel was changed.
// A wheel's brake torque counts each of its changes, watched or not
// (WheelCollider::BrakeTorqueChanges), and in the count it shares with other
// wheels (WheelCollider::ShareBrakeChanges). A copy takes the value, never
// the watch nor the counting (main thread only).
class WheelSetting {
public:
    WheelSetting(float v = 0) : v_(v) {}
    WheelSetting(const WheelSetting& o) : v_(o.v_) {}
    WheelSetting& operator=(const WheelSetting& o) { return *this = o.v_; }
    WheelSetting& operator=(float v) {
        if ((watched_ || counted_) && std::bit_cast<std::uint32_t>(v) != std::bit_cast<std::uint32_t>(v_)) {
            if (watched_) ++watchedChanges_;
            if (counted_) {
                ++countedChanges_;
                if (shared_) ++*shared_;
            }
        }
        v_ = v;
        return *this;
    }
    WheelSetting& operator+=(float d) { return *this = v_ + d; }
    WheelSetting& operator-=(float d) { return *this = v_ - d; }
    WheelSetting& operator*=(float k) { return *this = v_ * k; }
    WheelSetting& operator/=(float k) { return *this = v_ / k; }
    operator float() const { return v_; }
    float value() const { return v_; }

    // Counts the changes of watched settings (never goes back).
    static std::uint64_t WatchedChanges() { return watchedChanges_; }

private:
    friend class WheelCollider;
    float v_;
    bool watched_ = false;
    bool counted_ = false;
    std::uint64_t* shared_ = nullptr;
    static inline std::uint64_t watchedChanges_ = 0;
    static inline std::uint64_t countedChanges_ = 0;
};

struct JointSpring {
    WheelSetting spring = 35000.0f;      // N/m
    WheelSetting damper = 4500.0f;       // N·s/m
    WheelSetting targetPosition = 0.5f;  // 0 fully extended .. 1 fully compressed
};

struct WheelFrictionCurve {
    WheelSetting extremumSlip = 0.4f;
    WheelSetting extremumValue = 1.0f;
    WheelSetting asymptoteSlip = 0.8f;
    WheelSetting asymptoteValue = 0.5f;
    WheelSetting stiffness = 1.0f;  // scales the grip
};

struct WheelHit {
    Vector3 point{0, 0, 0};
    Vector3 normal{0, 1, 0};
    float force = 0;
    Collider* collider = nullptr;
};

class WheelCollider : public Collider {
public:
    WheelCollider() { brakeTorque.counted_ = true; }

    // Driving inputs, read every physics step.
    WheelSetting motorTorque = 0;  // N·m, positive drives forward
    WheelSetting brakeTorque = 0;  // N·m, never negative
    WheelSetting steerAngle = 0;   // degrees about the body's up axis, positive to the right

    // Wheel figures, read every physics step.
    Vector3 center{0, 0, 0};                 // wheel centre in the wheel object's frame (suspension fully compressed)
    WheelSetting radius = 0.5f;              // m
    float suspensionDistance = 0.3f;         // m of travel below the centre (read as it is, not watched)
    // Height above the tyre's contact at which its sideways force acts on the body
    // (m, 0..1): higher points roll the body less in turns.
    WheelSetting forceAppPointDistance = 0;
    JointSpring suspensionSpring;
    WheelFrictionCurve forwardFriction;
    WheelFrictionCurve sidewaysFriction;

    // Counts every change of any wheel's brake torque: whoever gave wheels
    // their brake torques and remembers it knows that they still hold them.
    static std::uint64_t BrakeTorqueChanges() { return WheelSetting::countedChanges_; }
    // The same count, to be read through a pointer alongside shared ones.
    static const std::uint64_t* BrakeTorqueChangesCount() { return &WheelSetting::countedChanges_; }
    // The count of this wheel's brake torque changes, shared with the wheels
    // that were given the same count: a wheel not yet counting joins `offer`,
    // one that is keeps its own (and returns it). So whoever looks after a
    // set of wheels tells from one or a few counts that none of their brakes
    // changed, whatever other wheels do.
    std::shared_ptr<const std::uint64_t> ShareBrakeChanges(const std::shared_ptr<std::uint64_t>& offer) {
        if (!brakeShare_.count && offer) {
            brakeShare_.count = offer;
            brakeTorque.shared_ = offer.get();
        }
        return brakeShare_.count;
    }

    // State after the last physics step.
    bool isGrounded() const { return grounded_; }
    float rpm() const { return rpm_; }
    bool GetGroundHit(WheelHit& hit) const;
    // World pose of the wheel: centre at its suspension position, turned by steering and rolling.
    void GetWorldPose(Vector3& pos, Quaternion& rot) const;

private:
    friend class physics_detail::PhysicsWorld;
    // Watches (or stops watching) the settings the simulation makes the
    // wheel from: every one but the suspension's travel, a plain figure, and
    // the forward friction, which it does not use.
    void WatchSettings(bool on);

    // Held as long as the wheel lives (brakeTorque counts into it); not copied.
    struct BrakeShare {
        std::shared_ptr<std::uint64_t> count;
        BrakeShare() = default;
        BrakeShare(const BrakeShare&) {}
        BrakeShare& operator=(const BrakeShare&) { return *this; }
    } brakeShare_;

    bool grounded_ = false;
    float rpm_ = 0;
    float spinDegrees_ = 0;
    float compression_ = 0;  // m of suspension length currently used
    WheelHit hit_;
    bool hasPose_ = false;
    Vector3 posePos_{0, 0, 0};
    // The body's turn and the steering's as the last step left them: the
    // pose's rotation is this turned by the wheel's spin, worked out when the
    // pose is asked for (most wheels' poses are never asked for).
    Quaternion poseTurn_{1, 0, 0, 0};
};

}  // namespace engine
