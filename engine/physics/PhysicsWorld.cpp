// The physics world's core: the Bullet world itself, the registry of the
// engine's physics components, the shapes and bodies made from them, the
// poses kept in step both ways, and the fixed step. Vehicles, joints,
// triggers and queries have files of their own.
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

namespace {

constexpr int kManifoldPool = 256;
constexpr int kAlgorithmPool = 256;

// The surfaces: scenery grips a little more than the bodies on it, and
// nothing bounces.
constexpr float kSceneryFriction = 0.8f;
constexpr float kBodyFriction = 0.6f;
constexpr float kBodyRestitution = 0.0f;
// A body below both speeds (m/s, rad/s) for Bullet's time before sleep goes to sleep.
constexpr float kSleepLinearSpeed = 0.05f;
constexpr float kSleepAngularSpeed = 0.05f;
// A dynamic body weighs something (kg); a flat child still counts towards
// the centre of mass with a little volume (m3).
constexpr float kMinMass = 1e-4f;
constexpr float kMinChildVolume = 1e-6f;
// A body without a collider turns like a solid ball of this radius (m).
constexpr float kEmptyBodyRadius = 0.5f;
// Continuous collision sweeps a sphere of this share of the threshold.
constexpr float kCcdSweptShare = 0.8f;

// Gives the centre in the collider's own unscaled space; ColliderWorld applies scale and rotation
// afterwards. A hull mesh reports zero because BuildShape adds its points relative to the
// transform's origin, so their offset is already in the shape. A wheel also gets zero.
Vector3 LocalCenter(const Collider* c) {
    if (auto* b = dynamic_cast<const BoxCollider*>(c)) return b->center();
    if (auto* s = dynamic_cast<const SphereCollider*>(c)) return s->center();
    if (auto* k = dynamic_cast<const CapsuleCollider*>(c)) return k->center();
    if (auto* m = dynamic_cast<const MeshCollider*>(c)) return m->isHull() ? Vector3(0) : m->boxCenter();
    return {0, 0, 0};
}

// The user index says which record type the user pointer holds, so it has to be checked before the
// cast. An object with neither tag, or a record without its component, counts as layer 0.
int LayerOf(const btCollisionObject* o) {
    if (!o) return 0;
    if (o->getUserIndex() == kBodyTag) {
        auto* b = static_cast<BodyRecord*>(o->getUserPointer());
        return b && b->rb ? b->rb->gameObject()->layer() : 0;
    }
    if (o->getUserIndex() == kColliderTag) {
        auto* r = static_cast<ColliderRecord*>(o->getUserPointer());
        return r && r->collider ? r->collider->gameObject()->layer() : 0;
    }
    return 0;
}

// Counts the ancestors: a root gives 0, its grandchild 2. PushPoses writes bodies in this order,
// because writing a parent's pose after its child's would carry the child away from the place just
// given to it.
int Depth(const Transform* t) {
    int d = 0;
    for (; t->parent(); t = t->parent()) ++d;
    return d;
}

class LayerFilter : public btOverlapFilterCallback {
public:
    explicit LayerFilter(const PhysicsWorld* w) : w_(w) {}
    // An overlap callback replaces Bullet's own group and mask test, so that test is made here
    // first, in both directions, before the layers are asked. Two static colliders fail it, since
    // the static mask leaves out the static group, and so does anything paired with a trigger,
    // whose mask is 0.
    bool needBroadphaseCollision(btBroadphaseProxy* p0, btBroadphaseProxy* p1) const override {
        if ((p0->m_collisionFilterGroup & p1->m_collisionFilterMask) == 0) return false;
        if ((p1->m_collisionFilterGroup & p0->m_collisionFilterMask) == 0) return false;
        const int a = LayerOf(static_cast<const btCollisionObject*>(p0->m_clientObject));
        const int b = LayerOf(static_cast<const btCollisionObject*>(p1->m_clientObject));
        return !w_->IgnoresLayers(a, b);
    }

private:
    const PhysicsWorld* w_;
};

}  // namespace


PhysicsWorld& PhysicsWorld::Get() {
    // Built once, on the first call, and destroyed at exit, when the destructor frees the Bullet
    // world.
    static PhysicsWorld* w = [] {
        static PhysicsWorld instance;
        return &instance;
    }();
    return *w;
}

PhysicsWorld::PhysicsWorld() : nearWheels_(std::make_unique<NearObjects>()) { World::Get().AddModule(this); }

// At exit: Bullet objects leave their world in order, and components still alive
// forget their records.
PhysicsWorld::~PhysicsWorld() {
    FreeWorld();
    World::Get().RemoveModule(this);
}

void PhysicsWorld::EnsureWorld() {
    if (world_) return;
    // Pools sized for this game: its bodies ride on wheel rays, so few pairs are
    // in contact at once (the rig with scenery or a trailer it runs into, and
    // the trigger tests). Bullet's default of 4096 entries each made the world's
    // construction the largest part of starting the game; past the pools Bullet
    // takes entries from the heap, so a busier scene still works.
    btDefaultCollisionConstructionInfo pools;
    pools.m_defaultMaxPersistentManifoldPoolSize = kManifoldPool;
    pools.m_defaultMaxCollisionAlgorithmPoolSize = kAlgorithmPool;
    config_ = std::make_unique<btDefaultCollisionConfiguration>(pools);
    dispatcher_ = std::make_unique<btCollisionDispatcher>(config_.get());
    broadphase_ = std::make_unique<btDbvtBroadphase>();
    solver_ = std::make_unique<btSequentialImpulseConstraintSolver>();
    world_ = MakePlacementWorld(this, dispatcher_.get(), broadphase_.get(), solver_.get(), config_.get());
    world_->setGravity(ToBt(Physics::gravity));
    world_->setForceUpdateAllAabbs(false);
    filter_ = std::make_unique<LayerFilter>(this);
    world_->getPairCache()->setOverlapFilterCallback(filter_.get());
    world_->getSolverInfo().m_numIterations = 10;
    structureDirty_ = true;
}

