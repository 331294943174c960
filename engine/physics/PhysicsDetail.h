#pragma once
// What the parts of the physics world share (engine-internal): the tags of the
// Bullet objects, small helpers, the ray cast over the broadphase and the
// wheel raycaster that vehicles use.

#include <array>
#include <chrono>
#include <cmath>
#include <cstddef>
#include <memory>
#include <vector>

#include "engine/physics/PhysicsWorld.h"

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

// Every hit of the segment on the objects the broadphase finds along it and `accept` lets
// through; `onHit` sees each (child) shape's hit.
template <class Accept, class OnHit>
void CastRay(btBroadphaseInterface* bp, const btVector3& from, const btVector3& to, Accept&& accept, OnHit&& onHit) {
    struct Cb : btBroadphaseRayCallback {
        ShortList<const btCollisionObject*, 16> found;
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
    }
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
    // `clock`: where the time of each ray is added up, or null (not timed).
    void BeginUpdate(std::chrono::nanoseconds* clock) {
        calls_ = 0;
        clock_ = clock;
    }
    std::vector<const btCollisionObject*> hits;  // per wheel, from the latest update

private:
    void* Cast(const btVector3& from, const btVector3& to, btVehicleRaycasterResult& result);
    btCollisionWorld* world_;
    const btCollisionObject* self_;
    std::size_t calls_ = 0;
    std::chrono::nanoseconds* clock_ = nullptr;
};

}  // namespace engine::physics_detail
