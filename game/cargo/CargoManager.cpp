/*
 * Holds the mission as a running flag and a mission trailer, and mirrors both into PlayerPrefs. A
 * hitch sets the pair and writes the trailer's record; a delivery or a paid cancel unhitches and
 * hides the trailer, erases its record and shows the source objects again. The first start and
 * later scene loads both lead to BeginRestore, which works from the stored keys, so memory and
 * store have to change together.
 */
#include "game/cargo/CargoManager.h"

#include <algorithm>
#include <cctype>
#include <cstdint>

#include "engine/prefs/PlayerPrefs.h"
#include "game/cargo/BAR.h"
#include "game/cargo/TruckAttach.h"
#include "game/garage/GarageManager.h"
#include "game/garage/Wallet.h"

using namespace engine;

namespace {

// An empty string counts as blank, because all_of is true over no characters. The unsigned char
// parameter keeps isspace defined for bytes above 127.
bool Blank(const std::string& s) {
    return std::all_of(s.begin(), s.end(), [](unsigned char c) { return std::isspace(c) != 0; });
}

}  // namespace

bool CargoManager::IsCargoActive() { return Instance && Instance->cargoActive; }

std::string CargoManager::GetKey(int id) { return cargokeys::Prefix(id); }

void CargoManager::Awake() {
    Debug::Log("CargoManager AWAKE RUNNING");
    // A second manager removes its whole object and returns before it touches Instance or the
    // stored flag.
    if (Instance && Instance.get() != this) {
        Destroy(gameObject());
        return;
    }
    Instance = this;
    DontDestroyOnLoad(gameObject());
    cargoActive = PlayerPrefs::GetInt(CargoActiveKey, 0) == 1;
}

void CargoManager::OnEnable() {
    // A nonzero token means the handler is still subscribed, so one scene load never calls it
    // twice.
    if (sceneLoadedToken != 0) return;
    Ref<CargoManager> self(this);
    sceneLoadedToken = SceneManager::SubscribeSceneLoaded([self](Scene s, LoadSceneMode m) {
        // The handler tests its Ref at each call instead of capturing this, so a destroyed manager
        // is not called.
        if (CargoManager* mgr = self.get()) mgr->OnSceneLoaded(s, m);
    });
}

void CargoManager::OnDisable() {
    if (sceneLoadedToken != 0) SceneManager::UnsubscribeSceneLoaded(sceneLoadedToken);
    sceneLoadedToken = 0;
    // Deactivating or destroying the object stops its routines; a restore cut
    // off this way must not keep every later restore out. Switching only this
    // component off (enabled already false here) leaves a running restore
    // going, so it stays marked as running until it ends by itself.
    if (enabled()) restoreRunning = false;
}

void CargoManager::Start() { BeginRestore(); }

void CargoManager::OnSceneLoaded(Scene, LoadSceneMode) { BeginRestore(); }

void CargoManager::OnApplicationPause(bool paused) {
    if (paused) SaveAllCargoStates();
}

void CargoManager::OnApplicationQuit() { SaveAllCargoStates(); }

void CargoManager::CargoAttached(BAR* cargo) {
    if (IsNone(cargo)) return;
    currentCargo = cargo;
    cargoActive = true;
    SetMissionSourcesActive(false);
    // Forgets an earlier delivery of this trailer: the restore hides a delivered trailer that is
    // not the mission's.
    PlayerPrefs::DeleteKey(cargokeys::Delivered(cargo->cargoID));
    PlayerPrefs::SetInt(CurrentCargoIdKey, cargo->cargoID);
    // currentCargo is already this trailer, so it is recorded as hitched unless the repair flag is
    // set.
    SaveCargoState(cargo);
    SaveMainState();
    Debug::Log("Cargo Attached. ID: " + std::to_string(cargo->cargoID));
}

void CargoManager::CargoRemoved(BAR* cargo) {
    if (IsNone(cargo)) return;
    SaveCargoState(cargo);
    // SaveCargoState may just have written 1 here, since currentCargo can still be this trailer;
    // this write must come after it.
    PlayerPrefs::SetInt(cargokeys::Attached(cargo->cargoID), 0);
    if (currentCargo == cargo) {
        currentCargo = nullptr;
        cargoActive = false;
        PlayerPrefs::DeleteKey(CurrentCargoIdKey);
    }
    SaveMainState();
    Debug::Log("Cargo Removed / Mission Ended. ID: " + std::to_string(cargo->cargoID));
}