void PhysicsWorld::FreeWorld() {
    FreePairTests();
    // Bullet objects leave the world before they are freed: constraints, then
    // vehicles, bodies and loose objects; shapes last.
    for (auto& [id, j] : joints_) {
        FreeConstraint(*j);
        if (j->joint) j->joint->rec_ = nullptr;
    }
    for (auto& [id, b] : bodies_) {
        RemoveVehicle(*b);
        RemoveBodyFromWorld(*b);
    }
    for (auto& [id, r] : colliders_) {
        r->transform->Unwatch();
        if (r->inWorld && world_) world_->removeCollisionObject(r->object.get());
        r->inWorld = false;
        r->object.reset();
        if (r->collider) r->collider->rec_ = nullptr;
    }
    for (auto& [id, b] : bodies_) {
        b->transform->Unwatch();
        b->body.reset();
        b->compound.reset();
        if (b->rb) b->rb->rec_ = nullptr;
    }
    joints_.clear();
    colliders_.clear();  // frees the shapes
    bodyTriggers_.clear();
    bodiesWithChildren_.clear();
    childrenToPlace_.clear();
    placeAllChildren_ = true;
    triggers_.clear();
    colliderListsDirty_ = true;
    vehicles_.clear();
    vehiclesDirty_ = true;
    retired_.clear();
    bodies_.clear();
    pushOrder_.clear();
    pushOrderDirty_ = true;
    forced_.clear();
    awake_.clear();
    awakeFound_ = false;
    live_.clear();
    resting_.clear();
    ++restChanges_;
    mayRest_.clear();
    pairs_.clear();
    world_.reset();
    filter_.reset();
    solver_.reset();
    broadphase_.reset();
    dispatcher_.reset();
    config_.reset();
    structureDirty_ = true;
}

void PhysicsWorld::OnReset() { FreeWorld(); }

// ------------------------------------------------------------------ registry

// A component holds its record from the moment it is registered until it is
// taken out or the world is freed (both clear it), so the record is read from
// the component instead of being searched for by its id.
BodyRecord* PhysicsWorld::FindBody(const Rigidbody* rb) const { return rb ? rb->rec_ : nullptr; }

ColliderRecord* PhysicsWorld::FindCollider(const Collider* c) const {
    return c ? c->rec_ : nullptr;
}

void PhysicsWorld::AddBody(Rigidbody* rb) {
    if (FindBody(rb)) return;
    EnsureWorld();
    auto rec = std::make_unique<BodyRecord>();
    rec->rb = rb;
    rec->transform = rb->transform();
    rec->transform->Watch();
    rec->id = rb->GetInstanceID();
    rec->depth = Depth(rb->transform());
    rb->rec_ = rec.get();
    AddLive(*rec);
    // Forces added while it was out of the simulation are applied at the next step.
    if (rb->force_ != Vector3(0) || rb->torque_ != Vector3(0)) NoteForces(*rec);
    bodies_[rb->GetInstanceID()] = std::move(rec);
    for (Collider* c : rb->gameObject()->GetComponentsInChildren<Collider>(true))
        if (ColliderRecord* r = FindCollider(c)) r->dirty = true;
    for (auto& [id, j] : joints_)
        if (!j->constraint) j->dirty = true;  // it may have waited for this body
    structureDirty_ = true;
}

void PhysicsWorld::RemoveBody(Rigidbody* rb) {
    BodyRecord* b = FindBody(rb);
    if (!b) return;
    DirtyJointsOf(b);
    if (b->body) {
        rb->velocity_ = FromBt(b->body->getLinearVelocity());
        rb->angularVelocity_ = FromBt(b->body->getAngularVelocity());
    }
    for (auto& [id, r] : colliders_)
        if (r->body == b) {
            UnplaceCollider(*r);
            r->dirty = true;
        }
    RemoveVehicle(*b);
    RemoveBodyFromWorld(*b);
    if (b->forced) forced_.erase(std::remove(forced_.begin(), forced_.end(), b), forced_.end());
    std::erase(childrenToPlace_, b);
    std::erase(mayRest_, b);
    if (b->resting) ++restChanges_;
    std::erase(b->resting ? resting_ : live_, b);
    rb->rec_ = nullptr;
    b->transform->Unwatch();
    bodies_.erase(rb->GetInstanceID());
    structureDirty_ = true;
}

// A change of any body setting takes the full rebuild, as RebuildBody is where mass, damping,
// constraints, flags and filters are read from the component. Several changes before the next Sync
// cost one rebuild.
void PhysicsWorld::BodyChanged(Rigidbody* rb) {
    if (BodyRecord* b = FindBody(rb)) {
        b->dirtyShape = true;
        structureDirty_ = true;
    }
}

void PhysicsWorld::AddCollider(Collider* c) {
    if (FindCollider(c)) return;
    EnsureWorld();
    auto rec = std::make_unique<ColliderRecord>();
    rec->collider = c;
    rec->transform = c->transform();
    // A watched transform counts its pose changes in WatchedTouches, which PullPoses reads to
    // decide whether to look at the colliders at all. RemoveCollider and FreeWorld each give the
    // watch back with Unwatch.
    rec->transform->Watch();
    c->rec_ = rec.get();
    colliders_[c->GetInstanceID()] = std::move(rec);
    structureDirty_ = true;
    colliderListsDirty_ = true;
}

void PhysicsWorld::RemoveCollider(Collider* c) {
    ColliderRecord* r = FindCollider(c);
    if (!r) return;
    EndPairsOf(c);
    r = FindCollider(c);  // a trigger callback may have removed it already
    if (!r) return;
    UnplaceCollider(*r);
    // The body's compound may still point at this shape until Sync rebuilds the body, so the shape
    // is kept in retired_ instead of being freed with the record. Sync empties that list after the
    // rebuilds.
    if (r->shape) retired_.push_back(std::move(r->shape));
    if (r->innerShape) retired_.push_back(std::move(r->innerShape));
    c->rec_ = nullptr;
    r->transform->Unwatch();
    colliders_.erase(c->GetInstanceID());
    structureDirty_ = true;
    colliderListsDirty_ = true;
}

void PhysicsWorld::ColliderChanged(Collider* c) {
    if (ColliderRecord* r = FindCollider(c)) {
        r->dirty = true;
        structureDirty_ = true;
    }
}

void PhysicsWorld::AddJoint(Joint* j) {
    auto it = joints_.find(j->GetInstanceID());
    if (it != joints_.end()) return;
    EnsureWorld();
    auto rec = std::make_unique<JointRecord>();
    rec->joint = j;
    j->rec_ = rec.get();
    joints_[j->GetInstanceID()] = std::move(rec);
    structureDirty_ = true;
}

