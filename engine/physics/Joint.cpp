/*
 * Stores the settings of a joint and passes changes on to the physics world. The setters write a
 * field and call Changed, which reaches the world only while rec_ is set; before that the value
 * waits in the component. Enabling adds the joint to the world, and disabling or destroying takes
 * it out.
 */
#include "engine/physics/Joint.h"

#include <cmath>

#include "engine/core/GameObject.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/physics/Rigidbody.h"

namespace engine {

using physics_detail::PhysicsWorld;

Joint::~Joint() {
    if (rec_) PhysicsWorld::Get().RemoveJoint(this);
}

void Joint::OnWorldEnable() { PhysicsWorld::Get().AddJoint(this); }
void Joint::OnWorldDisable() { PhysicsWorld::Get().RemoveJoint(this); }
void Joint::OnWorldDestroy() { PhysicsWorld::Get().RemoveJoint(this); }

void Joint::Changed(bool frames) {
    if (rec_) PhysicsWorld::Get().JointChanged(this, frames);
}

void Joint::SetConnectedBody(Rigidbody* rb) {
    connectedBody_ = rb;
    // Lets BuildJoint tell a connected body that has gone from one never set, which would pin the
    // joint to the world.
    hadConnected_ = rb != nullptr;
    Changed();
}
void Joint::SetAnchor(const Vector3& a) {
    if (!math::IsFinite(a)) return;
    anchor_ = a;
    Changed();
}
Vector3 Joint::connectedAnchor() const {
    // Until the frames are taken the stored anchor may be stale, so it is computed from the
    // current poses.
    if (autoConnectedAnchor_ && (!rec_ || !rec_->framesKnown)) {
        // Where the anchor lies now, in the connected body's frame (the world without one).
        const Vector3 p = transform()->TransformPoint(anchor_);
        if (Rigidbody* rb = connectedBody_.get()) return rb->transform()->InverseTransformPoint(p);
        return p;
    }
    return connectedAnchor_;
}
void Joint::SetConnectedAnchor(const Vector3& a) {
    if (!math::IsFinite(a)) return;
    // With auto configuration on, the next taking of frames writes over this value.
    connectedAnchor_ = a;
    Changed();
}
void Joint::SetAutoConfigureConnectedAnchor(bool on) {
    autoConnectedAnchor_ = on;
    Changed();
}
void Joint::SetAxis(const Vector3& a) {
    if (!math::IsFinite(a)) return;
    axis_ = a;
    Changed();
}
void Joint::SetZeroRotation(const Quaternion& q) {
    const float n = glm::length(glm::vec4(q.x, q.y, q.z, q.w));
    if (!std::isfinite(n) || n < 1e-6f) return;  // nothing non-finite or degenerate reaches the solver
    zeroRotation_ = q / n;
    Changed();
}

void Joint::SetEnableCollision(bool on) {
    enableCollision_ = on;
    Changed(false);
}

}  // namespace engine
