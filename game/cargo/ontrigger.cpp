/*
 * Reacts to colliders crossing a gate and switches the chase cameras by trailer state. Entry and
 * exit pass the same filter, then drive the panel or, without one, the event; an entry can go on
 * to hand the hitched trailer to the cargo manager. Hitch state is read from the shared
 * TruckAttach instance, and the camera permission is static, so all gates share it.
 */
#include "game/cargo/ontrigger.h"

#include <cstdint>
#include <limits>

#include "engine/physics/Collider.h"
#include "engine/vehicle/Rovan_Camera.h"
#include "game/cargo/BAR.h"
#include "game/cargo/CargoManager.h"
#include "game/cargo/TruckAttach.h"
#include "game/garage/GarageManager.h"
#include "game/garage/Wallet.h"

using namespace engine;

namespace {
constexpr const char* kMainCamera = "RovanCamera=0";
constexpr const char* kSecondCamera = "RovanCamera=1";
}  // namespace

void ontrigger::setmodes(bool TrailerAttached) {
    TruckAttach* hitch = TruckAttach::ins.get();
    if (!hitch) return;
    hitch->at = !TrailerAttached;
    // Each hitch or unhitch withdraws the permission, so EnableCamera1Button has to be called
    // again for every new trailer.
    allowCamera1 = false;
    UpdateTrailerCameras(TrailerAttached);
}

void ontrigger::UpdateTrailerCameras(bool TrailerAttached) {
    // Inactive cameras are included, since an object switched off earlier must be found again to
    // be switched back on.
    for (Rovan_Camera* camera : FindObjectsOfType<Rovan_Camera>(true)) {
        // The camera belongs to the nearest named camera object above it (itself included).
        Transform* owner = camera->transform();
        while (owner && owner->name() != kMainCamera && owner->name() != kSecondCamera) owner = owner->parent();
        if (!owner) continue;
        if (owner->name() == kMainCamera) owner->gameObject()->SetActive(!TrailerAttached);
        else owner->gameObject()->SetActive(TrailerAttached && allowCamera1);
    }
}

void ontrigger::EnableCamera1Button() {
    if (!IsTrailerAttached()) return;
    allowCamera1 = true;
    UpdateTrailerCameras(true);
}

void ontrigger::setmode(bool TrailerAttached) { setmodes(TrailerAttached); }

void ontrigger::invoke(bool value) { onTriggerEnter.Invoke(value); }

void ontrigger::pausegame() {
    Time::timeScale = 0;
    onPause.Invoke();
}

void ontrigger::resumegame() {
    Time::timeScale = 1;
    onResume.Invoke();
}

void ontrigger::addcoin(int coin) {
    wallet::Change(coin);
}

bool ontrigger::IsTrailerAttached() {
    TruckAttach* hitch = TruckAttach::ins.get();
    return hitch && hitch->attachedCargo;
}

// Both filters must pass when set; with neither set, every collider counts.
bool ontrigger::Counts(Collider& other) const {
    if (onlyIaCarCanTrigger && !other.CompareTag("IaCar")) return false;
    if (requireTrailerAttached && !IsTrailerAttached()) return false;
    return true;
}

void ontrigger::OnTriggerEnter(Collider& other) {
    if (!Counts(other)) return;
    if (GameObject* p = panle.get()) p->SetActive(true);
    else onTriggerEnter.Invoke(true);

    // Delivery also demands the tag filter, so a gate open to any collider cannot deliver.
    // IsTrailerAttached proves the TruckAttach instance exists before the next line dereferences
    // it.
    if (!completeDeliveryOnEnter || !onlyIaCarCanTrigger || !IsTrailerAttached()) return;
    BAR* trailer = TruckAttach::ins->attachedCargo.get();
    CargoManager* manager = CargoManager::Instance.get();
    if (!manager) {
        Debug::LogWarning("CargoManager.Instance پیدا نشد؛ تحویل بار انجام نشد.", this);
        return;
    }
    if (!manager->CompleteDelivery(trailer))
        Debug::LogWarning("تحویل خودکار انجام نشد؛ مأموریت فعال یا تریلر جاری معتبر نیست.", this);
}

void ontrigger::OnTriggerExit(Collider& other) {
    if (!Counts(other)) return;
    if (GameObject* p = panle.get()) p->SetActive(false);
    else onTriggerEnter.Invoke(false);
}
