/*
 * Answers scene queries by forwarding them to the one PhysicsWorld, which does the ray test,
 * filtering and sorting. Both Raycast forms ask it for the nearest hit alone, while RaycastAll
 * asks for the full list. The layer and sync calls pass straight through.
 */
#include "engine/physics/Physics.h"

#include "engine/physics/Collider.h"
#include "engine/physics/PhysicsWorld.h"

namespace engine {

using physics_detail::PhysicsWorld;

// A hit without a collider, such as a default one, gives null here.
GameObject* RaycastHit::gameObject() const { return collider ? collider->gameObject() : nullptr; }
Transform* RaycastHit::transform() const { return collider ? collider->transform() : nullptr; }

bool Physics::Raycast(const Vector3& origin, const Vector3& direction, RaycastHit& hit, float maxDistance,
                      int layerMask, QueryTriggerInteraction q) {
    auto hits = PhysicsWorld::Get().Ray(origin, direction, maxDistance, layerMask, q, false);
    // On a miss `hit` keeps what the caller had in it, so the return value must be checked first.
    if (hits.empty()) return false;
    hit = hits.front();
    return true;
}

bool Physics::Raycast(const Vector3& origin, const Vector3& direction, float maxDistance, int layerMask,
                      QueryTriggerInteraction q) {
    return !PhysicsWorld::Get().Ray(origin, direction, maxDistance, layerMask, q, false).empty();
}

std::vector<RaycastHit> Physics::RaycastAll(const Vector3& origin, const Vector3& direction, float maxDistance,
                                            int layerMask, QueryTriggerInteraction q) {
    return PhysicsWorld::Get().Ray(origin, direction, maxDistance, layerMask, q, true);
}

void Physics::SyncTransforms() { PhysicsWorld::Get().Sync(); }

void Physics::IgnoreLayerCollision(int a, int b, bool ignore) { PhysicsWorld::Get().SetIgnoreLayers(a, b, ignore); }
bool Physics::GetIgnoreLayerCollision(int a, int b) { return PhysicsWorld::Get().IgnoresLayers(a, b); }

}  // namespace engine
