/*
 * Tests whether a group of objects stands inside another rigid body and, if so, tries places on
 * alternating sides until none of the group does. The test compares collider bounds, not exact
 * shapes, so it can report an overlap between shapes that do not touch. Transforms are synced to
 * the physics before bounds are read and again after each move, because stale bounds would judge
 * the previous place.
 */
#include "game/cargo/FreePlace.h"

#include <algorithm>
#include <cmath>

#include "engine/Engine.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Physics.h"
#include "engine/physics/Rigidbody.h"
#include "game/cargo/BodyPlacement.h"

namespace freeplace {

using namespace engine;

namespace {

// Surfaces that merely touch (a trailer's nose resting on its stand) are not an overlap.
constexpr float kSlack = 0.05f;

bool Under(const GameObject* go, const std::vector<GameObject*>& roots) {
    for (const Transform* t = go->transform(); t; t = t->parent())
        if (std::find(roots.begin(), roots.end(), t->gameObject()) != roots.end()) return true;
    return false;
}

bool Solid(const Collider* c) {
    return c->enabled() && c->gameObject()->activeInHierarchy() && !c->isTrigger() && !c->markedForDestroy();
}

Bounds Shrunk(Bounds b) {
    // Each box loses 0.05 per side, so two boxes must intersect by more than 0.1 to count. The
    // clamp keeps thin boxes valid: a half-size of 0.03 becomes 0, not -0.02.
    b.extents = glm::max(b.extents - Vector3(kSlack), Vector3(0));
    return b;
}

void MoveBy(const std::vector<GameObject*>& roots, const Vector3& by) {
    for (GameObject* go : roots) {
        Transform* t = go->transform();
        t->SetPosition(t->position() + by);
        if (auto* rb = go->GetComponentInChildren<Rigidbody>(true)) {
            rb->SetPosition(rb->transform()->position());
            bodyplace::Stop(*rb);
        }
    }
    Physics::SyncTransforms();
}

}  // namespace

bool Overlaps(GameObject* root, const std::vector<GameObject*>& ignore) {
    if (IsNone(root)) return false;
    Physics::SyncTransforms();
    std::vector<Bounds> own;
    for (Collider* c : root->GetComponentsInChildren<Collider>(false))
        if (Solid(c)) own.push_back(Shrunk(c->bounds()));
    if (own.empty()) return false;
    std::vector<GameObject*> skip = ignore;
    skip.push_back(root);
    for (Collider* other : FindObjectsOfType<Collider>()) {
        // Colliders without a rigid body are scenery and are passed over.
        if (!Solid(other) || !other->attachedRigidbody() || Under(other->gameObject(), skip)) continue;
        const Bounds b = Shrunk(other->bounds());
        for (const Bounds& mine : own)
            if (mine.Intersects(b)) return true;
    }
    return false;
}

bool MoveToFreePlace(const std::vector<GameObject*>& roots, const Vector3& side, float step, int tries) {
    std::vector<GameObject*> live;
    for (GameObject* go : roots)
        if (!IsNone(go)) live.push_back(go);
    if (live.empty()) return true;
    auto anyOverlaps = [&] {
        for (GameObject* go : live)
            if (Overlaps(go, live)) return true;
        return false;
    };
    if (!anyOverlaps()) return true;
    Vector3 dir(side.x, 0, side.z);
    dir = glm::length(dir) > 1e-4f ? glm::normalize(dir) : math::right();
    // The negated comparison also catches NaN, which would otherwise reach the positions.
    if (!(step > 0) || !std::isfinite(step)) step = 4.0f;
    Vector3 at(0);
    for (int k = 1; k <= tries; ++k) {
        for (const float sign : {1.0f, -1.0f}) {
            // Offsets count from the starting place: with step 4 they run +4, -4, +8, -8. MoveBy
            // takes the difference from the last offset, here +4, -8, +12, -16.
            const Vector3 next = dir * (sign * step * static_cast<float>(k));
            MoveBy(live, next - at);
            at = next;
            if (!anyOverlaps()) return true;
        }
    }
    MoveBy(live, -at);
    return false;
}

}  // namespace freeplace
