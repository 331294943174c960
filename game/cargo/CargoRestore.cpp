// The mission manager's restore after a scene load: hides delivered trailers,
// puts parked ones back at rest, shows the mission trailer and hitches it
// again once the player's truck exists, and brings the mission flag, the
// source markers and the store into line with what was restored.

#include "engine/physics/Physics.h"
#include "engine/physics/Rigidbody.h"
#include "engine/prefs/PlayerPrefs.h"
#include "game/cargo/BAR.h"
#include "game/cargo/BodyPlacement.h"
#include "game/cargo/CargoManager.h"
#include "game/cargo/FreePlace.h"
#include "game/cargo/TruckAttach.h"
#include "game/garage/GameManager.h"

using namespace engine;

namespace {

// Waiting longer than this (unscaled seconds) for the player's truck gives up.
constexpr float kTruckWaitSeconds = 10.0f;

bool Finite(const Vector3& v) { return math::IsFinite(v); }

}  // namespace

void CargoManager::BeginRestore() {
    if (Instance.get() != this) return;
    // The same load asking twice (its scene-loaded event and the manager's
    // start) gets one restore; a new load replaces a restore still running
    // for an earlier one, which then ends at its stale-request test.
    const int scene = SceneManager::GetActiveScene().handle;
    if (restoreRunning && restoreScene == scene) return;
    ++restoreRequest;
    restoreScene = scene;
    StartCoroutine(RestoreCargoAfterSceneReady(restoreRequest));
}

Routine CargoManager::RestoreCargoAfterSceneReady(int request) {
    restoreFinished = false;
    restoreRunning = true;
    Debug::Log("RESTORE: Coroutine started");
    co_await NextFrame{};
    co_await NextFrame{};

    if (request != restoreRequest) co_return;  // a newer restore owns the state now

    const std::vector<BAR*> cargos = FindObjectsOfType<BAR>(true);
    Debug::Log("RESTORE: Cargo count = " + std::to_string(cargos.size()));

    Ref<BAR> savedAttachedCargo;
    const int savedId = PlayerPrefs::GetInt(CurrentCargoIdKey, -1);
    const int savedActive = PlayerPrefs::GetInt(CargoActiveKey, 0);
    const bool atRepair = PlayerPrefs::GetInt(TruckAttach::DetachedAtRepairKey, 0) == 1;
    Debug::Log(std::string("RESTORE: detachedAtRepair=") + fmt::Bool(atRepair));

    auto firstWithId = [&](int id) -> BAR* {
        for (BAR* b : cargos)
            if (b->cargoID == id) return b;
        return nullptr;
    };
    const bool missionSaved = savedActive == 1 && savedId >= 0;
    BAR* repairTrailer = nullptr;
    if (missionSaved && atRepair) {
        repairTrailer = firstWithId(savedId);
        if (repairTrailer) Debug::Log("RESTORE: Selected single repair trailer: " + repairTrailer->name());
    }
    if (missionSaved && !atRepair) savedAttachedCargo = firstWithId(savedId);

    for (BAR* b : cargos) {
        const int id = b->cargoID;
        GameObject* go = b->gameObject();
        const bool missionId = savedActive == 1 && id == savedId;

        if (PlayerPrefs::GetInt(cargokeys::Delivered(id), 0) == 1 && !missionId) {
            b->ResetAttachedState();
            go->SetActive(false);
            Debug::Log("RESTORE: Disabled already-delivered trailer: " + go->name() + " | ID=" + std::to_string(id));
            continue;
        }
        if (!PlayerPrefs::HasKey(cargokeys::Active(id))) continue;

        bool active = PlayerPrefs::GetInt(cargokeys::Active(id), 0) == 1;
        bool attached = PlayerPrefs::GetInt(cargokeys::Attached(id), 0) == 1;
        bool repair = false;
        if (savedActive == 1) {
            const bool picked = missionId && savedAttachedCargo.get() == b;
            repair = atRepair && missionId && b == repairTrailer;
            if (missionId && !picked && !repair) {
                b->ResetAttachedState();
                go->SetActive(false);
                Debug::Log("RESTORE: Disabled duplicate trailer instance: " + go->name() + " | ID=" +
                           std::to_string(id));
                continue;
            }
            if (picked) {
                attached = true;
                active = true;
            }
        }

        if (!attached || repair) b->ResetAttachedState();
        go->SetActive(repair || active);

        if (repair || (active && !attached)) {
            LoadTransform(b);
            Transform* t = b->transform();
            if (Rigidbody* body = b->GetComponent<Rigidbody>()) {
                bodyplace::PlaceAndStop(*body, t->position(), t->rotation());
                body->Sleep();
            }
            Physics::SyncTransforms();
            Debug::Log("RESTORE: Applied saved detached trailer pose LAST: " + go->name() + " | ID=" +
                       std::to_string(id) + " | Position=" + fmt::Vec(t->position(), 2));
        }
        if (!repair && attached && active && !savedAttachedCargo) savedAttachedCargo = b;
    }

    // A parked trailer, back at its place in the scene or at its saved pose, may
    // find that place taken: the truck was saved where it once hitched it. It is
    // put down beside its place instead of inside the other body.
    for (BAR* b : cargos) {
        GameObject* go = b->gameObject();
        if (!go->activeInHierarchy() || b == savedAttachedCargo.get()) continue;
        if (!freeplace::Overlaps(go)) continue;
        if (freeplace::MoveToFreePlace({go}, b->transform()->right()))
            Debug::Log("RESTORE: Moved trailer off another body: " + go->name() + " | ID=" +
                       std::to_string(b->cargoID) + " | Position=" + fmt::Vec(b->transform()->position(), 2));
        else
            Debug::LogWarning("RESTORE: no free place near trailer " + go->name() + " | ID=" + std::to_string(b->cargoID));
    }

    if (missionSaved && atRepair) {
        currentCargo = nullptr;
        cargoActive = true;
        Debug::Log("RESTORE: trailer remains detached at repair station; auto-restore skipped.");
    } else if (savedAttachedCargo) {
        float timer = 0;
        while (!TruckAttach::ins && timer < kTruckWaitSeconds) {
            timer += Time::unscaledDeltaTime;
            co_await NextFrame{};
            if (request != restoreRequest) co_return;
        }
        currentCargo = savedAttachedCargo;
        cargoActive = true;
        if (TruckAttach* truck = TruckAttach::ins.get()) {
            Debug::Log("RESTORE: Calling RestoreCargo");
            if (!truck->RestoreCargo(savedAttachedCargo.get()))
                Debug::LogWarning("تریلر ذخیرهشده پیدا شد اما اتصال آن بازسازی نشد.");
        } else {
            Debug::LogWarning("TruckAttach پیدا نشد؛ مأموریت همچنان فعال باقی ماند.");
        }
    } else if (PlayerPrefs::GetInt(CargoActiveKey, 0) == 1) {
        cargoActive = true;
        Debug::LogWarning("مأموریت فعال ذخیره شده است، اما تریلر متصل در صحنه پیدا نشد.");
    } else {
        currentCargo = nullptr;
        cargoActive = false;
    }
    FinishRestore();
}

