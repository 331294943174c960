// Bodies put down from outside the simulation (a pose written by hand, a body
// new in the world) may land inside or on top of another. Bullet answers the
// overlap with its contacts and the wheels' suspension, and both throw the
// bodies: a truck standing where another one is put down is lifted onto it,
// launched, or squeezed into the ground. So while a placed body and another
// overlap (a contact deeper than kOverlap, or wheel rays standing on it):
// - the solver sees their contacts at most kNudge deep, and the contacts of two
//   bodies deep in each other facing sideways, so that Bullet's position
//   correction (which adds no speed) moves them apart by a little each step, a
//   nudge, beside each other, while the contacts' impulses only stop them
//   running into each other; and they are kept awake until they are apart;
// - a body whose wheels stand on the other is held to the speeds it began the
//   sub-step with: it may slow down, but its suspension does not throw it up.
// The pair is watched until it no longer overlaps. Nothing of this runs in a
// step in which no body was placed and no pair is being watched.
#include <algorithm>
#include <memory>
#include <set>
#include <utility>

#include "engine/physics/PhysicsDetail.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/physics/Rigidbody.h"

namespace engine::physics_detail {

namespace {

// Contacts deeper than this are an overlap; shallower ones are bodies resting on each other.
constexpr btScalar kOverlap = 0.02f;
// The depth at which the solver sees the contacts of an overlap.
constexpr btScalar kNudge = 0.1f;
// Two bodies in each other by less than this are parted along Bullet's normal
// (a body put down on another, a little into its roof, comes up onto it);
// deeper ones beside each other.
constexpr btScalar kOnTop = 0.5f;

BodyRecord* BodyOf(const btCollisionObject* o) {
    return o && o->getUserIndex() == kBodyTag ? static_cast<BodyRecord*>(o->getUserPointer()) : nullptr;
}

std::pair<const void*, const void*> PairOf(const void* a, const void* b) {
    return a < b ? std::pair(a, b) : std::pair(b, a);
}

// Two bodies deep in one another are moved apart sideways: pushed up or down, a
// truck would be lifted onto the other or pressed into the ground under it. They
// go along the level axis (x or z) on which their bounds overlap least, a apart
// from b; the normal is on b, towards a.
btVector3 Sideways(const btCollisionObject& a, const btCollisionObject& b) {
    btVector3 aLo, aHi, bLo, bHi;
    a.getCollisionShape()->getAabb(a.getWorldTransform(), aLo, aHi);
    b.getCollisionShape()->getAabb(b.getWorldTransform(), bLo, bHi);
    const int axis = std::min(aHi.x(), bHi.x()) - std::max(aLo.x(), bLo.x()) <=
                             std::min(aHi.z(), bHi.z()) - std::max(aLo.z(), bLo.z())
                         ? 0
                         : 2;
    btVector3 n(0, 0, 0);
    n[axis] = (aLo[axis] + aHi[axis]) >= (bLo[axis] + bHi[axis]) ? 1 : -1;
    return n;
}

// A speed no greater than `before`'s, in the direction of `now`.
btVector3 NoFaster(const btVector3& now, const btVector3& before) {
    const btScalar n = now.length(), b = before.length();
    return n > b && n > 0 ? now * (b / n) : now;
}

}  // namespace

// The world's sub-step: the overlaps found before the solver, the hold put in after it
// and before the bodies move.
class PlacementWorld : public btDiscreteDynamicsWorld {
public:
    PlacementWorld(PhysicsWorld* owner, btDispatcher* d, btBroadphaseInterface* b, btConstraintSolver* s,
                   btCollisionConfiguration* c)
        : btDiscreteDynamicsWorld(d, b, s, c), owner_(owner) {}

protected:
    void solveConstraints(btContactSolverInfo& info) override {
        owner_->FindOverlaps();
        btDiscreteDynamicsWorld::solveConstraints(info);
    }
    void integrateTransforms(btScalar timeStep) override {
        owner_->HoldSpeeds();
        btDiscreteDynamicsWorld::integrateTransforms(timeStep);
    }

private:
    PhysicsWorld* owner_;
};

std::unique_ptr<btDiscreteDynamicsWorld> MakePlacementWorld(PhysicsWorld* owner, btDispatcher* d,
                                                            btBroadphaseInterface* b, btConstraintSolver* s,
                                                            btCollisionConfiguration* c) {
    return std::make_unique<PlacementWorld>(owner, d, b, s, c);
}

void PhysicsWorld::MarkPlaced(BodyRecord& b) {
    if (b.placed) return;
    b.placed = true;
    ++placedCount_;
}

void PhysicsWorld::NoteSpeeds() {
    for (auto& [id, bp] : bodies_) {
        BodyRecord& b = *bp;
        if (!b.body || !b.inWorld) continue;
        b.speedBefore = b.body->getLinearVelocity();
        b.spinBefore = b.body->getAngularVelocity();
        // As the step decides, right after this, which vehicles update their wheels.
        b.wheelsCast = b.vehicle && !b.rb->isKinematic() && b.body->isActive();
    }
}

void PhysicsWorld::FindOverlaps() {
    held_.clear();
    if (!Separating()) return;
    std::set<std::pair<const void*, const void*>> still;
    auto overlap = [&](const void* a, BodyRecord* ra, const void* b, BodyRecord* rb) {
        const auto pair = PairOf(a, b);
        if (!((ra && ra->placed) || (rb && rb->placed) || separating_.count(pair))) return false;
        still.insert(pair);
        return true;
    };
    btDispatcher* dispatcher = world_->getDispatcher();
    for (int i = 0; i < dispatcher->getNumManifolds(); ++i) {
        btPersistentManifold* m = dispatcher->getManifoldByIndexInternal(i);
        btScalar deepest = 0;
        for (int k = 0; k < m->getNumContacts(); ++k) deepest = std::min(deepest, m->getContactPoint(k).getDistance());
        if (deepest > -kOverlap) continue;
        if (!overlap(m->getBody0()->getUserPointer(), BodyOf(m->getBody0()), m->getBody1()->getUserPointer(),
                     BodyOf(m->getBody1())))
            continue;
        const bool twoBodies = BodyOf(m->getBody0()) && BodyOf(m->getBody1());
        for (int k = 0; k < m->getNumContacts(); ++k) {
            btManifoldPoint& p = m->getContactPoint(k);
            if (twoBodies && p.getDistance() < -kOnTop)
                p.m_normalWorldOnB = Sideways(*m->getBody0(), *m->getBody1());
            p.setDistance(std::max(p.getDistance(), -kNudge));
        }
        // Bullet lets bodies fall asleep while its position correction still moves them.
        for (BodyRecord* r : {BodyOf(m->getBody0()), BodyOf(m->getBody1())})
            if (r && r->body && !r->rb->isKinematic()) r->body->activate(true);
    }
    // Wheels standing on a body are an overlap too: their suspension would lift the truck off it.
    for (auto& [id, bp] : bodies_) {
        BodyRecord& b = *bp;
        if (!b.wheelsCast || !b.raycaster || !b.inWorld) continue;
        for (const btCollisionObject* hit : b.raycaster->hits)
            if (BodyRecord* under = BodyOf(hit); under && under != &b && overlap(&b, &b, under, under) &&
                                                 !b.rb->isKinematic())
                held_.push_back(&b);
    }
    separating_ = std::move(still);
    if (placedCount_ > 0) {
        for (auto& [id, bp] : bodies_) bp->placed = false;
        placedCount_ = 0;
    }
}

void PhysicsWorld::HoldSpeeds() {
    for (BodyRecord* r : held_) {
        r->body->setLinearVelocity(NoFaster(r->body->getLinearVelocity(), r->speedBefore));
        r->body->setAngularVelocity(NoFaster(r->body->getAngularVelocity(), r->spinBefore));
    }
    held_.clear();
}

}  // namespace engine::physics_detail
