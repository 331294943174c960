#include "game/cargo/CargoDestination.h"

#include "engine/physics/Collider.h"
#include "engine/prefs/PlayerPrefs.h"
#include "game/cargo/BAR.h"
#include "game/cargo/CargoManager.h"
#include "game/cargo/DestinationSave.h"
#include "game/cargo/TruckAttach.h"

using namespace engine;

void CargoDestination::Awake() {
    if (!destinationTrigger) destinationTrigger = GetComponent<Collider>();
    // Start in the state of the mission as it is now, so that a zone is never live before its first frame.
    FollowMission();
}

// Runs after every Update, so a hitch made by a trailer's check this frame
// switches the zone on in the same frame, whatever the creation order.
void CargoDestination::LateUpdate() { FollowMission(); }

void CargoDestination::FollowMission() {
    CargoManager* manager = CargoManager::Instance.get();
    if (!manager || !manager->cargoActive || !manager->currentCargo) {
        completed = false;
        wasMissionActive = false;
    } else {
        wasMissionActive = true;
    }
    RefreshState();
}

bool CargoDestination::IsCorrectTrailerAttached(CargoManager* manager) const {
    if (!manager || !manager->currentCargo) return false;
    if (!requireTrailerAttached) return true;
    TruckAttach* hitch = TruckAttach::ins.get();
    return hitch && hitch->attachedCargo.get() == manager->currentCargo.get();
}

void CargoDestination::SetLive(bool live) {
    if (Collider* trigger = destinationTrigger.get(); trigger && trigger->enabled() != live) trigger->SetEnabled(live);
    GameObject* marker = destinationVisual.get();
    if (marker && marker != gameObject() && marker->activeSelf() != live) marker->SetActive(live);
}

void CargoDestination::RefreshState() {
    CargoManager* manager = CargoManager::Instance.get();
    const bool live = manager && manager->cargoActive && IsCorrectTrailerAttached(manager) && manager->currentCargo &&
                      !completed;
    SetLive(live);
}

void CargoDestination::OnTriggerEnter(Collider& other) {
    if (completed) return;
    CargoManager* manager = CargoManager::Instance.get();
    if (!manager || !manager->cargoActive || !manager->currentCargo) return;
    // The trailer the collider belongs to; the truck's own colliders have none and are ignored.
    BAR* trailer = other.GetComponentInParent<BAR>();
    if (!trailer || trailer != manager->currentCargo.get()) return;
    if (requireTrailerAttached) {
        TruckAttach* hitch = TruckAttach::ins.get();
        if (!hitch || hitch->attachedCargo.get() != trailer) {
            Debug::Log("[CargoDestination] تحویل رد شد: تریلر مأموریت به کامیون وصل نیست.", this);
            return;
        }
    }
    completed = true;
    if (!manager->CompleteDelivery(trailer)) {
        completed = false;
        Debug::LogWarning("[CargoDestination] CompleteDelivery ناموفق بود؛ وضعیت مأموریت بررسی شود.", this);
        return;
    }
    PlayerPrefs::DeleteKey(DestinationSave::SaveKey);
    PlayerPrefs::Save();
    SetLive(false);
    Debug::Log("[CargoDestination] تحویل محموله ثبت شد.", this);
}
