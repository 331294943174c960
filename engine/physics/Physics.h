#pragma once
// Scene queries and global physics settings; layers and layer masks.

#include <cmath>
#include <initializer_list>
#include <string>
#include <vector>

#include "engine/core/GameObject.h"
#include "engine/core/Tags.h"  // layers and LayerMask
#include "engine/math/Math.h"

namespace engine {

class Collider;
class Rigidbody;

enum class QueryTriggerInteraction { UseGlobal, Ignore, Collide };

struct RaycastHit {
    float distance = 0;
    Vector3 point{0, 0, 0};
    Vector3 normal{0, 0, 0};
    Collider* collider = nullptr;    // valid within the current call chain
    Rigidbody* rigidbody = nullptr;  // the collider's attached body, or none
    GameObject* gameObject() const;
    Transform* transform() const;
};


struct Physics {
    static constexpr int DefaultRaycastLayers = ~(1 << 2);
    static constexpr int AllLayers = -1;
    static constexpr int IgnoreRaycastLayer = 1 << 2;

    static inline Vector3 gravity{0, -9.81f, 0};
    // What queries do about triggers when asked for UseGlobal.
    static inline bool queriesHitTriggers = true;
    // Upper bound on the sub-steps of one fixed step.
    static inline int maxSubSteps = 4;

    // The nearest hit along the ray within maxDistance, of an enabled collider on a layer in `layerMask`.
    static bool Raycast(const Vector3& origin, const Vector3& direction, RaycastHit& hit,
                        float maxDistance = INFINITY, int layerMask = DefaultRaycastLayers,
                        QueryTriggerInteraction q = QueryTriggerInteraction::UseGlobal);
    static bool Raycast(const Vector3& origin, const Vector3& direction, float maxDistance = INFINITY,
                        int layerMask = DefaultRaycastLayers,
                        QueryTriggerInteraction q = QueryTriggerInteraction::UseGlobal);
    // Every hit along the ray, nearest first (one per collider).
    static std::vector<RaycastHit> RaycastAll(const Vector3& origin, const Vector3& direction,
                                              float maxDistance = INFINITY, int layerMask = DefaultRaycastLayers,
                                              QueryTriggerInteraction q = QueryTriggerInteraction::UseGlobal);
    // Applies poses set on transforms to bodies and colliders now (queries do it themselves too).
    static void SyncTransforms();
    // Layers whose colliders do not touch each other.
    static void IgnoreLayerCollision(int a, int b, bool ignore = true);
    static bool GetIgnoreLayerCollision(int a, int b);
};

}  // namespace engine