// Takes effect at once, without waiting for Sync, so no constraint outlives its component. A joint
// that was never added is ignored.
void PhysicsWorld::RemoveJoint(Joint* j) {
    auto it = joints_.find(j->GetInstanceID());
    if (it == joints_.end()) return;
    FreeConstraint(*it->second);
    j->rec_ = nullptr;
    joints_.erase(it);
}

void PhysicsWorld::JointChanged(Joint* j, bool frames) {
    auto it = joints_.find(j->GetInstanceID());
    if (it == joints_.end()) return;
    it->second->dirty = true;
    if (frames) it->second->framesKnown = false;
    structureDirty_ = true;
}

// ------------------------------------------------------------------ shapes

btTransform PhysicsWorld::ColliderWorld(const ColliderRecord& r) const {
    const Transform* t = r.collider->transform();
    const Quaternion rot = t->rotation();
    // The scale is applied to the centre but not put in the transform, which stays rigid;
    // BuildShape bakes the scale into the shape. An unrotated collider at (5,0,0) with centre
    // (0,1,0) and scale 2 lands at (5,2,0).
    const Vector3 pos = t->position() + rot * (LocalCenter(r.collider) * t->lossyScale());
    return btTransform(ToBt(rot), ToBt(pos));
}

// Bullet puts a body's origin at its centre of mass, the engine puts an object's at its pivot.
// b.com is the offset between them in the object's rotated frame, with scale already applied, and
// must be up to date before this is called. PushPoses and BodyPosition do the reverse.
btTransform PhysicsWorld::ObjectToBody(const BodyRecord& b) const {
    const Transform* t = b.rb->transform();
    const Quaternion rot = t->rotation();
    return btTransform(ToBt(rot), ToBt(t->position() + rot * b.com));
}

// Returns false when no shape can be made, and PlaceCollider then leaves the collider unplaced. A
// wheel returns true with no shape, because it is simulated by rays. The scale used is kept in
// r.scale, so that PullPoses can tell when the shape no longer fits.
bool PhysicsWorld::BuildShape(ColliderRecord& r) {
    if (r.shape) retired_.push_back(std::move(r.shape));
    if (r.innerShape) retired_.push_back(std::move(r.innerShape));
    const Collider* c = r.collider;
    const Vector3 s = Abs(c->transform()->lossyScale());
    r.scale = s;
    if (dynamic_cast<const WheelCollider*>(c)) return true;
    if (auto* b = dynamic_cast<const BoxCollider*>(c)) {
        const Vector3 h = glm::max(Abs(b->size()) * s * 0.5f, Vector3(kMinExtent));
        r.shape = std::make_unique<btBoxShape>(ToBt(h));
    } else if (auto* sp = dynamic_cast<const SphereCollider*>(c)) {
        // A Bullet sphere cannot be stretched, so the largest axis decides: radius 0.5 under scale
        // (1,2,1) gives 1.0, before the floor of kMinExtent.
        const float k = std::max({s.x, s.y, s.z});
        r.shape = std::make_unique<btSphereShape>(std::max(std::fabs(sp->radius()) * k, kMinExtent));
    } else if (auto* cap = dynamic_cast<const CapsuleCollider*>(c)) {
        const int d = std::clamp(cap->direction(), 0, 2);
        // The radius follows the larger of the two scales across the axis, the length the scale
        // along it. For direction 1, radius 0.5, height 2 and scale (1,3,1), across is 1 and len
        // is 6.
        const float across = d == 0 ? std::max(s.y, s.z) : d == 1 ? std::max(s.x, s.z) : std::max(s.x, s.y);
        const float radius = std::max(std::fabs(cap->radius()) * across, kMinExtent);
        const float len = std::fabs(cap->height()) * s[d];
        // The collider's height includes both round caps, while Bullet wants the straight part
        // between them: length 6 with radius 0.5 leaves 5. A height below the diameter gives 0,
        // which makes the capsule a sphere.
        const float cyl = std::max(len - 2.0f * radius, 0.0f);
        if (d == 0) r.shape = std::make_unique<btCapsuleShapeX>(radius, cyl);
        else if (d == 1) r.shape = std::make_unique<btCapsuleShape>(radius, cyl);
        else r.shape = std::make_unique<btCapsuleShapeZ>(radius, cyl);
    } else if (auto* m = dynamic_cast<const MeshCollider*>(c)) {
        if (m->isHull()) {
            // Fewer than four points cannot enclose a volume.
            if (m->points().size() < 4) return false;
            auto hull = std::make_unique<btConvexHullShape>();
            for (const Vector3& p : m->points()) {
                if (!math::IsFinite(p)) continue;
                // Passing false puts off the bounds, which would otherwise be worked out again for
                // each point; recalcLocalAabb below does it once for the whole hull.
                hull->addPoint(ToBt(p * s), false);
            }
            hull->recalcLocalAabb();
            hull->setMargin(0.01f);
            r.shape = std::move(hull);
        } else {
            const Vector3 h = glm::max(Abs(m->boxSize()) * s * 0.5f, Vector3(kMinExtent));
            r.shape = std::make_unique<btBoxShape>(ToBt(h));
        }
    } else {
        return false;
    }
    // A hit on one part of a compound can then be traced from the child shape to its collider
    // record, as the body's own user pointer leads only to the body.
    r.shape->setUserPointer(&r);
    return true;
}

void PhysicsWorld::PlaceCollider(ColliderRecord& r) {
    FreePairTests();
    colliderListsDirty_ = true;
    r.kind = ColliderRecord::Kind::None;
    r.body = nullptr;
    r.placedAtRest = false;
    Collider* c = r.collider;
    if (!BuildShape(r)) return;
    BodyRecord* b = FindBody(c->GetComponentInParent<Rigidbody>());
    r.version = c->transform()->poseVersion();
    if (dynamic_cast<WheelCollider*>(c)) {
        if (!b) return;
        r.kind = ColliderRecord::Kind::Wheel;
        r.body = b;
        b->wheels.push_back(&r);
        b->dirtyWheels = true;
        return;
    }
    if (!r.shape) return;
    r.object = std::make_unique<btCollisionObject>();
    r.object->setCollisionShape(r.shape.get());
    r.object->setUserPointer(&r);
    r.object->setUserIndex(kColliderTag);
    r.object->setWorldTransform(ColliderWorld(r));
    r.boundsKnown = false;
    if (c->isTrigger()) {
        r.kind = ColliderRecord::Kind::Trigger;
        r.body = b;
        if (b) b->triggers.push_back(&r);
        r.object->setCollisionFlags(btCollisionObject::CF_STATIC_OBJECT | btCollisionObject::CF_NO_CONTACT_RESPONSE);
        // Triggers pair with nothing in the broadphase: overlaps are tested by the trigger pass.
        world_->addCollisionObject(r.object.get(), btBroadphaseProxy::SensorTrigger, 0);
        r.inWorld = true;
    } else if (b) {
        r.kind = ColliderRecord::Kind::Child;
        r.body = b;
        b->children.push_back(&r);
        b->dirtyShape = true;
    } else {
        r.kind = ColliderRecord::Kind::Static;
        r.object->setCollisionFlags(btCollisionObject::CF_STATIC_OBJECT);
        r.object->setFriction(kSceneryFriction);
        world_->addCollisionObject(r.object.get(), btBroadphaseProxy::StaticFilter,
                                   btBroadphaseProxy::AllFilter ^ btBroadphaseProxy::StaticFilter);
        r.inWorld = true;
    }
}

