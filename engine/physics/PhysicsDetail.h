#pragma once
// What the parts of the physics world share (engine-internal): the tags of the
// Bullet objects, small helpers, the ray cast over the broadphase and the
// wheel raycaster that vehicles use.

#include <algorithm>
#include <array>
#include <bit>
#include <chrono>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/physics/PhysicsWorld.h"
#include "engine/physics/WheelCollider.h"

namespace engine::physics_detail {

inline constexpr int kBodyTag = 1;      // btCollisionObject user index: the user pointer is a BodyRecord
inline constexpr int kColliderTag = 2;  // ... a ColliderRecord
inline constexpr float kMinExtent = 0.001f;

inline Vector3 Abs(const Vector3& v) { return {std::fabs(v.x), std::fabs(v.y), std::fabs(v.z)}; }

// A list that keeps its first N entries in place and takes heap storage only
// past them: what the broadphase finds along one ray or inside one trigger's
// bounds is nearly always a handful, asked for many times a step.
template <class T, std::size_t N>
class ShortList {
public:
    void push_back(T v) {
        if (heap_.empty()) {
            if (n_ < N) {
                local_[n_++] = v;
                return;
            }
            heap_.assign(local_.begin(), local_.end());
        }
        heap_.push_back(v);
    }
    T* begin() { return heap_.empty() ? local_.data() : heap_.data(); }
    T* end() { return heap_.empty() ? local_.data() + n_ : heap_.data() + heap_.size(); }

private:
    std::array<T, N> local_;
    std::size_t n_ = 0;
    std::vector<T> heap_;
};

// Whether `differs` (a figure, zero where an entry is as it was) is zero for
// every entry of `v`: the figures are or-ed together four at a time, without
// a branch per entry (the walks over everything at rest that each step makes).
template <class T, class Differs>
bool NoneDiffers(const std::vector<T>& v, Differs&& differs) {
    std::uint32_t a = 0, b = 0, c = 0, d = 0;
    const std::size_t n = v.size();
    std::size_t i = 0;
    for (; i + 4 <= n; i += 4) {
        a |= differs(v[i]);
        b |= differs(v[i + 1]);
        c |= differs(v[i + 2]);
        d |= differs(v[i + 3]);
    }
    for (; i < n; ++i) a |= differs(v[i]);
    return (a | b | c | d) == 0;
}

// Zero for a body asleep as Bullet puts a body to sleep (a body in any other
// state may be awake).
inline std::uint32_t NotSleeping(const btCollisionObject* o) {
    return static_cast<std::uint32_t>(o->getActivationState() ^ ISLAND_SLEEPING);
}

// Whether two boxes overlap as Bullet's closest-point test of the pair says:
// that test takes each box as its core (the box less its collision margin)
// grown by the margin, a box with rounded edges, and reports an overlap when
// the cores are no further apart than the two margins. Told without a
// contact: Yes when the cores cross, No when an axis parts them by more than
// the margins; Undecided in the thin band between, or where rounding could
// tip the answer, which is left to Bullet's test.
enum class BoxOverlap { No, Yes, Undecided };
BoxOverlap BoxesOverlap(const btBoxShape& a, const btTransform& ta, const btBoxShape& b, const btTransform& tb);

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
              const btCollisionObject* object, btScalar& fraction, btVector3& normal);

// A segment as the broadphase's ray test takes it: its direction's inverse
// (a huge figure across an axis it does not move along), the signs of that,
// and its length.
struct RaySegment {
    btVector3 from, to;
    btVector3 inverse;
    unsigned int signs[3] = {0, 0, 0};
    btScalar length = 0;
    RaySegment(const btVector3& a, const btVector3& b) : from(a), to(b) {
        btVector3 dir = b - a;
        length = dir.length();
        if (length > 0) dir /= length;
        for (int i = 0; i < 3; ++i) {
            inverse[i] = dir[i] == 0 ? BT_LARGE_FLOAT : 1 / dir[i];
            signs[i] = inverse[i] < 0;
        }
    }
};

