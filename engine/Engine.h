#pragma once
// The engine's game-facing calls, in one include.

#include "engine/core/Application.h"
#include "engine/core/Behaviour.h"
#include "engine/core/Coroutine.h"
#include "engine/core/Debug.h"
#include "engine/core/Format.h"
#include "engine/core/GameObject.h"
#include "engine/core/Scene.h"
#include "engine/core/Tags.h"
#include "engine/core/Time.h"
#include "engine/core/Transform.h"
#include "engine/core/World.h"
#include "engine/math/Math.h"

namespace engine {

// Destroyed at the end of the frame (or after `delay` scaled seconds).
inline void Destroy(Object* o, float delay = 0) { World::Get().Destroy(o, delay); }
inline void DestroyImmediate(Object* o) { World::Get().DestroyImmediate(o); }
inline void DontDestroyOnLoad(GameObject* go) { World::Get().DontDestroyOnLoad(go); }

// A fresh copy of a template (or of an object built from one).
inline GameObject* Instantiate(GameObject* original) {
    return World::Get().Instantiate(original, nullptr, nullptr, nullptr, false);
}
inline GameObject* Instantiate(GameObject* original, const Vector3& pos, const Quaternion& rot) {
    return World::Get().Instantiate(original, &pos, &rot, nullptr, false);
}
inline GameObject* Instantiate(GameObject* original, const Vector3& pos, const Quaternion& rot, Transform* parent) {
    return World::Get().Instantiate(original, &pos, &rot, parent, false);
}
// Under `parent`, keeping the template's local pose (or its world pose when `worldPositionStays`).
inline GameObject* Instantiate(GameObject* original, Transform* parent, bool worldPositionStays = false) {
    return World::Get().Instantiate(original, nullptr, nullptr, parent, worldPositionStays);
}

template <class T>
std::vector<T*> FindObjectsOfType(bool includeInactive = false) {
    return World::Get().FindObjectsOfType<T>(includeInactive);
}
template <class T>
T* FindObjectOfType(bool includeInactive = false) {
    return World::Get().FindObjectOfType<T>(includeInactive);
}
// Every game object of the loaded scenes, inactive ones included, in creation order.
inline std::vector<GameObject*> AllGameObjects() { return World::Get().AllGameObjects(); }

template <class T>
void SetExecutionOrder(int order) { World::Get().SetExecutionOrder(typeid(T), order); }

}  // namespace engine