// Undoes PlaceCollider and may be called on a record that was never placed. The body's lists hold
// bare pointers to records, so this must run before a record is erased. Losing a child or a wheel
// marks the body for rebuilding; losing a trigger does not, because no shape or vehicle contains
// it.
void PhysicsWorld::UnplaceCollider(ColliderRecord& r) {
    FreePairTests();  // kept pair algorithms may refer to this collider's object or shape
    colliderListsDirty_ = true;
    if (r.inWorld && world_) world_->removeCollisionObject(r.object.get());
    r.inWorld = false;
    if (r.body) {
        auto drop = [&](std::vector<ColliderRecord*>& v) { v.erase(std::remove(v.begin(), v.end(), &r), v.end()); };
        if (r.kind == ColliderRecord::Kind::Child) {
            drop(r.body->children);
            r.body->dirtyShape = true;
            structureDirty_ = true;
        } else if (r.kind == ColliderRecord::Kind::Wheel) {
            drop(r.body->wheels);
            r.body->dirtyWheels = true;
            structureDirty_ = true;
        } else if (r.kind == ColliderRecord::Kind::Trigger) {
            drop(r.body->triggers);
        }
    }
    r.kind = ColliderRecord::Kind::None;
    r.body = nullptr;
    r.wheelIndex = -1;
    r.object.reset();
    // The shape stays until the body that may still hold it has been rebuilt.
}

// ------------------------------------------------------------------ bodies

void PhysicsWorld::AddBodyToWorld(BodyRecord& b) {
    if (b.inWorld || !b.body) return;
    const Rigidbody* rb = b.rb;
    int group = rb->isKinematic_ ? btBroadphaseProxy::KinematicFilter : btBroadphaseProxy::DefaultFilter;
    int mask = rb->isKinematic_ ? (btBroadphaseProxy::AllFilter ^ btBroadphaseProxy::StaticFilter ^
                                   btBroadphaseProxy::KinematicFilter)
                                : btBroadphaseProxy::AllFilter;
    if (!rb->detectCollisions_) group = mask = 0;
    world_->addRigidBody(b.body.get(), group, mask);
    if (!rb->useGravity_) b.body->setGravity(btVector3(0, 0, 0));
    b.inWorld = true;
    pushOrderDirty_ = true;
    RestingChanged();
    MarkPlaced(b);
}

void PhysicsWorld::RemoveBodyFromWorld(BodyRecord& b) {
    if (!b.inWorld || !b.body) return;
    if (world_) world_->removeRigidBody(b.body.get());
    b.inWorld = false;
    pushOrderDirty_ = true;
    RestingChanged();
}

void PhysicsWorld::RebuildBody(BodyRecord& b) {
    FreePairTests();
    // The motion it had goes on in the rebuilt body.
    btVector3 v = ToBt(b.rb->velocity_), w = ToBt(b.rb->angularVelocity_);
    if (b.body) {
        v = b.body->getLinearVelocity();
        w = b.body->getAngularVelocity();
    }
    DirtyJointsOf(&b);
    RemoveVehicle(b);
    RemoveBodyFromWorld(b);
    BuildCompound(b, PlaceChildren(b));
    ApplySettings(b);
    AddBodyToWorld(b);
    btRigidBody* body = b.body.get();
    if (b.rb->isKinematic_) {
        body->setLinearVelocity(btVector3(0, 0, 0));
        body->setAngularVelocity(btVector3(0, 0, 0));
    } else {
        body->setLinearVelocity(v * body->getLinearFactor());
        body->setAngularVelocity(w * body->getAngularFactor());
    }
    world_->updateSingleAabb(body);
    b.version = b.rb->transform()->poseVersion();
    b.dirtyShape = false;
    b.dirtyWheels = true;
}

std::vector<btTransform> PhysicsWorld::PlaceChildren(BodyRecord& b) {
    std::sort(b.children.begin(), b.children.end(), [](const ColliderRecord* x, const ColliderRecord* y) {
        return x->collider->GetInstanceID() < y->collider->GetInstanceID();
    });
    // Child poses in the object's frame, then the centre of mass: the
    // children's centres weighed by the volumes of their bounds, unless the
    // body's own is set.
    const Rigidbody* rb = b.rb;
    const Transform* t = rb->transform();
    const Quaternion inv = math::Inverse(t->rotation());
    const Vector3 origin = t->position();
    std::vector<btTransform> rel;
    Vector3 centroid{0, 0, 0};
    float volume = 0;
    for (ColliderRecord* r : b.children) {
        const btTransform cw = ColliderWorld(*r);
        const Vector3 p = inv * (FromBt(cw.getOrigin()) - origin);
        const Quaternion q = inv * FromBt(cw.getRotation());
        rel.emplace_back(ToBt(q), ToBt(p));
        btVector3 lo, hi;
        r->shape->getAabb(btTransform::getIdentity(), lo, hi);
        const btVector3 e = hi - lo;
        const float vol = std::max(e.x() * e.y() * e.z(), kMinChildVolume);
        centroid += p * vol;
        volume += vol;
        r->version = r->transform->poseVersion();
    }
    b.com = rb->comSet_ ? rb->com_ * t->lossyScale() : (volume > 0 ? centroid / volume : Vector3(0));
    return rel;
}