// What the broadphase holds within a box, kept to answer many short rays
// inside it (the wheel rays of a step, when nothing moves between them):
// each ray is given the same objects in the same order as the broadphase's
// own ray test would give it. Both walk the same trees depth first, the
// second child before the first, the moving objects' tree before the
// scenery's; the ray test keeps the leaves whose bounds the segment crosses,
// which is asked here of each object kept, by the same test on the same bounds.
class NearObjects {
public:
    // Every step forgets what it held: the step moves what is in the trees.
    void Forget() { known_ = false; }
    // Calls `fn` with what the broadphase's ray test would report for the
    // segment and `keep` lets through, in its order. `keep` is asked first:
    // an object it turns away needs no test of its bounds.
    template <class Keep, class Fn>
    void AlongRay(btDbvtBroadphase* bp, const RaySegment& ray, Keep&& keep, Fn&& fn) {
        btVector3 lo = ray.from, hi = ray.from;
        lo.setMin(ray.to);
        hi.setMax(ray.to);
        auto inside = [&](int i) { return lo[i] >= lo_[i] && hi[i] <= hi_[i]; };
        if (!known_ || !inside(0) || !inside(1) || !inside(2)) Find(bp, lo, hi);
        for (const btCollisionObject* o : found_) {
            if (!keep(o)) continue;
            const auto* proxy = static_cast<const btDbvtProxy*>(o->getBroadphaseHandle());
            const btVector3 bounds[2] = {proxy->leaf->volume.Mins(), proxy->leaf->volume.Maxs()};
            btScalar tmin = 1;
            if (btRayAabb2(ray.from, ray.inverse, ray.signs, bounds, tmin, 0, ray.length)) fn(o);
        }
    }
    template <class Fn>
    void AlongRay(btDbvtBroadphase* bp, const RaySegment& ray, Fn&& fn) {
        AlongRay(bp, ray, [](const btCollisionObject*) { return true; }, fn);
    }

private:
    void Find(btDbvtBroadphase* bp, const btVector3& lo, const btVector3& hi);
    bool known_ = false;
    btVector3 lo_{0, 0, 0}, hi_{0, 0, 0};
    std::vector<const btCollisionObject*> found_;
};

// Every hit of the segment on the objects the broadphase finds along it (or
// `near` holds along it) and `accept` lets through; `onHit` sees each (child)
// shape's hit.
template <class Accept, class OnHit>
void CastRay(btBroadphaseInterface* bp, NearObjects* near, const btVector3& from, const btVector3& to,
             Accept&& accept, OnHit&& onHit) {
    const RaySegment ray(from, to);
    if (ray.length <= 0) return;
    auto test = [&](const btCollisionObject* o) {
        const btCollisionShape* shape = o->getCollisionShape();
        if (shape->getShapeType() == COMPOUND_SHAPE_PROXYTYPE) {
            const auto* comp = static_cast<const btCompoundShape*>(shape);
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
    };
    // What `near` holds is tested as it is given (the tests change nothing
    // it is walking); the broadphase's own ray test is let finish first.
    if (near) {
        near->AlongRay(static_cast<btDbvtBroadphase*>(bp), ray, accept, test);
        return;
    }
    ShortList<const btCollisionObject*, 16> found;
    struct Cb : btBroadphaseRayCallback {
        ShortList<const btCollisionObject*, 16>* found = nullptr;
        bool process(const btBroadphaseProxy* proxy) override {
            found->push_back(static_cast<const btCollisionObject*>(proxy->m_clientObject));
            return true;
        }
    } cb;
    cb.found = &found;
    for (int i = 0; i < 3; ++i) {
        cb.m_rayDirectionInverse[i] = ray.inverse[i];
        cb.m_signs[i] = ray.signs[i];
    }
    cb.m_lambda_max = ray.length;
    bp->rayTest(from, to, cb);
    for (const btCollisionObject* o : found)
        if (accept(o)) test(o);
}

inline bool PhysicsWorld::WheelsStillAtRest(const BodyRecord& b, float mass, float dt) {
    auto bits = [](float f) { return std::bit_cast<std::uint32_t>(f); };
    return b.wheelsWatched && b.wheelsWatchedAt == WheelSetting::WatchedChanges() && b.wheelsKnown &&
           bits(dt) == bits(b.wheelsDt) && bits(mass) == bits(b.wheelsMass) && !b.body->isActive() &&
           std::all_of(b.wheelsSeen.begin(), b.wheelsSeen.end(), [&](const BodyRecord::WheelSeen& s) {
               return bits(s.wheel->suspensionDistance) == bits(s.inputs[1]);
           });
}

// The Bullet world of the simulation, which separates placed bodies without
// speed (PhysicsPlacement.cpp).
std::unique_ptr<btDiscreteDynamicsWorld> MakePlacementWorld(PhysicsWorld* owner, btDispatcher* d,
                                                            btBroadphaseInterface* b, btConstraintSolver* s,
                                                            btCollisionConfiguration* c);

// Wheel rays: the nearest solid surface below a wheel, never the own body nor a trigger.
class VehicleRaycaster : public btVehicleRaycaster {
public:
    VehicleRaycaster(btCollisionWorld* w, const btCollisionObject* self) : world_(w), self_(self) {}
    void* castRay(const btVector3& from, const btVector3& to, btVehicleRaycasterResult& result) override;
    // `near`: what the broadphase holds around the rays of this step.
    // `clock`: where the time of each ray is added up, or null (not timed).
    void BeginUpdate(NearObjects* near, std::chrono::nanoseconds* clock) {
        calls_ = 0;
        near_ = near;
        clock_ = clock;
    }
    std::vector<const btCollisionObject*> hits;  // per wheel, from the latest update

private:
    btCollisionWorld* world_;
    const btCollisionObject* self_;
    std::size_t calls_ = 0;
    NearObjects* near_ = nullptr;
    std::chrono::nanoseconds* clock_ = nullptr;
};

}  // namespace engine::physics_detail
