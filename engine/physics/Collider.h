#pragma once
// Colliders: the shapes of bodies and static scenery, and trigger volumes.

#include <vector>

#include "engine/core/Behaviour.h"
#include "engine/math/Math.h"

namespace engine {

class Rigidbody;
namespace physics_detail {
struct ColliderRecord;
class PhysicsWorld;
}  // namespace physics_detail

// An axis-aligned box in world space.
struct Bounds {
    Vector3 center{0, 0, 0};
    Vector3 extents{0, 0, 0};
    Vector3 size() const { return extents * 2.0f; }
    Vector3 min() const { return center - extents; }
    Vector3 max() const { return center + extents; }
    bool Contains(const Vector3& p) const;
    bool Intersects(const Bounds& o) const;
};

class Collider : public Behaviour {
public:
    ~Collider() override;

    // A trigger reports overlaps (OnTriggerEnter/Stay/Exit) and does not collide.
    bool isTrigger() const { return isTrigger_; }
    void SetIsTrigger(bool on);
    // The body this collider belongs to: on its object or the nearest parent; none for static scenery.
    Rigidbody* attachedRigidbody() const;
    // World-space bounds of the shape (empty at the object's position while disabled).
    Bounds bounds() const;

    // Engine hooks.
    void OnWorldEnable() override;
    void OnWorldDisable() override;
    void OnWorldDestroy() override;

protected:
    Collider() = default;
    void ShapeChanged();  // size or kind changed: the body is rebuilt before the next query or step

private:
    friend class physics_detail::PhysicsWorld;
    bool isTrigger_ = false;
    physics_detail::ColliderRecord* rec_ = nullptr;
};

class BoxCollider : public Collider {
public:
    const Vector3& center() const { return center_; }
    void SetCenter(const Vector3& c) { center_ = c; ShapeChanged(); }
    const Vector3& size() const { return size_; }
    void SetSize(const Vector3& s) { size_ = s; ShapeChanged(); }

private:
    Vector3 center_{0, 0, 0};
    Vector3 size_{1, 1, 1};
};

class SphereCollider : public Collider {
public:
    const Vector3& center() const { return center_; }
    void SetCenter(const Vector3& c) { center_ = c; ShapeChanged(); }
    float radius() const { return radius_; }
    void SetRadius(float r) { radius_ = r; ShapeChanged(); }

private:
    Vector3 center_{0, 0, 0};
    float radius_ = 0.5f;
};

class CapsuleCollider : public Collider {
public:
    const Vector3& center() const { return center_; }
    void SetCenter(const Vector3& c) { center_ = c; ShapeChanged(); }
    float radius() const { return radius_; }
    void SetRadius(float r) { radius_ = r; ShapeChanged(); }
    float height() const { return height_; }  // end to end, caps included
    void SetHeight(float h) { height_ = h; ShapeChanged(); }
    int direction() const { return direction_; }  // 0 x, 1 y, 2 z
    void SetDirection(int d) { direction_ = d; ShapeChanged(); }

private:
    Vector3 center_{0, 0, 0};
    float radius_ = 0.5f;
    float height_ = 2.0f;
    int direction_ = 1;
};

// Content meshes are given as a box or as the points of a convex hull (local space).
class MeshCollider : public Collider {
public:
    void SetBox(const Vector3& center, const Vector3& size);
    void SetConvexHull(std::vector<Vector3> points);
    bool isHull() const { return hull_; }
    const std::vector<Vector3>& points() const { return points_; }
    const Vector3& boxCenter() const { return boxCenter_; }
    const Vector3& boxSize() const { return boxSize_; }
    bool convex() const { return true; }

private:
    bool hull_ = false;
    std::vector<Vector3> points_;
    Vector3 boxCenter_{0, 0, 0};
    Vector3 boxSize_{1, 1, 1};
};

}  // namespace engine