void PhysicsWorld::BuildCompound(BodyRecord& b, const std::vector<btTransform>& rel) {
    // The children about the centre of mass, in one compound shape.
    auto compound = std::make_unique<btCompoundShape>(true, static_cast<int>(b.children.size()));
    b.childrenPlaced = false;
    b.childrenAtRest = false;
    placeAllChildren_ = true;
    for (std::size_t i = 0; i < b.children.size(); ++i) {
        btTransform local = rel[i];
        local.setOrigin(local.getOrigin() - ToBt(b.com));
        b.children[i]->localInBody = local;
        compound->addChildShape(local, b.children[i]->shape.get());
    }
    // Its mass and inertia: a kinematic body has none; a body without a
    // collider turns like a solid ball.
    const Rigidbody* rb = b.rb;
    const float mass = rb->isKinematic_ ? 0.0f : std::max(rb->mass_, kMinMass);
    btVector3 inertia(0, 0, 0);
    if (mass > 0) {
        if (b.children.empty()) inertia = btVector3(1, 1, 1) * (0.4f * mass * (kEmptyBodyRadius * kEmptyBodyRadius));
        else compound->calculateLocalInertia(mass, inertia);
    }
    // The Bullet body made, or given the new shape.
    if (!b.body) {
        btRigidBody::btRigidBodyConstructionInfo ci(mass, nullptr, compound.get(), inertia);
        b.body = std::make_unique<btRigidBody>(ci);
        b.body->setUserPointer(&b);
        b.body->setUserIndex(kBodyTag);
    } else {
        b.body->setCollisionShape(compound.get());
        b.body->setMassProps(mass, inertia);
        b.body->updateInertiaTensor();
    }
    b.compound = std::move(compound);  // the old compound goes now that the body no longer holds it
}

void PhysicsWorld::ApplySettings(BodyRecord& b) {
    const Rigidbody* rb = b.rb;
    btRigidBody* body = b.body.get();
    const btTransform wt = ObjectToBody(b);
    body->setWorldTransform(wt);
    body->setInterpolationWorldTransform(wt);
    int flags = body->getCollisionFlags() & ~btCollisionObject::CF_KINEMATIC_OBJECT;
    if (rb->isKinematic_) flags |= btCollisionObject::CF_KINEMATIC_OBJECT;
    body->setCollisionFlags(flags);
    if (rb->isKinematic_) body->setActivationState(DISABLE_DEACTIVATION);
    else body->forceActivationState(ACTIVE_TAG);
    body->setFlags((body->getFlags() & ~BT_DISABLE_WORLD_GRAVITY) | (rb->useGravity_ ? 0 : BT_DISABLE_WORLD_GRAVITY));
    // Drag as the share of the speed lost in a second.
    const float ld = 1.0f - std::exp(-std::max(rb->drag_, 0.0f));
    const float ad = 1.0f - std::exp(-std::max(rb->angularDrag_, 0.0f));
    body->setDamping(std::clamp(ld, 0.0f, 1.0f), std::clamp(ad, 0.0f, 1.0f));
    const auto c = rb->constraints_;
    body->setLinearFactor(btVector3(HasFlag(c, RigidbodyConstraints::FreezePositionX) ? 0 : 1,
                                    HasFlag(c, RigidbodyConstraints::FreezePositionY) ? 0 : 1,
                                    HasFlag(c, RigidbodyConstraints::FreezePositionZ) ? 0 : 1));
    body->setAngularFactor(btVector3(HasFlag(c, RigidbodyConstraints::FreezeRotationX) ? 0 : 1,
                                     HasFlag(c, RigidbodyConstraints::FreezeRotationY) ? 0 : 1,
                                     HasFlag(c, RigidbodyConstraints::FreezeRotationZ) ? 0 : 1));
    // Continuous collision once the body moves half its thinnest size in a step.
    if (rb->detectionMode_ != CollisionDetectionMode::Discrete && !b.children.empty()) {
        btVector3 lo, hi;
        b.compound->getAabb(btTransform::getIdentity(), lo, hi);
        const float r = 0.5f * std::min({hi.x() - lo.x(), hi.y() - lo.y(), hi.z() - lo.z()});
        body->setCcdMotionThreshold(r);
        body->setCcdSweptSphereRadius(r * kCcdSweptShare);
    } else {
        body->setCcdMotionThreshold(0);
    }
    body->setFriction(kBodyFriction);
    body->setRestitution(kBodyRestitution);
    body->setSleepingThresholds(kSleepLinearSpeed, kSleepAngularSpeed);
}

// ------------------------------------------------------------------ poses

void PhysicsWorld::RefreshColliderLists() {
    if (!colliderListsDirty_) return;
    bodyTriggers_.clear();
    triggers_.clear();
    for (auto& [id, rp] : colliders_) {
        ColliderRecord& r = *rp;
        if (r.body && r.object && r.kind == ColliderRecord::Kind::Trigger) bodyTriggers_.push_back(&r);
        if (r.kind == ColliderRecord::Kind::Trigger && r.object) triggers_.push_back(&r);
    }
    bodiesWithChildren_.clear();
    for (auto& [id, b] : bodies_)
        if (!b->children.empty()) bodiesWithChildren_.push_back(b.get());
    placeAllChildren_ = true;
    colliderListsDirty_ = false;
}

