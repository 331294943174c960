#include "engine/physics/PhysicsWorld.h"

#include <algorithm>
#include <cmath>
#include <typeinfo>

#include "engine/core/Debug.h"
#include "engine/core/GameObject.h"
#include "engine/core/Time.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Joint.h"
#include "engine/physics/Rigidbody.h"
#include "engine/physics/WheelCollider.h"

namespace engine::physics_detail {

namespace {

constexpr int kBodyTag = 1;      // btCollisionObject user index: the user pointer is a BodyRecord
constexpr int kColliderTag = 2;  // ... a ColliderRecord
constexpr float kMinExtent = 0.001f;

Vector3 Abs(const Vector3& v) { return {std::fabs(v.x), std::fabs(v.y), std::fabs(v.z)}; }

Vector3 LocalCenter(const Collider* c) {
    if (auto* b = dynamic_cast<const BoxCollider*>(c)) return b->center();
    if (auto* s = dynamic_cast<const SphereCollider*>(c)) return s->center();
    if (auto* k = dynamic_cast<const CapsuleCollider*>(c)) return k->center();
    if (auto* m = dynamic_cast<const MeshCollider*>(c)) return m->isHull() ? Vector3(0) : m->boxCenter();
    return {0, 0, 0};
}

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

int Depth(const Transform* t) {
    int d = 0;
    for (; t->parent(); t = t->parent()) ++d;
    return d;
}

class LayerFilter : public btOverlapFilterCallback {
public:
    explicit LayerFilter(const PhysicsWorld* w) : w_(w) {}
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

struct OverlapTest : btCollisionWorld::ContactResultCallback {
    bool hit = false;
    btScalar addSingleResult(btManifoldPoint& cp, const btCollisionObjectWrapper*, int, int,
                             const btCollisionObjectWrapper*, int, int) override {
        if (cp.getDistance() <= 0) hit = true;
        return 0;
    }
};

struct AabbCollect : btBroadphaseAabbCallback {
    std::vector<btCollisionObject*> found;
    bool process(const btBroadphaseProxy* proxy) override {
        found.push_back(static_cast<btCollisionObject*>(proxy->m_clientObject));
        return true;
    }
};

}  // namespace

namespace {

// One hit of a ray on a shape: the fraction along the segment and the world normal.
struct RawHit {
    const btCollisionObject* object = nullptr;
    int child = -1;  // index in the object's compound, -1 for a plain shape
    btScalar fraction = 1;
    btVector3 normal{0, 1, 0};
};

// Exact ray tests for the shapes content uses most (boxes, spheres: ground, roads,
// walls); Bullet's convex cast for the rest. A ray that starts inside a shape does not hit it.
bool RayShape(const btCollisionShape* shape, const btTransform& wt, const btVector3& from, const btVector3& to,
              const btCollisionObject* object, btScalar& fraction, btVector3& normal) {
    const btVector3 a = wt.invXform(from), b = wt.invXform(to);
    const btVector3 d = b - a;
    if (auto* box = dynamic_cast<const btBoxShape*>(shape)) {
        const btVector3 h = box->getHalfExtentsWithMargin();
        btScalar t0 = 0, t1 = 1;
        int axis = -1;
        btScalar sign = 0;
        for (int i = 0; i < 3; ++i) {
            if (std::fabs(d[i]) < 1e-12f) {
                if (a[i] < -h[i] || a[i] > h[i]) return false;
                continue;
            }
            btScalar n = (-h[i] - a[i]) / d[i], f = (h[i] - a[i]) / d[i];
            btScalar s = -1;
            if (n > f) std::swap(n, f), s = 1;
            if (n > t0) t0 = n, axis = i, sign = s;
            t1 = std::min(t1, f);
            if (t0 > t1) return false;
        }
        if (axis < 0) return false;  // starts inside
        btVector3 ln(0, 0, 0);
        ln[axis] = sign;
        fraction = t0;
        normal = wt.getBasis() * ln;
        return true;
    }
    if (auto* sphere = dynamic_cast<const btSphereShape*>(shape)) {
        const btScalar r = sphere->getRadius();
        const btScalar A = d.dot(d), B = 2 * a.dot(d), C = a.dot(a) - r * r;
        if (C <= 0 || A <= 0) return false;
        const btScalar disc = B * B - 4 * A * C;
        if (disc < 0) return false;
        const btScalar t = (-B - std::sqrt(disc)) / (2 * A);
        if (t < 0 || t > 1) return false;
        fraction = t;
        normal = wt.getBasis() * (a + d * t).normalized();
        return true;
    }
    btCollisionWorld::ClosestRayResultCallback cb(from, to);
    cb.m_flags = btTriangleRaycastCallback::kF_UseGjkConvexCastRaytest;
    btTransform ft = btTransform::getIdentity(), tt = btTransform::getIdentity();
    ft.setOrigin(from);
    tt.setOrigin(to);
    btCollisionWorld::rayTestSingle(ft, tt, const_cast<btCollisionObject*>(object), shape, wt, cb);
    if (!cb.hasHit()) return false;
    fraction = cb.m_closestHitFraction;
    normal = cb.m_hitNormalWorld.normalized();
    return true;
}

// Every hit of the segment on the objects the broadphase finds along it and `accept` lets
// through; `onHit` sees each (child) shape's hit.
template <class Accept, class OnHit>
void CastRay(btBroadphaseInterface* bp, const btVector3& from, const btVector3& to, Accept&& accept, OnHit&& onHit) {
    struct Cb : btBroadphaseRayCallback {
        std::vector<const btCollisionObject*> found;
        bool process(const btBroadphaseProxy* proxy) override {
            found.push_back(static_cast<const btCollisionObject*>(proxy->m_clientObject));
            return true;
        }
    } cb;
    btVector3 dir = to - from;
    const btScalar len = dir.length();
    if (len <= 0) return;
    dir /= len;
    for (int i = 0; i < 3; ++i) {
        cb.m_rayDirectionInverse[i] = dir[i] == 0 ? BT_LARGE_FLOAT : 1 / dir[i];
        cb.m_signs[i] = cb.m_rayDirectionInverse[i] < 0;
    }
    cb.m_lambda_max = len;
    bp->rayTest(from, to, cb);
    for (const btCollisionObject* o : cb.found) {
        if (!accept(o)) continue;
        const btCollisionShape* shape = o->getCollisionShape();
        if (auto* comp = dynamic_cast<const btCompoundShape*>(shape)) {
            for (int i = 0; i < comp->getNumChildShapes(); ++i) {
                RawHit h;
                if (RayShape(comp->getChildShape(i), o->getWorldTransform() * comp->getChildTransform(i), from, to, o,
                             h.fraction, h.normal)) {
                    h.object = o;
                    h.child = i;
                    onHit(h);
                }
            }
        } else {
            RawHit h;
            if (RayShape(shape, o->getWorldTransform(), from, to, o, h.fraction, h.normal)) {
                h.object = o;
                onHit(h);
            }
        }
    }
}

}  // namespace

// Wheel rays: the nearest solid surface below a wheel, never the own body nor a trigger.
class VehicleRaycaster : public btVehicleRaycaster {
public:
    VehicleRaycaster(btCollisionWorld* w, const btCollisionObject* self) : world_(w), self_(self) {}
    void* castRay(const btVector3& from, const btVector3& to, btVehicleRaycasterResult& result) override {
        RawHit best;
        best.fraction = 2;
        CastRay(
            world_->getBroadphase(), from, to,
            [&](const btCollisionObject* o) {
                if (o == self_ || !o->hasContactResponse()) return false;
                return o->getBroadphaseHandle() && o->getBroadphaseHandle()->m_collisionFilterMask != 0;
            },
            [&](const RawHit& h) {
                if (h.fraction < best.fraction) best = h;
            });
        const std::size_t i = calls_++;
        if (hits.size() <= i) hits.resize(i + 1);
        hits[i] = nullptr;
        if (!best.object) return nullptr;
        result.m_hitPointInWorld = from.lerp(to, best.fraction);
        result.m_hitNormalInWorld = best.normal;
        result.m_distFraction = best.fraction;
        hits[i] = best.object;
        return const_cast<btCollisionObject*>(best.object);
    }
    void BeginUpdate() { calls_ = 0; }
    std::vector<const btCollisionObject*> hits;  // per wheel, from the latest update

private:
    btCollisionWorld* world_;
    const btCollisionObject* self_;
    std::size_t calls_ = 0;
};


PhysicsWorld& PhysicsWorld::Get() {
    static PhysicsWorld* w = [] {
        static PhysicsWorld instance;
        return &instance;
    }();
    return *w;
}

PhysicsWorld::PhysicsWorld() { World::Get().AddModule(this); }

// At exit: Bullet objects leave their world in order, and components still alive
// forget their records.
PhysicsWorld::~PhysicsWorld() {
    FreeWorld();
    World::Get().RemoveModule(this);
}

void PhysicsWorld::EnsureWorld() {
    if (world_) return;
    config_ = std::make_unique<btDefaultCollisionConfiguration>();
    dispatcher_ = std::make_unique<btCollisionDispatcher>(config_.get());
    broadphase_ = std::make_unique<btDbvtBroadphase>();
    solver_ = std::make_unique<btSequentialImpulseConstraintSolver>();
    world_ = std::make_unique<btDiscreteDynamicsWorld>(dispatcher_.get(), broadphase_.get(), solver_.get(),
                                                        config_.get());
    world_->setGravity(ToBt(Physics::gravity));
    world_->setForceUpdateAllAabbs(false);
    filter_ = std::make_unique<LayerFilter>(this);
    world_->getPairCache()->setOverlapFilterCallback(filter_.get());
    world_->getSolverInfo().m_numIterations = 10;
    structureDirty_ = true;
}

void PhysicsWorld::FreeWorld() {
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
        if (r->inWorld && world_) world_->removeCollisionObject(r->object.get());
        r->inWorld = false;
        r->object.reset();
        if (r->collider) r->collider->rec_ = nullptr;
    }
    for (auto& [id, b] : bodies_) {
        b->body.reset();
        b->compound.reset();
        if (b->rb) b->rb->rec_ = nullptr;
    }
    joints_.clear();
    colliders_.clear();  // frees the shapes
    retired_.clear();
    bodies_.clear();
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

BodyRecord* PhysicsWorld::FindBody(const Rigidbody* rb) const {
    if (!rb) return nullptr;
    auto it = bodies_.find(rb->GetInstanceID());
    return it == bodies_.end() ? nullptr : it->second.get();
}

ColliderRecord* PhysicsWorld::FindCollider(const Collider* c) const {
    if (!c) return nullptr;
    auto it = colliders_.find(c->GetInstanceID());
    return it == colliders_.end() ? nullptr : it->second.get();
}

void PhysicsWorld::AddBody(Rigidbody* rb) {
    if (FindBody(rb)) return;
    EnsureWorld();
    auto rec = std::make_unique<BodyRecord>();
    rec->rb = rb;
    rec->depth = Depth(rb->transform());
    rb->rec_ = rec.get();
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
    rb->rec_ = nullptr;
    bodies_.erase(rb->GetInstanceID());
    structureDirty_ = true;
}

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
    c->rec_ = rec.get();
    colliders_[c->GetInstanceID()] = std::move(rec);
    structureDirty_ = true;
}

void PhysicsWorld::RemoveCollider(Collider* c) {
    ColliderRecord* r = FindCollider(c);
    if (!r) return;
    EndPairsOf(c);
    r = FindCollider(c);  // a trigger callback may have removed it already
    if (!r) return;
    UnplaceCollider(*r);
    if (r->shape) retired_.push_back(std::move(r->shape));
    if (r->innerShape) retired_.push_back(std::move(r->innerShape));
    c->rec_ = nullptr;
    colliders_.erase(c->GetInstanceID());
    structureDirty_ = true;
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
    const Vector3 pos = t->position() + rot * (LocalCenter(r.collider) * t->lossyScale());
    return btTransform(ToBt(rot), ToBt(pos));
}

btTransform PhysicsWorld::ObjectToBody(const BodyRecord& b) const {
    const Transform* t = b.rb->transform();
    const Quaternion rot = t->rotation();
    return btTransform(ToBt(rot), ToBt(t->position() + rot * b.com));
}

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
        const float k = std::max({s.x, s.y, s.z});
        r.shape = std::make_unique<btSphereShape>(std::max(std::fabs(sp->radius()) * k, kMinExtent));
    } else if (auto* cap = dynamic_cast<const CapsuleCollider*>(c)) {
        const int d = std::clamp(cap->direction(), 0, 2);
        const float across = d == 0 ? std::max(s.y, s.z) : d == 1 ? std::max(s.x, s.z) : std::max(s.x, s.y);
        const float radius = std::max(std::fabs(cap->radius()) * across, kMinExtent);
        const float len = std::fabs(cap->height()) * s[d];
        const float cyl = std::max(len - 2.0f * radius, 0.0f);
        if (d == 0) r.shape = std::make_unique<btCapsuleShapeX>(radius, cyl);
        else if (d == 1) r.shape = std::make_unique<btCapsuleShape>(radius, cyl);
        else r.shape = std::make_unique<btCapsuleShapeZ>(radius, cyl);
    } else if (auto* m = dynamic_cast<const MeshCollider*>(c)) {
        if (m->isHull()) {
            if (m->points().size() < 4) return false;
            auto hull = std::make_unique<btConvexHullShape>();
            for (const Vector3& p : m->points()) {
                if (!math::IsFinite(p)) continue;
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
    r.shape->setUserPointer(&r);
    return true;
}

void PhysicsWorld::PlaceCollider(ColliderRecord& r) {
    r.kind = ColliderRecord::Kind::None;
    r.body = nullptr;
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
    if (c->isTrigger()) {
        r.kind = ColliderRecord::Kind::Trigger;
        r.body = b;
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
        r.object->setFriction(0.8f);
        world_->addCollisionObject(r.object.get(), btBroadphaseProxy::StaticFilter,
                                   btBroadphaseProxy::AllFilter ^ btBroadphaseProxy::StaticFilter);
        r.inWorld = true;
    }
}

void PhysicsWorld::UnplaceCollider(ColliderRecord& r) {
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
}

void PhysicsWorld::RemoveBodyFromWorld(BodyRecord& b) {
    if (!b.inWorld || !b.body) return;
    if (world_) world_->removeRigidBody(b.body.get());
    b.inWorld = false;
}

void PhysicsWorld::RebuildBody(BodyRecord& b) {
    Rigidbody* rb = b.rb;
    btVector3 v = ToBt(rb->velocity_), w = ToBt(rb->angularVelocity_);
    if (b.body) {
        v = b.body->getLinearVelocity();
        w = b.body->getAngularVelocity();
    }
    DirtyJointsOf(&b);
    RemoveVehicle(b);
    RemoveBodyFromWorld(b);

    std::sort(b.children.begin(), b.children.end(), [](const ColliderRecord* x, const ColliderRecord* y) {
        return x->collider->GetInstanceID() < y->collider->GetInstanceID();
    });
    // Child poses in the object's frame, then the centre of mass.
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
        const float vol = std::max(e.x() * e.y() * e.z(), 1e-6f);
        centroid += p * vol;
        volume += vol;
        r->version = r->collider->transform()->poseVersion();
    }
    b.com = rb->comSet_ ? rb->com_ * t->lossyScale() : (volume > 0 ? centroid / volume : Vector3(0));

    auto compound = std::make_unique<btCompoundShape>(true, static_cast<int>(b.children.size()));
    for (std::size_t i = 0; i < b.children.size(); ++i) {
        btTransform local = rel[i];
        local.setOrigin(local.getOrigin() - ToBt(b.com));
        b.children[i]->localInBody = local;
        compound->addChildShape(local, b.children[i]->shape.get());
    }
    const float mass = rb->isKinematic_ ? 0.0f : std::max(rb->mass_, 1e-4f);
    btVector3 inertia(0, 0, 0);
    if (mass > 0) {
        if (b.children.empty()) inertia = btVector3(1, 1, 1) * (0.4f * mass * 0.25f);
        else compound->calculateLocalInertia(mass, inertia);
    }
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
    if (rb->detectionMode_ != CollisionDetectionMode::Discrete && !b.children.empty()) {
        btVector3 lo, hi;
        b.compound->getAabb(btTransform::getIdentity(), lo, hi);
        const float r = 0.5f * std::min({hi.x() - lo.x(), hi.y() - lo.y(), hi.z() - lo.z()});
        body->setCcdMotionThreshold(r);
        body->setCcdSweptSphereRadius(r * 0.8f);
    } else {
        body->setCcdMotionThreshold(0);
    }
    body->setFriction(0.6f);
    body->setRestitution(0.0f);
    body->setSleepingThresholds(0.05f, 0.05f);
    AddBodyToWorld(b);
    if (rb->isKinematic_) {
        body->setLinearVelocity(btVector3(0, 0, 0));
        body->setAngularVelocity(btVector3(0, 0, 0));
    } else {
        body->setLinearVelocity(v * body->getLinearFactor());
        body->setAngularVelocity(w * body->getAngularFactor());
    }
    world_->updateSingleAabb(body);
    b.version = t->poseVersion();
    b.dirtyShape = false;
    b.dirtyWheels = true;
}

void PhysicsWorld::RemoveVehicle(BodyRecord& b) {
    b.vehicle.reset();
    b.raycaster.reset();
}

void PhysicsWorld::RebuildVehicle(BodyRecord& b) {
    RemoveVehicle(b);
    b.dirtyWheels = false;
    if (!b.body || b.wheels.empty()) return;
    std::sort(b.wheels.begin(), b.wheels.end(), [](const ColliderRecord* x, const ColliderRecord* y) {
        return x->collider->GetInstanceID() < y->collider->GetInstanceID();
    });
    b.raycaster = std::make_unique<VehicleRaycaster>(world_.get(), b.body.get());
    b.vehicle = std::make_unique<btRaycastVehicle>(b.tuning, b.body.get(), b.raycaster.get());
    b.vehicle->setCoordinateSystem(0, 1, 2);
    const Transform* t = b.rb->transform();
    const Quaternion inv = math::Inverse(t->rotation());
    for (std::size_t i = 0; i < b.wheels.size(); ++i) {
        auto* w = static_cast<WheelCollider*>(b.wheels[i]->collider);
        const Vector3 cw = w->transform()->TransformPoint(w->center);
        const Vector3 local = inv * (cw - t->position()) - b.com;
        b.vehicle->addWheel(ToBt(local), btVector3(0, -1, 0), btVector3(-1, 0, 0),
                            std::max(w->suspensionDistance, 0.01f), std::max(w->radius, 0.01f), b.tuning,
                            w->steerAngle != 0);
        b.wheels[i]->wheelIndex = static_cast<int>(i);
        b.wheels[i]->version = w->transform()->poseVersion();
    }
    // Not a world action: the step runs the wheels before the solver (see OnPhysicsStep).
}

void PhysicsWorld::UpdateWheelInputs(BodyRecord& b, float dt) {
    if (!b.vehicle) return;
    const float mass = std::max(b.rb->mass_, 1.0f);
    for (ColliderRecord* r : b.wheels) {
        auto* w = static_cast<WheelCollider*>(r->collider);
        btWheelInfo& wi = b.vehicle->getWheelInfo(r->wheelIndex);
        const float radius = std::max(std::isfinite(w->radius) ? w->radius : 0.5f, 0.01f);
        const float rest = std::max(std::isfinite(w->suspensionDistance) ? w->suspensionDistance : 0.3f, 0.01f);
        wi.m_wheelsRadius = radius;
        wi.m_suspensionRestLength1 = rest;
        wi.m_maxSuspensionTravelCm = rest * 100.0f;
        // Bullet scales the suspension figures by the chassis mass.
        wi.m_suspensionStiffness = std::max(w->suspensionSpring.spring, 0.0f) / mass;
        wi.m_wheelsDampingCompression = std::max(w->suspensionSpring.damper, 0.0f) / mass;
        wi.m_wheelsDampingRelaxation = wi.m_wheelsDampingCompression;
        wi.m_maxSuspensionForce = mass * 9.81f * 8.0f;
        wi.m_frictionSlip = std::max(w->sidewaysFriction.stiffness * w->sidewaysFriction.extremumValue, 0.0f);
        wi.m_rollInfluence = std::clamp(1.0f - w->forceAppPointDistance, 0.0f, 1.0f);
        const float motor = std::isfinite(w->motorTorque) ? w->motorTorque : 0.0f;
        const float brake = std::isfinite(w->brakeTorque) ? std::max(w->brakeTorque, 0.0f) : 0.0f;
        const float steer = std::isfinite(w->steerAngle) ? w->steerAngle : 0.0f;
        wi.m_engineForce = motor / radius;
        wi.m_brake = brake / radius * dt;
        wi.m_steering = steer * math::Deg2Rad;
        if (motor != 0) b.body->activate(true);
    }
}

void PhysicsWorld::ReadWheels(BodyRecord& b) {
    if (!b.vehicle) return;
    const btTransform& ct = b.body->getCenterOfMassTransform();
    const Quaternion chassis = FromBt(ct.getRotation());
    const float dt = Time::fixedDeltaTime;
    for (ColliderRecord* r : b.wheels) {
        auto* w = static_cast<WheelCollider*>(r->collider);
        const int i = r->wheelIndex;
        const btWheelInfo& wi = b.vehicle->getWheelInfo(i);
        w->grounded_ = wi.m_raycastInfo.m_isInContact;  // read before the pose update, which clears it
        w->compression_ = wi.m_raycastInfo.m_suspensionLength;
        const Quaternion steer = math::AngleAxis(w->steerAngle, math::up());
        const Vector3 fwd = chassis * steer * math::forward();
        if (w->grounded_) {
            const btVector3 rel = wi.m_raycastInfo.m_contactPointWS - ct.getOrigin();
            const Vector3 v = FromBt(b.body->getVelocityInLocalPoint(rel));
            w->rpm_ = glm::dot(v, fwd) / (2.0f * 3.14159265f * wi.m_wheelsRadius) * 60.0f;
            w->hit_.point = FromBt(wi.m_raycastInfo.m_contactPointWS);
            w->hit_.normal = FromBt(wi.m_raycastInfo.m_contactNormalWS);
            w->hit_.force = wi.m_wheelsSuspensionForce;
            const btCollisionObject* o =
                static_cast<std::size_t>(i) < b.raycaster->hits.size() ? b.raycaster->hits[i] : nullptr;
            w->hit_.collider = o && o->getUserIndex() == kColliderTag
                                   ? static_cast<ColliderRecord*>(o->getUserPointer())->collider
                                   : nullptr;
            if (o && o->getUserIndex() == kBodyTag) {
                auto* ob = static_cast<BodyRecord*>(o->getUserPointer());
                w->hit_.collider = ob->children.empty() ? nullptr : ob->children.front()->collider;
            }
        } else {
            w->rpm_ *= 0.98f;
            w->hit_ = WheelHit{};
        }
        const bool contact = wi.m_raycastInfo.m_isInContact;
        b.vehicle->updateWheelTransform(i, false);
        b.vehicle->getWheelInfo(i).m_raycastInfo.m_isInContact = contact;
        w->spinDegrees_ = math::Repeat(w->spinDegrees_ + w->rpm_ / 60.0f * 360.0f * dt, 360.0f);
        w->posePos_ = FromBt(wi.m_worldTransform.getOrigin());
        w->poseRot_ = chassis * steer * math::AngleAxis(w->spinDegrees_, math::right());
        w->hasPose_ = true;
    }
}

// ------------------------------------------------------------------ joints

void PhysicsWorld::FreeConstraint(JointRecord& j) {
    if (j.constraint && world_) world_->removeConstraint(j.constraint.get());
    j.constraint.reset();
    j.own = j.connected = nullptr;
}

void PhysicsWorld::DirtyJointsOf(BodyRecord* b) {
    for (auto& [id, j] : joints_) {
        if (j->own != b && j->connected != b) continue;
        FreeConstraint(*j);
        j->dirty = true;
        structureDirty_ = true;
    }
}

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
    if (!j.framesKnown) {
        Vector3 x = math::Normalized(J->axis_);
        if (glm::length(x) < 0.5f) x = math::right();
        Vector3 s = math::up();
        if (auto* cj = dynamic_cast<CharacterJoint*>(J)) s = cj->swingAxis();
        Vector3 z = s - x * glm::dot(s, x);
        if (glm::length(z) < 1e-4f) z = std::fabs(x.y) < 0.9f ? glm::cross(x, math::up()) : glm::cross(x, math::forward());
        z = glm::normalize(z);
        const Vector3 y = glm::cross(z, x);
        j.ownBasis = glm::normalize(glm::quat_cast(glm::mat3(x, y, z)));
        const Vector3 p = ta->TransformPoint(J->anchor_);
        j.ownAnchor = math::Inverse(ra) * (p - ta->position());
        if (other) {
            const Transform* tb = other->rb->transform();
            const Quaternion rbq = tb->rotation();
            Vector3 q = p;
            if (J->autoConnectedAnchor_) J->connectedAnchor_ = tb->InverseTransformPoint(p);
            else q = tb->TransformPoint(J->connectedAnchor_);
            j.otherAnchor = math::Inverse(rbq) * (q - tb->position());
            j.otherBasis = (J->zeroRotation_ ? *J->zeroRotation_ : math::Inverse(rbq) * ra) * j.ownBasis;
        } else {
            if (J->autoConnectedAnchor_) J->connectedAnchor_ = p;
            j.otherAnchor = J->connectedAnchor_;
            j.otherBasis = (J->zeroRotation_ ? *J->zeroRotation_ : ra) * j.ownBasis;
        }
        j.framesKnown = true;
    }
    const btTransform frameOwn(ToBt(j.ownBasis), ToBt(j.ownAnchor - own->com));
    const btTransform frameOther(ToBt(j.otherBasis), ToBt(other ? j.otherAnchor - other->com : j.otherAnchor));

    std::unique_ptr<btGeneric6DofSpring2Constraint> c;
    if (other) {
        c = std::make_unique<btGeneric6DofSpring2Constraint>(*other->body, *own->body, frameOther, frameOwn, RO_XYZ);
    } else {
        c = std::make_unique<btGeneric6DofSpring2Constraint>(*own->body, frameOwn, RO_XYZ);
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
        const float s2 = std::clamp(std::fabs(cj->swing2Limit().limit), 0.0f, 85.0f);
        // Bullet measures the angles the other way round: the twist range is mirrored.
        c->setAngularLowerLimit(btVector3(-hi, -s2, -s1) * math::Deg2Rad);
        c->setAngularUpperLimit(btVector3(-lo, s2, s1) * math::Deg2Rad);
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
    own->body->activate(true);
    if (other) other->body->activate(true);
    j.constraint = std::move(c);
    j.own = own;
    j.connected = other;
}

// ------------------------------------------------------------------ poses

void PhysicsWorld::PullPoses() {
    for (auto& [id, bp] : bodies_) {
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
        }
        if (rb->hasMove_) {
            const btTransform target(ToBt(rb->moveRot_), ToBt(rb->movePos_ + rb->moveRot_ * b.com));
            if (rb->isKinematic_) {
                b.body->setWorldTransform(target);  // the solver sees the motion as velocity
            } else {
                b.body->setWorldTransform(target);
                b.body->setInterpolationWorldTransform(target);
            }
            b.body->activate(true);
            if (b.inWorld) world_->updateSingleAabb(b.body.get());
        }
    }
    for (auto& [id, rp] : colliders_) {
        ColliderRecord& r = *rp;
        const std::uint64_t v = r.collider->transform()->poseVersion();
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
            world_->updateSingleAabb(r.object.get());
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
    std::vector<BodyRecord*> order;
    for (auto& [id, b] : bodies_)
        if (b->body && b->inWorld) order.push_back(b.get());
    std::stable_sort(order.begin(), order.end(), [](const BodyRecord* x, const BodyRecord* y) { return x->depth < y->depth; });
    for (BodyRecord* b : order) {
        Rigidbody* rb = b->rb;
        const bool moved = rb->hasMove_;
        if (rb->isKinematic_ && !moved) continue;
        const btTransform& wt = b->body->getWorldTransform();
        const Quaternion rot = glm::normalize(FromBt(wt.getRotation()));
        const Vector3 pos = FromBt(wt.getOrigin()) - rot * b->com;
        if (!math::IsFinite(pos) || !math::IsFinite(rot)) continue;
        rb->transform()->SetPositionAndRotation(pos, rot);
        rb->hasMove_ = false;
    }
    for (BodyRecord* b : order) b->version = b->rb->transform()->poseVersion();
    for (auto& [id, r] : colliders_)
        if (r->body) r->version = r->collider->transform()->poseVersion();
}

void PhysicsWorld::UpdateQueryObjects() {
    for (auto& [id, rp] : colliders_) {
        ColliderRecord& r = *rp;
        if (!r.object) continue;
        if (r.kind == ColliderRecord::Kind::Child && r.body && r.body->body) {
            r.object->setWorldTransform(r.body->body->getWorldTransform() * r.localInBody);
        } else if (r.kind == ColliderRecord::Kind::Trigger && r.body) {
            r.object->setWorldTransform(ColliderWorld(r));
            world_->updateSingleAabb(r.object.get());
        }
    }
}

void PhysicsWorld::Sync() {
    if (bodies_.empty() && colliders_.empty() && joints_.empty()) return;
    EnsureWorld();
    PullPoses();
    if (structureDirty_) {
        structureDirty_ = false;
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
}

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
    for (auto& [id, b] : bodies_) UpdateWheelInputs(*b, sub);
    for (int i = 0; i < n; ++i) {
        for (auto& [id, b] : bodies_) {
            Rigidbody* rb = b->rb;
            if (!b->body || rb->isKinematic_) continue;
            if (rb->force_ != Vector3(0)) b->body->applyCentralForce(ToBt(rb->force_));
            if (rb->torque_ != Vector3(0)) b->body->applyTorque(ToBt(rb->torque_));
        }
        // Wheels first: their impulses join this step's velocities before gravity and
        // contacts are solved, so a body at rest on its wheels reads a velocity of zero.
        for (auto& [id, b] : bodies_)
            if (b->vehicle && b->inWorld && !b->rb->isKinematic_) {
                b->raycaster->BeginUpdate();
                b->vehicle->updateVehicle(sub);
            }
        world_->stepSimulation(sub, 0);
        for (auto& [id, b] : bodies_) {
            if (!b->body) continue;
            const float maxW = std::max(b->rb->maxAngularVelocity_, 0.0f);
            const btVector3 w = b->body->getAngularVelocity();
            if (w.length2() > maxW * maxW && w.length2() > 0) b->body->setAngularVelocity(w * (maxW / w.length()));
        }
    }
    for (auto& [id, b] : bodies_) {
        b->rb->force_ = Vector3(0);
        b->rb->torque_ = Vector3(0);
    }
    world_->updateAabbs();
    PushPoses();
    for (auto& [id, b] : bodies_) ReadWheels(*b);
    UpdateQueryObjects();
    inStep_ = false;
}

// ------------------------------------------------------------------ triggers

void PhysicsWorld::Deliver(Collider* self, Collider* other, int kind) {
    std::vector<Ref<Behaviour>> targets;
    auto collect = [&](GameObject* go) {
        if (!go || !go->activeInHierarchy() || go->markedForDestroy()) return;
        for (auto& c : go->components()) {
            auto* b = dynamic_cast<Behaviour*>(c.get());
            if (!b || dynamic_cast<Collider*>(b) || b->markedForDestroy()) continue;
            targets.emplace_back(b);
        }
    };
    collect(self->gameObject());
    if (ColliderRecord* r = FindCollider(self); r && r->body && r->body->rb->gameObject() != self->gameObject())
        collect(r->body->rb->gameObject());
    else if (!r) {
        if (Rigidbody* rb = self->GetComponentInParent<Rigidbody>(); rb && rb->gameObject() != self->gameObject())
            collect(rb->gameObject());
    }
    static const char* names[] = {"OnTriggerEnter", "OnTriggerStay", "OnTriggerExit"};
    for (auto& t : targets) {
        Behaviour* b = t.get();
        if (!b || IsNone(other)) continue;
        try {
            if (kind == 0) b->OnTriggerEnter(*other);
            else if (kind == 1) b->OnTriggerStay(*other);
            else b->OnTriggerExit(*other);
        } catch (const std::exception& e) {
            Debug::Write(LogType::Exception,
                         std::string(names[kind]) + " of " + typeid(*b).name() + " on '" + b->gameObject()->name() +
                             "': " + e.what(),
                         b);
        } catch (...) {
            Debug::Write(LogType::Exception,
                         std::string(names[kind]) + " on '" + b->gameObject()->name() + "': unknown error", b);
        }
    }
}

void PhysicsWorld::EndPairsOf(const Collider* c) {
    const std::int64_t id = c->GetInstanceID();
    std::vector<Pair> ended;
    for (auto it = pairs_.begin(); it != pairs_.end();) {
        if (it->first.first == id || it->first.second == id) {
            ended.push_back(it->second);
            it = pairs_.erase(it);
        } else {
            ++it;
        }
    }
    for (auto& p : ended) {
        Collider* a = p.a.get();
        Collider* b = p.b.get();
        if (!a || !b) continue;
        Deliver(a, b, 2);
        if (p.a.get() && p.b.get()) Deliver(b, a, 2);
    }
}

void PhysicsWorld::OnAfterPhysicsStep() {
    if (!world_) return;
    std::map<std::pair<std::int64_t, std::int64_t>, Pair> now;
    auto consider = [&](ColliderRecord& t, ColliderRecord& o) {
        if (&t == &o || !o.object) return;
        if (t.body && t.body == o.body) return;  // a body's own colliders
        if (!t.body && !o.body) return;         // scenery with scenery
        if (o.body && !o.body->rb->detectCollisions_) return;
        if (t.body && !t.body->rb->detectCollisions_) return;
        if (IgnoresLayers(t.collider->gameObject()->layer(), o.collider->gameObject()->layer())) return;
        std::int64_t a = t.collider->GetInstanceID(), b = o.collider->GetInstanceID();
        const auto key = a < b ? std::make_pair(a, b) : std::make_pair(b, a);
        if (now.count(key)) return;
        OverlapTest test;
        world_->contactPairTest(t.object.get(), o.object.get(), test);
        if (!test.hit) return;
        Pair p;
        p.a = a < b ? t.collider : o.collider;
        p.b = a < b ? o.collider : t.collider;
        now.emplace(key, std::move(p));
    };
    for (auto& [id, tp] : colliders_) {
        ColliderRecord& t = *tp;
        if (t.kind != ColliderRecord::Kind::Trigger || !t.object) continue;
        btVector3 lo, hi;
        t.shape->getAabb(t.object->getWorldTransform(), lo, hi);
        AabbCollect found;
        broadphase_->aabbTest(lo, hi, found);
        // Candidates in a repeatable order.
        std::vector<ColliderRecord*> cands;
        for (btCollisionObject* o : found.found) {
            if (o->getUserIndex() == kBodyTag) {
                auto* b = static_cast<BodyRecord*>(o->getUserPointer());
                for (ColliderRecord* c : b->children) cands.push_back(c);
            } else if (o->getUserIndex() == kColliderTag) {
                cands.push_back(static_cast<ColliderRecord*>(o->getUserPointer()));
            }
        }
        std::sort(cands.begin(), cands.end(), [](const ColliderRecord* x, const ColliderRecord* y) {
            return x->collider->GetInstanceID() < y->collider->GetInstanceID();
        });
        for (ColliderRecord* c : cands) consider(t, *c);
    }

    struct TriggerEvent {
        std::pair<std::int64_t, std::int64_t> key;
        Pair pair;
        int kind;
    };
    std::vector<TriggerEvent> events;
    for (auto& [key, p] : pairs_)
        if (!now.count(key)) events.push_back({key, p, 2});
    for (auto& [key, p] : now) events.push_back({key, p, pairs_.count(key) ? 1 : 0});
    std::sort(events.begin(), events.end(), [](const TriggerEvent& x, const TriggerEvent& y) {
        if (x.kind == 2 && y.kind != 2) return true;  // exits first, then enters and stays, by pair
        if (y.kind == 2 && x.kind != 2) return false;
        return x.key < y.key;
    });
    pairs_ = std::move(now);
    for (auto& e : events) {
        Collider* a = e.pair.a.get();
        Collider* b = e.pair.b.get();
        if (!a || !b) continue;
        if (e.kind != 2 && !pairs_.count(e.key)) continue;  // ended by an earlier callback
        Deliver(a, b, e.kind);
        if (e.pair.a.get() && e.pair.b.get() && (e.kind == 2 || pairs_.count(e.key))) Deliver(b, a, e.kind);
    }
}

// ------------------------------------------------------------------ queries

std::vector<RaycastHit> PhysicsWorld::Ray(const Vector3& origin, const Vector3& dir, float maxDistance, int mask,
                                          QueryTriggerInteraction q, bool all) {
    std::vector<RaycastHit> hits;
    if (!math::IsFinite(origin) || !math::IsFinite(dir)) return hits;
    const float len = glm::length(dir);
    if (len < 1e-8f || !(maxDistance > 0)) return hits;
    if (!world_) return hits;
    Sync();
    const float dist = std::isfinite(maxDistance) ? maxDistance : 100000.0f;
    const Vector3 d = dir / len;
    const btVector3 from = ToBt(origin), to = ToBt(origin + d * dist);
    const bool triggers =
        q == QueryTriggerInteraction::Collide || (q == QueryTriggerInteraction::UseGlobal && Physics::queriesHitTriggers);

    CastRay(
        broadphase_.get(), from, to,
        [&](const btCollisionObject* o) {
            if (o->getUserIndex() == kBodyTag) return static_cast<const BodyRecord*>(o->getUserPointer())->rb->detectCollisions();
            if (o->getUserIndex() != kColliderTag) return false;
            auto* r = static_cast<const ColliderRecord*>(o->getUserPointer());
            if (r->kind == ColliderRecord::Kind::Trigger && !triggers) return false;
            return (mask & (1 << (r->collider->gameObject()->layer() & 31))) != 0;
        },
        [&](const RawHit& raw) {
            const ColliderRecord* r = nullptr;
            if (raw.object->getUserIndex() == kBodyTag) {
                auto* b = static_cast<const BodyRecord*>(raw.object->getUserPointer());
                if (raw.child < 0 || raw.child >= b->compound->getNumChildShapes()) return;
                r = static_cast<const ColliderRecord*>(b->compound->getChildShape(raw.child)->getUserPointer());
                if (!r || (mask & (1 << (r->collider->gameObject()->layer() & 31))) == 0) return;
            } else {
                r = static_cast<const ColliderRecord*>(raw.object->getUserPointer());
            }
            RaycastHit h;
            h.distance = raw.fraction * dist;
            h.point = FromBt(from.lerp(to, raw.fraction));
            h.normal = math::Normalized(FromBt(raw.normal));
            h.collider = r->collider;
            h.rigidbody = r->body ? r->body->rb : nullptr;
            hits.push_back(h);
        });
    std::stable_sort(hits.begin(), hits.end(), [](const RaycastHit& a, const RaycastHit& b) {
        if (a.distance != b.distance) return a.distance < b.distance;
        return a.collider->GetInstanceID() < b.collider->GetInstanceID();
    });
    // One hit per collider, the nearest.
    std::vector<RaycastHit> unique;
    std::set<const Collider*> seen;
    for (auto& h : hits)
        if (seen.insert(h.collider).second) unique.push_back(h);
    if (!all && unique.size() > 1) unique.resize(1);
    return unique;
}

Bounds PhysicsWorld::ColliderBounds(const Collider* c) {
    Bounds out;
    out.center = c->transform()->position();
    if (world_) Sync();
    ColliderRecord* r = FindCollider(c);
    if (!r || !r->shape) return out;
    btTransform wt = r->object ? r->object->getWorldTransform() : ColliderWorld(*r);
    btVector3 lo, hi;
    r->shape->getAabb(wt, lo, hi);
    out.center = FromBt((lo + hi) * 0.5f);
    out.extents = FromBt((hi - lo) * 0.5f);
    return out;
}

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
    if (a < 0 || a > 31 || b < 0 || b > 31) return false;
    return (ignoreLayers_[a] >> b) & 1u;
}

}  // namespace engine::physics_detail
