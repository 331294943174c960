#pragma once
// Joints between a body (on the joint's object) and a connected body (or the world).

#include <optional>

#include "engine/core/Component.h"
#include "engine/core/Ref.h"
#include "engine/math/Math.h"

namespace engine {

class Rigidbody;
namespace physics_detail {
struct JointRecord;
class PhysicsWorld;
}  // namespace physics_detail

struct SoftJointLimit {
    float limit = 0;            // degrees
    float bounciness = 0;       // 0..1
    float contactDistance = 0;  // degrees before the limit where it starts to act
};

class Joint : public Component {
public:
    ~Joint() override;

    // None: the joint holds the body to a fixed point of the world.
    Rigidbody* connectedBody() const { return connectedBody_.get(); }
    void SetConnectedBody(Rigidbody* rb);
    // Anchor in the joint object's local frame.
    const Vector3& anchor() const { return anchor_; }
    void SetAnchor(const Vector3& a);
    // Anchor in the connected body's local frame (world frame without one).
    Vector3 connectedAnchor() const;
    void SetConnectedAnchor(const Vector3& a);
    // On: the connected anchor is computed so that both anchors meet where the joint is made.
    bool autoConfigureConnectedAnchor() const { return autoConnectedAnchor_; }
    void SetAutoConfigureConnectedAnchor(bool on);
    // The primary (twist) axis in the joint object's local frame.
    const Vector3& axis() const { return axis_; }
    void SetAxis(const Vector3& a);
    // The rotation of the joint's object in the connected body's frame (in the
    // world's without one) at which twist and swings read zero. Unset (the
    // default): the relative rotation at the moment the joint is made, so a
    // joint made at an angle is centred on that angle.
    const std::optional<Quaternion>& zeroRotation() const { return zeroRotation_; }
    void SetZeroRotation(const Quaternion& q);
    // Off (the default): the two joined bodies do not collide with each other.
    bool enableCollision() const { return enableCollision_; }
    void SetEnableCollision(bool on);

    // Engine hooks.
    void OnWorldEnable() override;
    void OnWorldDisable() override;
    void OnWorldDestroy() override;

protected:
    Joint() = default;
    // The constraint is rebuilt before the next step; with `frames` its frames are
    // taken anew from the current poses (anchors, axes, bodies), else kept (limits).
    void Changed(bool frames = true);

private:
    friend class physics_detail::PhysicsWorld;
    Ref<Rigidbody> connectedBody_;
    Vector3 anchor_{0, 0, 0};
    Vector3 connectedAnchor_{0, 0, 0};
    bool autoConnectedAnchor_ = true;
    bool hadConnected_ = false;  // a body was connected: losing it frees the joint
    Vector3 axis_{1, 0, 0};
    std::optional<Quaternion> zeroRotation_;
    bool enableCollision_ = false;
    physics_detail::JointRecord* rec_ = nullptr;
};

// A ball-and-socket joint with a twist range about `axis` and two swing cones:
// swing 1 about `swingAxis`, swing 2 about the axis normal to both.
class CharacterJoint : public Joint {
public:
    const Vector3& swingAxis() const { return swingAxis_; }
    void SetSwingAxis(const Vector3& a) { swingAxis_ = a; Changed(); }
    const SoftJointLimit& lowTwistLimit() const { return lowTwist_; }
    void SetLowTwistLimit(const SoftJointLimit& l) { lowTwist_ = l; Changed(false); }
    const SoftJointLimit& highTwistLimit() const { return highTwist_; }
    void SetHighTwistLimit(const SoftJointLimit& l) { highTwist_ = l; Changed(false); }
    const SoftJointLimit& swing1Limit() const { return swing1_; }
    void SetSwing1Limit(const SoftJointLimit& l) { swing1_ = l; Changed(false); }
    const SoftJointLimit& swing2Limit() const { return swing2_; }
    void SetSwing2Limit(const SoftJointLimit& l) { swing2_ = l; Changed(false); }

private:
    Vector3 swingAxis_{0, 1, 0};
    SoftJointLimit lowTwist_{-20, 0, 0};
    SoftJointLimit highTwist_{70, 0, 0};
    SoftJointLimit swing1_{40, 0, 0};
    SoftJointLimit swing2_{40, 0, 0};
};

}  // namespace engine
