/*
 * Keeps one live scene manager for Instance to return and tracks the player's vehicle. Awake and
 * Update search by tag and hand the result to RegisterPlayer, which raises OnPlayerSpawned.
 */
#include "engine/vehicle/Rovan_SceneManager.h"

#include "engine/Engine.h"
#include "engine/vehicle/Rovan_CarControllerV3.h"

namespace {
engine::Ref<Rovan_SceneManager>& Live() {
    static engine::Ref<Rovan_SceneManager> m;
    return m;
}

// The controller whose top-level object is the player's truck.
Rovan_CarControllerV3* FindTaggedPlayer() {
    for (Rovan_CarControllerV3* car : engine::FindObjectsOfType<Rovan_CarControllerV3>()) {
        if (!car->enabled() || car->markedForDestroy() || car->gameObject()->markedForDestroy()) continue;
        if (car->transform()->root()->gameObject()->CompareTag("CarPlayer")) return car;
    }
    return nullptr;
}
}  // namespace

Rovan_SceneManager* Rovan_SceneManager::Instance() {
    if (Rovan_SceneManager* m = Live().get()) return m;
    // Covers calls made before Awake has set the reference.
    Live() = engine::FindObjectOfType<Rovan_SceneManager>();
    return Live().get();
}

void Rovan_SceneManager::RegisterPlayer(Rovan_CarControllerV3* car) {
    // Registering the same vehicle again raises no second event.
    if (activePlayerVehicle.get() == car) return;
    activePlayerVehicle = car;
    if (car) OnPlayerSpawned.Invoke(car);
}

void Rovan_SceneManager::Awake() {
    if (!Live()) Live() = this;
    if (!activePlayerVehicle) RegisterPlayer(FindTaggedPlayer());
}

void Rovan_SceneManager::Update() {
    if (activePlayerVehicle && !activePlayerVehicle->markedForDestroy()) return;
    // Looked for a few times a second while there is none.
    if (engine::Time::unscaledTime < nextSearch_) return;
    // Unscaled time keeps the search going while game time is paused.
    nextSearch_ = engine::Time::unscaledTime + 0.25;
    // Finding none passes null, which clears a vehicle marked for destruction without an event.
    RegisterPlayer(FindTaggedPlayer());
}

void Rovan_SceneManager::OnDestroy() {
    // A second manager's destruction leaves the live one in place.
    if (Live().get() == this) Live() = nullptr;
}