bool CargoManager::CompleteDelivery(BAR* cargo) {
    // The clean-up clears both the flag and currentCargo, so a repeated call for the same delivery
    // returns false here.
    if (IsNone(cargo) || !cargoActive || currentCargo.get() != cargo) return false;
    FinishDeliveryCleanup(cargo);
    return true;
}

void CargoManager::CompleteDeliveryAfterDetach(BAR* cargo) {
    if (IsNone(cargo)) return;
    FinishDeliveryCleanup(cargo);
}

void CargoManager::FinishDeliveryCleanup(BAR* cargo) {
    const int id = cargo->cargoID;
    if (TruckAttach* t = TruckAttach::ins.get(); t && t->attachedCargo == cargo) t->RemoveCargo();
    currentCargo = nullptr;
    cargoActive = false;
    PlayerPrefs::DeleteKey(CurrentCargoIdKey);
    PlayerPrefs::SetInt(CargoActiveKey, 0);
    // Erased after the unhitching, so that record keys written on the way do not survive.
    // Delivered is not among the erased keys; set next, it keeps the trailer hidden at later
    // restores.
    ClearCargoSavedData(id);
    PlayerPrefs::SetInt(cargokeys::Delivered(id), 1);
    PlayerPrefs::SetInt(TruckAttach::DetachedAtRepairKey, 0);
    cargo->ResetAttachedState();
    cargo->gameObject()->SetActive(false);
    if (TruckAttach* t = TruckAttach::ins.get()) {
        t->attachedCargo = nullptr;
        t->at = true;
    }
    SetMissionSourcesActive(true);
    SaveMainState();
    PlayerPrefs::Save();
    Debug::Log("تحویل کامل شد؛ دادههای ذخیرهشده تریلر پاک شد. cargoID=" + std::to_string(id));
}

bool CargoManager::CancelCargo() {
    if (!cargoActive || !currentCargo) return false;
    // The price itself is enough: at the default cost of 500, a balance of 499 is refused and 500
    // passes.
    if (GarageManager::FakeGold() < cancelCost) {
        Debug::Log("سکه کافی برای لغو مأموریت وجود ندارد.");
        return false;
    }
    BAR* trailer = currentCargo.get();
    // Every hitch on an active object counts, a switched-off component included.
    TruckAttach* hitch = nullptr;
    for (TruckAttach* t : FindObjectsOfType<TruckAttach>(true)) {
        if (t->gameObject()->activeInHierarchy() && t->attachedCargo.get() == trailer) {
            hitch = t;
            break;
        }
    }
    if (!hitch) {
        Debug::LogWarning("کامیون متصل به تریلر پیدا نشد؛ لغو انجام نشد.");
        return false;
    }

    // Charged only after the balance and the hitch are both confirmed, so neither refusal above
    // costs anything.
    wallet::Change(-static_cast<std::int64_t>(cancelCost));
    hitch->RemoveCargo();
    trailer->ResetAttachedState();
    trailer->gameObject()->SetActive(false);
    ClearCargoSavedData(trailer->cargoID);
    // Unlike a delivery, a cancel leaves no Delivered flag. With the record gone too, the next
    // restore leaves this trailer as the scene has it.
    PlayerPrefs::DeleteKey(cargokeys::Delivered(trailer->cargoID));
    PlayerPrefs::DeleteKey(TruckAttach::DetachedAtRepairKey);
    currentCargo = nullptr;
    cargoActive = false;
    SetMissionSourcesActive(true);
    SetAllDestinationsActive(false);
    SaveMainState();
    PlayerPrefs::Save();
    Debug::Log("Cargo Cancelled Successfully. Cost: " + std::to_string(cancelCost));
    return true;
}

