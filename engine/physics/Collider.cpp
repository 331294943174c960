/*
 * Connects collider components to the PhysicsWorld, which holds a record for those taking part in
 * the simulation. Enabling adds a collider; disabling, destroying or deleting removes it. Shape
 * and trigger setters store their values and then report through ShapeChanged.
 */
#include "engine/physics/Collider.h"

#include "engine/core/GameObject.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/physics/Rigidbody.h"

namespace engine {

using physics_detail::PhysicsWorld;

bool Bounds::Contains(const Vector3& p) const {
    const Vector3 lo = min(), hi = max();
    // Points on a face count as inside; likewise, boxes that merely touch intersect.
    return p.x >= lo.x && p.x <= hi.x && p.y >= lo.y && p.y <= hi.y && p.z >= lo.z && p.z <= hi.z;
}
bool Bounds::Intersects(const Bounds& o) const {
    const Vector3 a0 = min(), a1 = max(), b0 = o.min(), b1 = o.max();
    return a0.x <= b1.x && a1.x >= b0.x && a0.y <= b1.y && a1.y >= b0.y && a0.z <= b1.z && a1.z >= b0.z;
}

Collider::~Collider() {
    if (rec_) PhysicsWorld::Get().RemoveCollider(this);
}

void Collider::OnWorldEnable() { PhysicsWorld::Get().AddCollider(this); }
void Collider::OnWorldDisable() { PhysicsWorld::Get().RemoveCollider(this); }
void Collider::OnWorldDestroy() { PhysicsWorld::Get().RemoveCollider(this); }

void Collider::SetIsTrigger(bool on) {
    // Setting the same value again must not cause a rebuild.
    if (isTrigger_ == on) return;
    isTrigger_ = on;
    ShapeChanged();
}

void Collider::ShapeChanged() {
    // Without a record there is nothing to update.
    if (rec_) PhysicsWorld::Get().ColliderChanged(this);
}

Rigidbody* Collider::attachedRigidbody() const {
    // The record knows the body directly; without one, the parents are searched.
    if (rec_ && rec_->body) return rec_->body->rb;
    return GetComponentInParent<Rigidbody>();
}

Bounds Collider::bounds() const { return PhysicsWorld::Get().ColliderBounds(this); }

void MeshCollider::SetBox(const Vector3& center, const Vector3& size) {
    hull_ = false;
    points_.clear();
    boxCenter_ = center;
    boxSize_ = size;
    ShapeChanged();
}

void MeshCollider::SetConvexHull(std::vector<Vector3> points) {
    hull_ = true;
    // The box values stay as they were; hull_ decides which shape applies.
    points_ = std::move(points);
    ShapeChanged();
}

}  // namespace engine