void CargoManager::FinishRestore() {
    restoreFinished = true;
    SetMissionSourcesActive(!cargoActive);
    SaveMainState();
    PlayerPrefs::Save();
    restoreRunning = false;
}

void CargoManager::LoadTransform(BAR* cargo) {
    Transform* t = cargo->transform();
    t->SetParent(nullptr, true);
    const Vector3 pos = PlayerPrefs::GetVector3(cargokeys::Pos(cargo->cargoID));
    const Vector3 rot = PlayerPrefs::GetVector3(cargokeys::Rot(cargo->cargoID));
    // A damaged or hand-edited record never reaches the physics.
    auto refuse = [cargo](const std::string& why) {
        Debug::LogWarning("RESTORE: the saved pose of trailer " + cargo->name() + " | ID=" +
                              std::to_string(cargo->cargoID) + why + "; it stays at its spawn point",
                          cargo);
    };
    if (!Finite(pos) || !Finite(rot)) return refuse(" is not a number");
    const GameManager* scene = FindObjectOfType<GameManager>();
    if (scene && !scene->OnGround(pos)) return refuse(" " + fmt::Vec(pos, 2) + " lies off the ground");
    t->SetPositionAndRotation(pos, math::Euler(rot));
}

void CargoManager::ApplySavedAttachedPose(BAR* cargo, Transform* hitch) {
    if (IsNone(cargo) || IsNone(hitch)) return;
    const int id = cargo->cargoID;
    if (PlayerPrefs::GetInt(cargokeys::HasLocalPose(id), 0) != 1) return;
    const Vector3 localPos = PlayerPrefs::GetVector3(cargokeys::LocalPos(id));
    const Vector3 localRot = PlayerPrefs::GetVector3(cargokeys::LocalRot(id));
    if (!Finite(localPos) || !Finite(localRot)) return;
    const Quaternion r = math::Euler(localRot);
    Transform* t = cargo->transform();
    t->SetParent(nullptr, true);
    t->SetPositionAndRotation(hitch->TransformPoint(localPos), hitch->rotation() * r);
    Physics::SyncTransforms();
}