// The world pose is written in every case; the pose relative to the truck only when the trailer is
// hitched and a truck exists. Early returns leave an older relative pose in the store.
void CargoManager::SaveCargoState(BAR* cargo) {
    if (IsNone(cargo)) return;
    const int id = cargo->cargoID;
    Transform* t = cargo->transform();
    PlayerPrefs::SetInt(cargokeys::Active(id), cargo->gameObject()->activeSelf() ? 1 : 0);
    const Vector3 pos = t->position();
    const Vector3 rot = t->eulerAngles();
    PlayerPrefs::SetVector3(cargokeys::Pos(id), pos);
    PlayerPrefs::SetVector3(cargokeys::Rot(id), rot);

    // While the repair flag is set the trailer is recorded as unhitched, even if it is still the
    // mission trailer.
    if (PlayerPrefs::GetInt(TruckAttach::DetachedAtRepairKey, 0) == 1) {
        PlayerPrefs::SetInt(cargokeys::Attached(id), 0);
        return;
    }
    TruckAttach* truck = TruckAttach::ins.get();
    // Any one sign is enough: the truck's own reference, being the mission trailer, or sitting
    // below the truck in the hierarchy.
    const bool hitched = (truck && truck->attachedCargo == cargo) || currentCargo == cargo ||
                         (t->parent() && truck && t->IsChildOf(truck->transform()));
    if (!hitched) {
        PlayerPrefs::SetInt(cargokeys::Attached(id), 0);
        return;
    }
    PlayerPrefs::SetInt(cargokeys::Attached(id), 1);
    if (!truck) return;

    Transform* frame = truck->transform();
    const Vector3 localPos = frame->InverseTransformPoint(pos);
    // The truck's rotation is taken off on the left, matching ApplySavedAttachedPose, which
    // multiplies the hitch's rotation back on the left. With the truck at yaw 90 and the trailer
    // at 100, the stored yaw is 10.
    const Vector3 localRot = math::EulerAngles(math::Inverse(frame->rotation()) * t->rotation());
    PlayerPrefs::SetVector3(cargokeys::LocalPos(id), localPos);
    PlayerPrefs::SetVector3(cargokeys::LocalRot(id), localRot);
    // ApplySavedAttachedPose ignores the two vectors unless this flag is 1, so it is set once both
    // are written.
    PlayerPrefs::SetInt(cargokeys::HasLocalPose(id), 1);
}

void CargoManager::SaveMainState() { PlayerPrefs::SetInt(CargoActiveKey, cargoActive ? 1 : 0); }

void CargoManager::SaveAllCargoStates() {
    for (BAR* b : FindObjectsOfType<BAR>(true))
        if (b->gameObject()->activeSelf()) SaveCargoState(b);
    SaveMainState();
    PlayerPrefs::Save();
}

void CargoManager::ClearCargoSavedData(int cargoId) {
    for (const std::string& key : cargokeys::RecordKeys(cargoId)) PlayerPrefs::DeleteKey(key);
}

void CargoManager::SetMissionSourcesActive(bool shouldBeActive) {
    if (Blank(sourceTag)) {
        Debug::LogWarning("CargoManager: sourceTag تنظیم نشده است.");
        return;
    }
    int changed = 0;
    for (GameObject* go : AllGameObjects()) {
        // The manager's own object is skipped, so a matching tag on it cannot switch the manager
        // off.
        if (go == gameObject()) continue;
        // Objects already in the wanted state are left alone, so the logged count covers only real
        // changes.
        if (go->tag() == sourceTag && go->activeSelf() != shouldBeActive) {
            go->SetActive(shouldBeActive);
            ++changed;
        }
    }
    Debug::Log("CargoManager: Source objects with tag '" + sourceTag + "' set active=" + fmt::Bool(shouldBeActive) +
               "; changed=" + std::to_string(changed));
}

void CargoManager::SetAllDestinationsActive(bool shouldBeActive) {
    int changed = 0;
    for (GameObject* go : AllGameObjects()) {
        if (go == gameObject()) continue;
        if (go->tag() == "EndMove" && go->activeSelf() != shouldBeActive) {
            go->SetActive(shouldBeActive);
            ++changed;
        }
    }
    Debug::Log(std::string("CargoManager: Destination objects with tag 'EndMove' set active=") +
               fmt::Bool(shouldBeActive) + "; changed=" + std::to_string(changed));
}
