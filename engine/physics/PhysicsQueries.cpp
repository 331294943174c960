// Queries: rays against the world's shapes and the bounds of a collider.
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

// Exact ray tests for the shapes content uses most (boxes, spheres: ground, roads,
// walls); Bullet's convex cast for the rest. A ray that starts inside a shape does not hit it.
bool RayShape(const btCollisionShape* shape, const btTransform& wt, const btVector3& from, const btVector3& to,
              const btCollisionObject* object, btScalar& fraction, btVector3& normal) {
    // Both ends go into the shape's own frame, where a box lies along the axes and a sphere sits
    // at the origin. A fraction along the segment means the same in either frame, so only the
    // normal has to be turned back.
    const btVector3 a = wt.invXform(from), b = wt.invXform(to);
    const btVector3 d = b - a;
    // Shapes are told apart by Bullet's shape type (no class derives from these).
    if (shape->getShapeType() == BOX_SHAPE_PROXYTYPE) {
        const auto* box = static_cast<const btBoxShape*>(shape);
        const btVector3 h = box->getHalfExtentsWithMargin();
        // t0 and t1 bound the part of the segment that lies between all the face pairs tested so
        // far; it starts as the whole segment, so a box past its end fails too. With half extents
        // of 1, from (-3,0,0) to (1,0,0): x gives n = 0.5 and f = 1, y and z are skipped, and the
        // hit is at 0.5 with normal (-1,0,0).
        btScalar t0 = 0, t1 = 1;
        int axis = -1;
        btScalar sign = 0;
        for (int i = 0; i < 3; ++i) {
            // Nearly parallel to these two faces: the division below would blow up, so the ray
            // either misses outright or this axis sets no limit.
            if (std::fabs(d[i]) < 1e-12f) {
                if (a[i] < -h[i] || a[i] > h[i]) return false;
                continue;
            }
            btScalar n = (-h[i] - a[i]) / d[i], f = (h[i] - a[i]) / d[i];
            btScalar s = -1;
            // Going towards the negative side, the ray meets the upper face first, so the two swap
            // and the normal turns positive.
            if (n > f) std::swap(n, f), s = 1;
            if (n > t0) t0 = n, axis = i, sign = s;
            t1 = std::min(t1, f);
            if (t0 > t1) return false;
        }
        // A start exactly on a face, heading in, ends here as well: its n is 0, which is not above
        // t0.
        if (axis < 0) return false;  // starts inside
        btVector3 ln(0, 0, 0);
        ln[axis] = sign;
        fraction = t0;
        normal = wt.getBasis() * ln;
        return true;
    }
    if (shape->getShapeType() == SPHERE_SHAPE_PROXYTYPE) {
        const auto* sphere = static_cast<const btSphereShape*>(shape);
        const btScalar r = sphere->getRadius();
        const btScalar A = d.dot(d), B = 2 * a.dot(d), C = a.dot(a) - r * r;
        // C is zero or less when the start is in or on the sphere; A is zero for a segment without
        // length, which would divide by zero below.
        if (C <= 0 || A <= 0) return false;
        const btScalar disc = B * B - 4 * A * C;
        if (disc < 0) return false;
        // The smaller root is where the ray enters. With r = 1, from (-3,0,0) to (1,0,0): A = 16,
        // B = -24, C = 8, disc = 64, so t = (24 - 8) / 32 = 0.5.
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

std::vector<RaycastHit> PhysicsWorld::Ray(const Vector3& origin, const Vector3& dir, float maxDistance, int mask,
                                          QueryTriggerInteraction q, bool all) {
    std::vector<RaycastHit> hits;
    if (!math::IsFinite(origin) || !math::IsFinite(dir)) return hits;
    const float len = glm::length(dir);
    // Written as a negation so that a NaN distance is turned away too.
    if (len < 1e-8f || !(maxDistance > 0)) return hits;
    if (!world_) return hits;
    Sync();
    // The cast needs a finite end point, so an endless ray stops at 100000 units.
    const float dist = std::isfinite(maxDistance) ? maxDistance : 100000.0f;
    const Vector3 d = dir / len;
    const btVector3 from = ToBt(origin), to = ToBt(origin + d * dist);
    const bool triggers =
        q == QueryTriggerInteraction::Collide || (q == QueryTriggerInteraction::UseGlobal && Physics::queriesHitTriggers);

    CastRay(
        broadphase_.get(), nullptr, from, to,
        [&](const btCollisionObject* o) {
            // A body's colliders may be on different layers, so the mask is left to the second
            // callback, which knows the child that was hit.
            if (o->getUserIndex() == kBodyTag) return static_cast<const BodyRecord*>(o->getUserPointer())->rb->detectCollisions();
            if (o->getUserIndex() != kColliderTag) return false;
            auto* r = static_cast<const ColliderRecord*>(o->getUserPointer());
            if (r->kind == ColliderRecord::Kind::Trigger && !triggers) return false;
            // The & 31 keeps the shift within the mask's 32 bits; layer 3 tests bit 8.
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
            // The direction was normalized, so the fraction of dist is a world distance: 0.25 of
            // 40 is 10.
            h.distance = raw.fraction * dist;
            h.point = FromBt(from.lerp(to, raw.fraction));
            h.normal = math::Normalized(FromBt(raw.normal));
            h.collider = r->collider;
            h.rigidbody = r->body ? r->body->rb : nullptr;
            hits.push_back(h);
        });
    // Equal distances are settled by instance ID, so the result does not hang on the order in
    // which the cast reports its hits.
    std::stable_sort(hits.begin(), hits.end(), [](const RaycastHit& a, const RaycastHit& b) {
        if (a.distance != b.distance) return a.distance < b.distance;
        return a.collider->GetInstanceID() < b.collider->GetInstanceID();
    });
    // One hit per collider, the nearest.
    std::vector<RaycastHit> unique;
    // The set is only asked about membership; the order by distance comes from the sorted hits,
    // whose first entry for a collider is its nearest.
    std::set<const Collider*> seen;
    for (auto& h : hits)
        if (seen.insert(h.collider).second) unique.push_back(h);
    if (!all && unique.size() > 1) unique.resize(1);
    return unique;
}

// Without a record or a shape, the result is centred on the transform's position and keeps the
// default extents.
Bounds PhysicsWorld::ColliderBounds(const Collider* c) {
    Bounds out;
    out.center = c->transform()->position();
    if (world_) Sync();
    ColliderRecord* r = FindCollider(c);
    if (!r || !r->shape) return out;
    btTransform wt = r->object ? r->object->getWorldTransform() : ColliderWorld(*r);
    btVector3 lo, hi;
    // The box is along the world's axes, so it grows as the shape turns: a cube of half extent 1
    // turned 45 degrees about y reaches about 1.4 in x and z.
    r->shape->getAabb(wt, lo, hi);
    out.center = FromBt((lo + hi) * 0.5f);
    out.extents = FromBt((hi - lo) * 0.5f);
    return out;
}
}  // namespace engine::physics_detail