void PhysicsWorld::PullPoses() {
    // A body at rest that was moved by hand or given a move since is looked
    // at below with the others; the rest would pass the tests below. (One
    // woken since is found by the step: its wheels are looked at before it,
    // and it leaves the rest after the sub-step it is awake in.) Neither can
    // have happened while no watched transform was touched and no move was
    // given since the last look.
    if (!resting_.empty() &&
        (Transform::WatchedTouches() != restTouchesSeen_ || Rigidbody::movesGiven_ != restMovesSeen_))
        LeaveRest([](const BodyRecord& b) {
            return b.rb->transform()->poseVersion() != b.version || b.rb->hasMove_;
        });
    restTouchesSeen_ = Transform::WatchedTouches();
    restMovesSeen_ = Rigidbody::movesGiven_;
    for (BodyRecord* bp : live_) {
        BodyRecord& b = *bp;
        if (!b.body) continue;
        Rigidbody* rb = b.rb;
        const Transform* t = rb->transform();
        if (t->poseVersion() != b.version) {
            const btTransform wt = ObjectToBody(b);
            b.body->setWorldTransform(wt);
            b.body->setInterpolationWorldTransform(wt);
            b.body->activate(true);
            if (b.inWorld) world_->updateSingleAabb(b.body.get());
            b.version = t->poseVersion();
            RestingChanged();
            MarkPlaced(b);
            ChildrenMayMove(b);
        }
        if (rb->hasMove_) {
            const btTransform target(ToBt(rb->moveRot_), ToBt(rb->movePos_ + rb->moveRot_ * b.com));
            if (rb->isKinematic_) {
                b.body->setWorldTransform(target);  // the solver sees the motion as velocity
            } else {
                b.body->setWorldTransform(target);
                b.body->setInterpolationWorldTransform(target);
                MarkPlaced(b);
            }
            b.body->activate(true);
            if (b.inWorld) world_->updateSingleAabb(b.body.get());
            RestingChanged();
            ChildrenMayMove(b);
        }
    }
    // The colliders are looked at when a collider's transform changed pose
    // since the last look, other than by the step's writes of the bodies'
    // poses (which bring the pose versions of the bodies' colliders up to
    // date themselves): else every pose version is the one it was placed or
    // seen at.
    if (Transform::WatchedTouches() == watchedTouchesSeen_) return;
    watchedTouchesSeen_ = Transform::WatchedTouches();
    for (auto& [id, rp] : colliders_) {
        ColliderRecord& r = *rp;
        const std::uint64_t v = r.transform->poseVersion();
        if (v == r.version) continue;
        r.version = v;
        // Moved by hand, perhaps to another parent: it may belong to another body now.
        if (FindBody(r.collider->GetComponentInParent<Rigidbody>()) != r.body && r.kind != ColliderRecord::Kind::None) {
            r.dirty = true;
            structureDirty_ = true;
            continue;
        }
        if (Abs(r.collider->transform()->lossyScale()) != r.scale) {
            r.dirty = true;
            structureDirty_ = true;
            continue;
        }
        if ((r.kind == ColliderRecord::Kind::Static || (r.kind == ColliderRecord::Kind::Trigger && !r.body)) &&
            r.object) {
            r.object->setWorldTransform(ColliderWorld(r));
            r.boundsKnown = false;
            world_->updateSingleAabb(r.object.get());
            RestingChanged();
        } else if (r.kind == ColliderRecord::Kind::Child && r.body && r.body->body) {
            // Moved relative to its body: the body's shape is rebuilt.
            const Transform* bt = r.body->rb->transform();
            const Quaternion inv = math::Inverse(bt->rotation());
            const btTransform cw = ColliderWorld(r);
            const Vector3 p = inv * (FromBt(cw.getOrigin()) - bt->position()) - r.body->com;
            const Quaternion q = inv * FromBt(cw.getRotation());
            const Vector3 dp = p - FromBt(r.localInBody.getOrigin());
            const float dq = std::fabs(std::fabs(glm::dot(q, FromBt(r.localInBody.getRotation()))) - 1.0f);
            if (glm::length(dp) > 1e-4f || dq > 1e-6f) {
                r.body->dirtyShape = true;
                structureDirty_ = true;
            }
        } else if (r.kind == ColliderRecord::Kind::Wheel && r.body) {
            const Transform* bt = r.body->rb->transform();
            auto* w = static_cast<WheelCollider*>(r.collider);
            if (r.body->vehicle && r.wheelIndex >= 0) {
                const Vector3 local = math::Inverse(bt->rotation()) * (w->transform()->TransformPoint(w->center) -
                                                                       bt->position()) - r.body->com;
                const btVector3& cp = r.body->vehicle->getWheelInfo(r.wheelIndex).m_chassisConnectionPointCS;
                if (glm::length(local - FromBt(cp)) > 1e-4f) {
                    r.body->dirtyWheels = true;
                    structureDirty_ = true;
                }
            }
        }
    }
}

void PhysicsWorld::PushPoses() {
    if (pushOrderDirty_) {
        pushOrder_.clear();
        for (auto& [id, b] : bodies_)
            if (b->body && b->inWorld) pushOrder_.push_back(b.get());
        std::stable_sort(pushOrder_.begin(), pushOrder_.end(),
                         [](const BodyRecord* x, const BodyRecord* y) { return x->depth < y->depth; });
        pushOrderDirty_ = false;
        livePushKnown_ = false;
    }
    // At rest: asleep, its pose written at rest, untouched and without a
    // move since, and below no body written here (the test below passes).
    if (!livePushKnown_ || livePushAt_ != restChanges_) {
        livePushOrder_.clear();
        for (BodyRecord* b : pushOrder_)
            if (!b->resting) livePushOrder_.push_back(b);
        livePushKnown_ = true;
        livePushAt_ = restChanges_;
    }
    // The colliders these writes move are the written bodies' own, whose pose
    // versions are brought up to date below, and those of bodies below them or
    // without a shape, which keep their places relative to those (a look at
    // them would find nothing to do): not counted as moved. (A collider below
    // a body's object always follows a body: the one nearest above it is in
    // the world while its object is active.)
    const Transform::UncountedTouches own;
    pushed_.clear();
    for (BodyRecord* b : livePushOrder_) {
        Rigidbody* rb = b->rb;
        const bool moved = rb->hasMove_;
        // A sleeping body does not move: once its resting pose is written, and
        // while nothing has touched its object since, writing it again changes
        // nothing (and its pose version is the one seen). Parents come first,
        // so a pose version seen here no longer changes in this walk.
        const bool asleep = !b->body->isActive();
        if (asleep && b->poseAtRest && !moved && rb->transform()->poseVersion() == b->version) continue;
        if (!(rb->isKinematic_ && !moved)) {
            b->poseAtRest = asleep;
            const btTransform& wt = b->body->getWorldTransform();
            const Quaternion rot = glm::normalize(FromBt(wt.getRotation()));
            const Vector3 pos = FromBt(wt.getOrigin()) - rot * b->com;
            if (math::IsFinite(pos) && math::IsFinite(rot)) {
                rb->transform()->SetPositionAndRotation(pos, rot);
                rb->hasMove_ = false;
                pushed_.push_back(b);
            }
        }
        b->version = rb->transform()->poseVersion();
    }
    // The colliders moved with the bodies written above (nothing else runs in
    // the step, so the others' poses are as PullPoses left them).
    for (BodyRecord* b : pushed_)
        for (const auto* list : {&b->children, &b->wheels, &b->triggers})
            for (ColliderRecord* r : *list) r->version = r->transform->poseVersion();
}

