// Joints: the Bullet constraint made from each joint component and its bodies.
#include "engine/physics/PhysicsWorld.h"

#include <algorithm>
#include <cmath>

#include "engine/core/Debug.h"
#include "engine/core/GameObject.h"
#include "engine/core/Time.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Joint.h"
#include "engine/physics/PhysicsDetail.h"
#include "engine/physics/Rigidbody.h"
#include "engine/physics/WheelCollider.h"

namespace engine::physics_detail {

// The world holds a plain pointer to the constraint, so it is removed there before the object is
// destroyed. Clearing the bodies also stops DirtyJointsOf from matching this record until it is
// built again.
void PhysicsWorld::FreeConstraint(JointRecord& j) {
    if (j.constraint && world_) world_->removeConstraint(j.constraint.get());
    j.constraint.reset();
    j.own = j.connected = nullptr;
}

// Constraints refer to their bodies directly, so they are dropped at once and rebuilt later.
// framesKnown is left alone, which keeps the joint's zero pose across the rebuild.
void PhysicsWorld::DirtyJointsOf(BodyRecord* b) {
    for (auto& [id, j] : joints_) {
        if (j->own != b && j->connected != b) continue;
        FreeConstraint(*j);
        j->dirty = true;
        structureDirty_ = true;
    }
}

// Makes the constraint in three stages: find the bodies, take the joint frames if they are not
// known, then create and limit the constraint. The dirty flag is cleared first, so an early return
// leaves the joint without a constraint until something marks it dirty again.
void PhysicsWorld::BuildJoint(JointRecord& j) {
    FreeConstraint(j);
    j.dirty = false;
    Joint* J = j.joint;
    if (J->markedForDestroy() || J->gameObject()->markedForDestroy()) return;
    BodyRecord* own = FindBody(J->GetComponent<Rigidbody>());
    if (!own || !own->body) {
        if (!j.warned) Debug::LogWarning("Joint on '" + J->gameObject()->name() + "' needs a Rigidbody on its object.", J);
        j.warned = true;
        return;
    }
    Rigidbody* cb = J->connectedBody_.get();
    if (J->hadConnected_ && !cb) return;  // the connected body is gone: the joint holds nothing
    BodyRecord* other = cb ? FindBody(cb) : nullptr;
    if (cb && (!other || !other->body)) return;
    if (other == own) return;

    const Transform* ta = own->rb->transform();
    const Quaternion ra = ta->rotation();
    // Frames are taken once and reused. Taking them again after a mere limit change would make the
    // current, perhaps bent, pose the new zero.
    if (!j.framesKnown) {
        Vector3 x = math::Normalized(J->axis_);
        if (glm::length(x) < 0.5f) x = math::right();
        Vector3 s = math::up();
        if (auto* cj = dynamic_cast<CharacterJoint*>(J)) s = cj->swingAxis();
        // Removes the part of the swing axis that lies along x, so the two are perpendicular. Axis
        // (1,0,0) with swing axis (0,1,0) gives z = (0,1,0) and y = (0,0,-1).
        Vector3 z = s - x * glm::dot(s, x);
        // A swing axis parallel to x leaves nothing, so another direction is crossed in, chosen
        // not to be near parallel to x itself.
        if (glm::length(z) < 1e-4f) z = std::fabs(x.y) < 0.9f ? glm::cross(x, math::up()) : glm::cross(x, math::forward());
        z = glm::normalize(z);
        const Vector3 y = glm::cross(z, x);
        j.ownBasis = glm::normalize(glm::quat_cast(glm::mat3(x, y, z)));
        const Vector3 p = ta->TransformPoint(J->anchor_);
        // Only position and rotation are undone, so any scale applied by TransformPoint stays in
        // the offset; Bullet's frames carry no scale.
        j.ownAnchor = math::Inverse(ra) * (p - ta->position());
        if (other) {
            const Transform* tb = other->rb->transform();
            const Quaternion rbq = tb->rotation();
            Vector3 q = p;
            if (J->autoConnectedAnchor_) J->connectedAnchor_ = tb->InverseTransformPoint(p);
            else q = tb->TransformPoint(J->connectedAnchor_);
            j.otherAnchor = math::Inverse(rbq) * (q - tb->position());
            // Without a zero rotation both bases coincide in the world at this moment, so all
            // angles start at zero.
            j.otherBasis = (J->zeroRotation_ ? *J->zeroRotation_ : math::Inverse(rbq) * ra) * j.ownBasis;
        } else {
            if (J->autoConnectedAnchor_) J->connectedAnchor_ = p;
            j.otherAnchor = J->connectedAnchor_;
            j.otherBasis = (J->zeroRotation_ ? *J->zeroRotation_ : ra) * j.ownBasis;
        }
        j.framesKnown = true;
    }
    // Bullet places a body's origin at its centre of mass, so anchors are shifted by it. A world
    // anchor needs no shift.
    const btTransform frameOwn(ToBt(j.ownBasis), ToBt(j.ownAnchor - own->com));
    const btTransform frameOther(ToBt(j.otherBasis), ToBt(other ? j.otherAnchor - other->com : j.otherAnchor));

    std::unique_ptr<btGeneric6DofSpring2Constraint> c;
    if (other) {
        c = std::make_unique<btGeneric6DofSpring2Constraint>(*other->body, *own->body, frameOther, frameOwn, RO_XYZ);
    } else {
        c = std::make_unique<btGeneric6DofSpring2Constraint>(*own->body, frameOwn, RO_XYZ);
        // The one-body constructor derives the world frame from the body's current pose; the
        // stored frame replaces it so that a rebuild keeps the old anchor and zero.
        c->setFrames(frameOther, frameOwn);
    }
    c->setLinearLowerLimit(btVector3(0, 0, 0));
    c->setLinearUpperLimit(btVector3(0, 0, 0));
    if (auto* cj = dynamic_cast<CharacterJoint*>(J)) {
        // Twist about the axis (x), swing 2 about the third axis (y, kept in the
        // middle of the decomposition where it stays small), swing 1 about the swing axis (z).
        const float lo = std::min(cj->lowTwistLimit().limit, cj->highTwistLimit().limit);
        const float hi = std::max(cj->lowTwistLimit().limit, cj->highTwistLimit().limit);
        const float s1 = std::clamp(std::fabs(cj->swing1Limit().limit), 0.0f, 177.0f);
        // Swing 2 is the middle angle of the XYZ order, which degenerates at 90 degrees, so its
        // limit stays below that.
        const float s2 = std::clamp(std::fabs(cj->swing2Limit().limit), 0.0f, 85.0f);
        // Bullet measures the angles the other way round: the twist range is mirrored.
        c->setAngularLowerLimit(btVector3(-hi, -s2, -s1) * math::Deg2Rad);
        // The default twist of -20 to 70 degrees becomes -70 to 20 here.
        c->setAngularUpperLimit(btVector3(-lo, s2, s1) * math::Deg2Rad);
        // Bullet takes one bounce value per axis, so the larger of the two twist ends is used.
        c->setBounce(3, std::clamp(std::max(cj->lowTwistLimit().bounciness, cj->highTwistLimit().bounciness), 0.f, 1.f));
        c->setBounce(4, std::clamp(cj->swing2Limit().bounciness, 0.0f, 1.0f));
        c->setBounce(5, std::clamp(cj->swing1Limit().bounciness, 0.0f, 1.0f));
    }
    for (int i = 0; i < 6; ++i) {
        c->setParam(BT_CONSTRAINT_STOP_ERP, 0.8f, i);
        c->setParam(BT_CONSTRAINT_STOP_CFM, 0.0f, i);
    }
    world_->addConstraint(c.get(), !J->enableCollision_);
    if (!J->enableCollision_ && other && own->body->getBroadphaseHandle() && other->body->getBroadphaseHandle()) {
        // Contacts the two bodies had before the joint was made go with it.
        world_->getPairCache()->removeOverlappingPair(own->body->getBroadphaseHandle(),
                                                      other->body->getBroadphaseHandle(), dispatcher_.get());
    }
    // Sleeping bodies would not respond to the new constraint until something else woke them.
    own->body->activate(true);
    if (other) other->body->activate(true);
    j.constraint = std::move(c);
    j.own = own;
    j.connected = other;
}
}  // namespace engine::physics_detail
