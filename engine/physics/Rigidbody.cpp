/*
 * Puts one body's settings, motion and pose requests into the Bullet simulation run by
 * PhysicsWorld. Values live in the component's own fields, and setters that end in Changed() tell
 * PhysicsWorld about them. While a Bullet body exists, velocities are read from it; without one
 * the stored fields answer, so motion can be given before the body is enabled. Forces, torques and
 * kinematic moves are only recorded here, while impulses and velocity changes act at once. Vectors
 * with a non-finite component are dropped before they can reach Bullet.
 */
#include "engine/physics/Rigidbody.h"

#include <algorithm>
#include <cmath>

#include "engine/core/GameObject.h"
#include "engine/physics/PhysicsWorld.h"

namespace engine {

using physics_detail::FromBt;
using physics_detail::PhysicsWorld;
using physics_detail::ToBt;

namespace {
bool Finite(float v) { return std::isfinite(v); }
}  // namespace

Rigidbody::Rigidbody() = default;

Rigidbody::~Rigidbody() {
    // rec_ is null when the body holds no record, and the physics world is then left alone.
    if (rec_) PhysicsWorld::Get().RemoveBody(this);
}

void Rigidbody::OnWorldEnable() { PhysicsWorld::Get().AddBody(this); }
void Rigidbody::OnWorldDisable() { PhysicsWorld::Get().RemoveBody(this); }
void Rigidbody::OnWorldDestroy() { PhysicsWorld::Get().RemoveBody(this); }

void Rigidbody::Changed() { PhysicsWorld::Get().BodyChanged(this); }

void Rigidbody::SetMass(float m) {
    // NaN would slip past the comparison alone, hence the finite check. A mass above zero also
    // keeps the division in AddForce defined.
    if (!Finite(m) || m <= 0) return;
    mass_ = m;
    Changed();
}
void Rigidbody::SetDrag(float d) {
    if (!Finite(d)) return;
    // Negative drag is stored as 0, so -0.5 becomes 0, whereas NaN and infinity leave the old
    // value in place.
    drag_ = std::max(d, 0.0f);
    Changed();
}
void Rigidbody::SetAngularDrag(float d) {
    if (!Finite(d)) return;
    angularDrag_ = std::max(d, 0.0f);
    Changed();
}
void Rigidbody::SetUseGravity(bool on) {
    // Setting the same value again returns before Changed(), so it causes no notification. The
    // flag and enum setters below do the same.
    if (useGravity_ == on) return;
    useGravity_ = on;
    Changed();
}
void Rigidbody::SetIsKinematic(bool on) {
    if (isKinematic_ == on) return;
    isKinematic_ = on;
    Changed();
}
void Rigidbody::SetDetectCollisions(bool on) {
    if (detectCollisions_ == on) return;
    detectCollisions_ = on;
    Changed();
}
void Rigidbody::SetConstraints(RigidbodyConstraints c) {
    if (constraints_ == c) return;
    constraints_ = c;
    Changed();
}
void Rigidbody::SetCollisionDetectionMode(CollisionDetectionMode m) {
    if (detectionMode_ == m) return;
    detectionMode_ = m;
    Changed();
}
void Rigidbody::SetSolverIterations(int n) { solverIterations_ = std::max(n, 1); }
void Rigidbody::SetMaxAngularVelocity(float w) {
    if (Finite(w)) maxAngularVelocity_ = std::max(w, 0.0f);
}

Vector3 Rigidbody::velocity() const {
    if (auto* b = PhysicsWorld::Get().BulletBody(this)) return FromBt(b->getLinearVelocity());
    return velocity_;
}
void Rigidbody::SetVelocity(const Vector3& v) {
    if (!math::IsFinite(v)) return;
    velocity_ = v;
    if (auto* b = PhysicsWorld::Get().BulletBody(this); b && !isKinematic_) {
        // The linear factor scales each axis, so an axis with factor 0 gets no velocity: (3, 4, 0)
        // with factor (1, 0, 1) becomes (3, 0, 0).
        b->setLinearVelocity(ToBt(v) * b->getLinearFactor());
        // Bullet does not wake a body when its velocity is set. A zero velocity skips the wake, so
        // a sleeping body stays asleep.
        if (v != Vector3(0)) b->activate(true);
    }
}
Vector3 Rigidbody::angularVelocity() const {
    if (auto* b = PhysicsWorld::Get().BulletBody(this)) return FromBt(b->getAngularVelocity());
    return angularVelocity_;
}
void Rigidbody::SetAngularVelocity(const Vector3& w) {
    if (!math::IsFinite(w)) return;
    angularVelocity_ = w;
    if (auto* b = PhysicsWorld::Get().BulletBody(this); b && !isKinematic_) {
        b->setAngularVelocity(ToBt(w) * b->getAngularFactor());
        if (w != Vector3(0)) b->activate(true);
    }
}
// Adds the spin's share to the linear velocity: with angular velocity (0, 0, 2) and p one unit
// along x from the centre of mass, that share is (0, 2, 0). Bullet expects the offset from the
// centre of mass in world axes, hence the subtraction.
Vector3 Rigidbody::GetPointVelocity(const Vector3& p) const {
    if (auto* b = PhysicsWorld::Get().BulletBody(this))
        return FromBt(b->getVelocityInLocalPoint(ToBt(p) - b->getCenterOfMassPosition()));
    return velocity_ + glm::cross(angularVelocity_, p - worldCenterOfMass());
}

Vector3 Rigidbody::position() const { return PhysicsWorld::Get().BodyPosition(this); }
Quaternion Rigidbody::rotation() const { return PhysicsWorld::Get().BodyRotation(this); }
void Rigidbody::SetPosition(const Vector3& p) {
    if (!math::IsFinite(p)) return;
    // TeleportBody receives no pose, only the body, so the transform is written first.
    transform()->SetPosition(p);
    PhysicsWorld::Get().TeleportBody(this);
}
void Rigidbody::SetRotation(const Quaternion& q) {
    if (!math::IsFinite(q)) return;
    transform()->SetRotation(glm::normalize(q));
    PhysicsWorld::Get().TeleportBody(this);
}
void Rigidbody::MovePosition(const Vector3& p) {
    if (!math::IsFinite(p)) return;
    // The first move since hasMove_ was cleared fills in the current rotation, so a position-only
    // move keeps the orientation. If MoveRotation came earlier, its target is kept.
    if (!hasMove_) moveRot_ = rotation();
    movePos_ = p;
    hasMove_ = true;
    ++movesGiven_;
}
void Rigidbody::MoveRotation(const Quaternion& q) {
    if (!math::IsFinite(q)) return;
    if (!hasMove_) movePos_ = position();
    moveRot_ = glm::normalize(q);
    hasMove_ = true;
    ++movesGiven_;
}

void Rigidbody::AddForce(const Vector3& f, ForceMode mode) {
    if (!math::IsFinite(f) || isKinematic_) return;
    auto* b = PhysicsWorld::Get().BulletBody(this);
    switch (mode) {
        case ForceMode::Force:
            force_ += f;
            if (rec_) PhysicsWorld::Get().NoteForces(*rec_);
            break;
        case ForceMode::Acceleration:
            // Turned into a force so that both modes share one accumulator: 3 m/s² on a mass of 2
            // adds 6.
            force_ += f * mass_;
            if (rec_) PhysicsWorld::Get().NoteForces(*rec_);
            break;
        case ForceMode::Impulse:
            if (b) b->applyCentralImpulse(ToBt(f));
            else velocity_ += f / mass_;
            break;
        case ForceMode::VelocityChange:
            // Only the increment is scaled by the factor; the velocity the body already has is
            // kept whole.
            if (b) b->setLinearVelocity(b->getLinearVelocity() + ToBt(f) * b->getLinearFactor());
            else velocity_ += f;
            break;
    }
    // A sleeping body would not respond to the push, so every mode wakes it.
    if (b) b->activate(true);
}
void Rigidbody::AddTorque(const Vector3& t, ForceMode mode) {
    if (!math::IsFinite(t) || isKinematic_) return;
    auto* b = PhysicsWorld::Get().BulletBody(this);
    switch (mode) {
        case ForceMode::Force:
            torque_ += t;
            if (rec_) PhysicsWorld::Get().NoteForces(*rec_);
            break;
        case ForceMode::Acceleration:
            if (b) {
                // Inverting the world inverse inertia gives the inertia tensor, which turns
                // angular acceleration into torque: inertia 2 about an axis and 3 rad/s² give 6.
                // The tensor comes from Bullet, so this mode needs a live body.
                torque_ += FromBt(b->getInvInertiaTensorWorld().inverse() * ToBt(t));
                if (rec_) PhysicsWorld::Get().NoteForces(*rec_);
            }
            break;
        case ForceMode::Impulse:
            if (b) b->applyTorqueImpulse(ToBt(t));
            break;
        case ForceMode::VelocityChange:
            if (b) b->setAngularVelocity(b->getAngularVelocity() + ToBt(t) * b->getAngularFactor());
            else angularVelocity_ += t;
            break;
    }
    if (b) b->activate(true);
}
// Splits an off-centre push into a central force and the torque of its lever arm: (0, 2, 0)
// applied one unit along x from the centre of mass adds torque (0, 0, 2). Kinematic bodies are
// turned away inside the two calls.
void Rigidbody::AddForceAtPosition(const Vector3& f, const Vector3& p, ForceMode mode) {
    if (!math::IsFinite(f) || !math::IsFinite(p)) return;
    AddForce(f, mode);
    AddTorque(glm::cross(p - worldCenterOfMass(), f), mode == ForceMode::Acceleration ? ForceMode::Force : mode);
}

void Rigidbody::Sleep() {
    if (auto* b = PhysicsWorld::Get().BulletBody(this); b && !isKinematic_) {
        // Velocities are cleared first because Bullet keeps them through sleep, and the body would
        // carry on with them once woken.
        b->setLinearVelocity(btVector3(0, 0, 0));
        b->setAngularVelocity(btVector3(0, 0, 0));
        b->setActivationState(ISLAND_SLEEPING);
    }
}
void Rigidbody::WakeUp() {
    if (auto* b = PhysicsWorld::Get().BulletBody(this)) b->activate(true);
}
bool Rigidbody::IsSleeping() const {
    auto* b = PhysicsWorld::Get().BulletBody(this);
    return b && b->getActivationState() == ISLAND_SLEEPING;
}

Vector3 Rigidbody::centerOfMass() const {
    // A centre set by hand holds at once; the automatic one is known once the shape is built.
    if (rec_ && !comSet_) {
        const Vector3 s = transform()->lossyScale();
        // Divides out the object's scale: a recorded centre of 1 under scale 2 reads as 0.5. The
        // absolute value leaves the sign alone under mirrored scale, and the floor of 1e-6
        // prevents division by zero.
        return rec_->com / glm::max(glm::abs(s), Vector3(1e-6f));
    }
    return com_;
}
void Rigidbody::SetCenterOfMass(const Vector3& local) {
    if (!math::IsFinite(local)) return;
    com_ = local;
    comSet_ = true;
    Changed();
}
void Rigidbody::ResetCenterOfMass() {
    comSet_ = false;
    Changed();
}
Vector3 Rigidbody::worldCenterOfMass() const {
    // A centre set by hand goes through the transform even when a Bullet body exists, so it takes
    // effect without waiting for the simulation to pick it up.
    if (comSet_) return transform()->TransformPoint(com_);
    if (auto* b = PhysicsWorld::Get().BulletBody(this)) return FromBt(b->getCenterOfMassPosition());
    return transform()->TransformPoint(com_);
}

}  // namespace engine