void PhysicsWorld::UpdateQueryObjects() {
    RefreshColliderLists();
    // The query objects of a body's children: those of a sleeping body stay
    // where they were put while it slept, and an awake body's are placed again
    // only when its pose differs from the one they were placed at (it does
    // not move between the end of a step and the start of the next). They are
    // outside the broadphase: the order of these writes does not matter.
    auto samePose = [](const btTransform& x, const btTransform& y) {
        for (int i = 0; i < 3; ++i)
            if (x.getBasis()[i].x() != y.getBasis()[i].x() || x.getBasis()[i].y() != y.getBasis()[i].y() ||
                x.getBasis()[i].z() != y.getBasis()[i].z() || x.getOrigin()[i] != y.getOrigin()[i])
                return false;
        return true;
    };
    const std::vector<BodyRecord*>& bodies = placeAllChildren_ ? bodiesWithChildren_ : childrenToPlace_;
    for (BodyRecord* b : bodies) {
        if (!b->body || b->children.empty()) continue;
        const bool asleep = !b->body->isActive();
        if (asleep && b->childrenAtRest) continue;
        const btTransform& wt = b->body->getWorldTransform();
        if (!asleep && b->childrenPlaced && samePose(wt, b->childrenPlacedAt)) continue;
        for (ColliderRecord* r : b->children) r->object->setWorldTransform(wt * r->localInBody);
        b->childrenPlacedAt = wt;
        b->childrenPlaced = true;
        b->childrenAtRest = asleep;
    }
    placeAllChildren_ = false;
    childrenToPlace_.clear();
    // A body's triggers, in record order, as they change the broadphase.
    for (ColliderRecord* rp : bodyTriggers_) {
        ColliderRecord& r = *rp;
        if (r.body->body) {
            const bool asleep = !r.body->body->isActive();
            const std::uint64_t v = r.transform->poseVersion();
            if (asleep && r.placedAtRest && r.placedVersion == v) continue;
            r.object->setWorldTransform(ColliderWorld(r));
            world_->updateSingleAabb(r.object.get());
            r.placedAtRest = asleep;
            r.placedVersion = v;
            RestingChanged();
        } else {
            r.object->setWorldTransform(ColliderWorld(r));
            world_->updateSingleAabb(r.object.get());
            RestingChanged();
        }
    }
}

void PhysicsWorld::Sync() {
    if (bodies_.empty() && colliders_.empty() && joints_.empty()) return;
    EnsureWorld();
    PullPoses();
    if (structureDirty_) {
        structureDirty_ = false;
        // What a body at rest was found at may change below.
        LeaveRest([](const BodyRecord&) { return true; });
        for (auto& [id, r] : colliders_)
            if (r->dirty) {
                UnplaceCollider(*r);
                r->dirty = false;
                PlaceCollider(*r);
            }
        for (auto& [id, b] : bodies_)
            if (b->dirtyShape) RebuildBody(*b);
        for (auto& [id, r] : colliders_)
            if (r->kind == ColliderRecord::Kind::None && !r->object && r->shape) retired_.push_back(std::move(r->shape));
        retired_.clear();  // no compound holds them any more
        for (auto& [id, b] : bodies_)
            if (b->dirtyWheels) RebuildVehicle(*b);
        for (auto& [id, j] : joints_)
            if (j->dirty) BuildJoint(*j);
    }
    UpdateQueryObjects();
}

btRigidBody* PhysicsWorld::BulletBody(const Rigidbody* rb) const {
    BodyRecord* b = FindBody(rb);
    return b && b->body ? b->body.get() : nullptr;
}

void PhysicsWorld::TeleportBody(Rigidbody* rb) {
    BodyRecord* b = FindBody(rb);
    if (!b || !b->body) return;
    const btTransform wt = ObjectToBody(*b);
    b->body->setWorldTransform(wt);
    b->body->setInterpolationWorldTransform(wt);
    b->body->activate(true);
    if (b->inWorld) world_->updateSingleAabb(b->body.get());
    b->version = rb->transform()->poseVersion();
    RestingChanged();
    MarkPlaced(*b);
    ChildrenMayMove(*b);
}

// Asks Bullet, not the transform, because PushPoses writes the transform only at the end of a
// step. An unrotated body at (0,3,0) with com (0,1,0) gives (0,2,0). Before the Bullet body exists
// the transform answers.
Vector3 PhysicsWorld::BodyPosition(const Rigidbody* rb) const {
    BodyRecord* b = FindBody(rb);
    if (!b || !b->body) return rb->transform()->position();
    const btTransform& wt = b->body->getWorldTransform();
    return FromBt(wt.getOrigin()) - FromBt(wt.getRotation()) * b->com;
}

Quaternion PhysicsWorld::BodyRotation(const Rigidbody* rb) const {
    BodyRecord* b = FindBody(rb);
    if (!b || !b->body) return rb->transform()->rotation();
    return glm::normalize(FromBt(b->body->getWorldTransform().getRotation()));
}

// ------------------------------------------------------------------ step

void PhysicsWorld::OnPhysicsStep(float dt) {
    if (!world_ || dt <= 0) return;
    if (bodies_.empty() && colliders_.empty()) return;
    Sync();
    inStep_ = true;
    const int n = std::clamp(static_cast<int>(std::ceil(dt / 0.02f - 1e-4f)), 1, std::max(Physics::maxSubSteps, 1));
    const float sub = dt / static_cast<float>(n);
    const btVector3 g = ToBt(Physics::gravity);
    if (world_->getGravity() != g) {
        world_->setGravity(g);
        for (auto& [id, b] : bodies_)
            if (b->body && b->rb->useGravity_) b->body->setGravity(g);
    }
    RefreshVehicles();
    RefreshRestingVehicles();
    // While every vehicle at rest would pass WheelsStillAtRest, the others
    // alone are asked.
    for (BodyRecord* b : RestingWheelsStill(sub) ? liveVehicles_ : vehicles_)
        if (!WheelsStillAtRest(*b, std::max(b->rb->mass_, 1.0f), sub)) {
            // Wheels to be written may wake it.
            if (b->resting) LeaveRest([b](const BodyRecord& r) { return &r == b; });
            UpdateWheelInputs(*b, sub);
        }
    for (int i = 0; i < n; ++i) {
        if (Separating()) NoteSpeeds();  // before the wheels add their impulses
        // Only a body given a force or torque since the last step has any.
        for (BodyRecord* b : forced_) {
            Rigidbody* rb = b->rb;
            if (!b->body || rb->isKinematic_) continue;
            if (rb->force_ != Vector3(0)) b->body->applyCentralForce(ToBt(rb->force_));
            if (rb->torque_ != Vector3(0)) b->body->applyTorque(ToBt(rb->torque_));
        }
        const auto bullet0 = std::chrono::steady_clock::now();
        // Wheels first: their impulses join this step's velocities before gravity and
        // contacts are solved, so a body at rest on its wheels reads a velocity of zero.
        // A body Bullet has put to sleep stands still on its wheels: their
        // simulation waits until it wakes (a motor torque, a contact or a joint wakes it).
        // The vehicles at rest are asleep here: one awake before the step
        // left the rest above, one woken in a sub-step after it.
        nearWheels_->Forget();
        RefreshRestingVehicles();
        for (BodyRecord* b : liveVehicles_)
            if (b->inWorld && !b->rb->isKinematic_ && b->body->isActive()) {
                b->raycaster->BeginUpdate(nearWheels_.get(), timeRays_ ? &rayTime_ : nullptr);
                b->vehicle->updateVehicle(sub);
            }
        world_->stepSimulation(sub, 0);
        bulletTime_ += std::chrono::steady_clock::now() - bullet0;
        // After the last sub-step the same walk finds the bodies awake, for
        // the bounds below and the trigger pass that follows, and the wheels
        // to be read (those of a body asleep with its wheels still are read).
        const bool last = i + 1 == n;
        if (last) {
            movedBodies_.clear();
            awake_.clear();
            toRead_.clear();
            mayRest_.clear();
        }
        // A body at rest stays so unless Bullet woke it in this sub-step:
        // asleep, it neither moved nor spins. (They are asked one by one only
        // when one of them is no longer asleep as Bullet puts a body to sleep.)
        if (!resting_.empty() && !NoneDiffers(restingBodies_, NotSleeping))
            LeaveRest([](const BodyRecord& r) { return r.body->isActive(); });
        for (BodyRecord* b : live_) {
            if (!b->body) {
                if (last) NoteAwake(*b, false);
                continue;
            }
            const float maxW = std::max(b->rb->maxAngularVelocity_, 0.0f);
            const btVector3 w = b->body->getAngularVelocity();
            if (w.length2() > maxW * maxW && w.length2() > 0) b->body->setAngularVelocity(w * (maxW / w.length()));
            if (!last) continue;
            const bool active = b->body->isActive();
            const bool awake = b->inWorld && active;
            if (awake && !b->body->isStaticObject()) movedBodies_.push_back(b->body.get());
            NoteAwake(*b, awake);
            if (!b->children.empty() && (active || !b->childrenAtRest)) ChildrenMayMove(*b);
            if (b->vehicle && !(b->wheelsAtRest && !active)) toRead_.push_back(b);
            if (keepResting_ && b->inWorld && !active) mayRest_.push_back(b);
        }
        if (last) awakeFound_ = true;
    }
    for (BodyRecord* b : forced_) {
        b->rb->force_ = Vector3(0);
        b->rb->torque_ = Vector3(0);
        b->forced = false;
    }
    forced_.clear();
    // The bounds of what moved in the step, for this frame's queries. Scenery
    // and triggers are not moved by a step (their bounds are updated where
    // they are placed or moved), so unlike Bullet's updateAabbs this leaves
    // them alone: the awake bodies are updated, in Bullet's own order (their
    // places in its list of objects), found among the bodies rather than in
    // that list of every object.
    std::sort(movedBodies_.begin(), movedBodies_.end(), [](const btRigidBody* x, const btRigidBody* y) {
        return x->getWorldArrayIndex() < y->getWorldArrayIndex();
    });
    for (btRigidBody* body : movedBodies_) world_->updateSingleAabb(body);
    PushPoses();
    for (BodyRecord* b : toRead_) ReadWheels(*b);
    UpdateQueryObjects();
    ComeToRest();
    inStep_ = false;
}

void PhysicsWorld::ComeToRest() {
    if (mayRest_.empty()) return;
    auto bodyAbove = [this](const BodyRecord& b) {
        for (const Transform* t = b.rb->transform()->parent(); t; t = t->parent())
            if (const BodyRecord* o = FindBody(t->gameObject()->GetComponent<Rigidbody>()); o && o->inWorld)
                return true;
        return false;
    };
    bool any = false;
    for (BodyRecord* b : mayRest_) {
        const Rigidbody* rb = b->rb;
        if (b->resting || !b->body || !b->inWorld || b->body->isActive() || rb->isKinematic_ || b->awakeAtPass ||
            b->forced || b->placed || rb->hasMove_ || !b->poseAtRest ||
            rb->transform()->poseVersion() != b->version || b->body->getAngularVelocity().length2() != 0 ||
            (!b->children.empty() && !b->childrenAtRest) || (b->vehicle && !b->wheelsAtRest) || bodyAbove(*b))
            continue;
        b->resting = true;
        resting_.push_back(b);
        any = true;
    }
    mayRest_.clear();
    if (any) {
        std::erase_if(live_, [](const BodyRecord* b) { return b->resting; });
        ++restChanges_;
    }
}

// Each pair is stored both ways, so IgnoresLayers can be asked in either order: ignoring 2 and 5
// sets bit 5 in entry 2 and bit 2 in entry 5. Numbers outside 0 to 31 have no bit and are skipped.
void PhysicsWorld::SetIgnoreLayers(int a, int b, bool ignore) {
    if (a < 0 || a > 31 || b < 0 || b > 31) return;
    if (ignore) {
        ignoreLayers_[a] |= 1u << b;
        ignoreLayers_[b] |= 1u << a;
    } else {
        ignoreLayers_[a] &= ~(1u << b);
        ignoreLayers_[b] &= ~(1u << a);
    }
    // The filter applies to pairs made from now on (layers are set up before objects exist).
}

bool PhysicsWorld::IgnoresLayers(int a, int b) const {
    // A layer outside the table is never ignored. The check also keeps the index and the shift
    // below within range.
    if (a < 0 || a > 31 || b < 0 || b > 31) return false;
    return (ignoreLayers_[a] >> b) & 1u;
}
}  // namespace engine::physics_detail
