/*
 * Hitches a trailer to the truck by a character joint and takes it off again. A hitch from the
 * trigger (At) and a restore (RestoreCargo) both go through AttachCargoInternal; its saveState
 * argument decides whether the cargo manager is told of the hitch or first supplies the saved
 * pose. attachedCargo marks the truck as occupied, and the flag at arms the next hitch:
 * RemoveCargo sets it and a completed hitch clears it. A stored repair flag blocks restores but
 * lets At hitch without being armed, until a hitch resets it.
 */
#include "game/cargo/TruckAttach.h"

#include "engine/physics/Joint.h"
#include "engine/physics/Physics.h"
#include "engine/physics/Rigidbody.h"
#include "engine/prefs/PlayerPrefs.h"
#include "game/cargo/BAR.h"
#include "game/cargo/BodyPlacement.h"
#include "game/cargo/CargoManager.h"
#include "game/cargo/TrailerTPSDistance.h"
#include "game/cargo/ontrigger.h"

using namespace engine;

namespace {

bool RepairDetached() { return PlayerPrefs::GetInt(TruckAttach::DetachedAtRepairKey, 0) == 1; }

// Removes a joint at once, so that no later search of this frame finds it and
// no further physics step of this frame runs with it.
void RemoveJoint(CharacterJoint* j, bool clearConnectedBody) {
    if (!j) return;
    if (clearConnectedBody) j->SetConnectedBody(nullptr);
    DestroyImmediate(j);
}

// The body must be dynamic to follow the joint, so this also ends the freeze a reset trailer waits
// in.
void StopBody(Rigidbody* body) {
    body->SetIsKinematic(false);
    bodyplace::Stop(*body);
}

}  // namespace

// A truck whose root is tagged CarPlayer takes over ins even when another copy holds it; an
// untagged one takes it only while it is empty.
void TruckAttach::Awake() {
    FindRovanCameras();
    if (transform()->root()->gameObject()->CompareTag("CarPlayer") || !ins) ins = this;
}

// Another copy may have taken ins over since, and its registration must survive this one's
// destruction.
void TruckAttach::OnDestroy() {
    if (ins.get() == this) ins = nullptr;
}

// Fills only the empty camera fields, so assigned cameras are kept. The truck's own hierarchy is
// searched first, inactive objects included, then the loaded scenes.
void TruckAttach::FindRovanCameras() {
    auto consider = [this](Transform* t) {
        if (!rovanCamera1 && t->name() == "RovanCamera=0") rovanCamera1 = t->gameObject();
        if (!rovanCamera2 && t->name() == "RovanCamera=1") rovanCamera2 = t->gameObject();
    };
    for (Transform* t : transform()->root()->gameObject()->GetComponentsInChildren<Transform>(true)) consider(t);
    if (!rovanCamera1 || !rovanCamera2) {
        for (GameObject* go : AllGameObjects()) {
            if (rovanCamera1 && rovanCamera2) break;
            if (!BelongsToLoadedScene(go)) continue;
            consider(go->transform());
        }
    }
    if (!rovanCamera1)
        Debug::LogWarning("TruckAttach: آبجکت RovanCamera=0 بهصورت خودکار پیدا نشد.", this);
    else
        Debug::Log("TruckAttach: دوربین اصلی پیدا شد: " + rovanCamera1->name(), rovanCamera1.get());
    if (!rovanCamera2)
        Debug::Log("TruckAttach: RovanCamera=1 پیدا نشد؛ مشکلی نیست اگر دیگر از دوربین دوم استفاده نمیکنی.", this);
}

// The argument has no effect: the first camera is switched on and the second off, hitched or not.
void TruckAttach::SetTrailerCameras(bool /*trailerAttached*/) {
    if (rovanCamera1) rovanCamera1->SetActive(true);
    if (rovanCamera2) rovanCamera2->SetActive(false);
}

void TruckAttach::SetTruckCameraTrailerState(bool trailerAttached) {
    FindRovanCameras();
    if (!rovanCamera1) {
        Debug::LogError("TruckAttach: دوربین اصلی rovanCamera1 در Inspector تنظیم نشده!", this);
        return;
    }
    auto distances = rovanCamera1->GetComponentsInChildren<TrailerTPSDistance>(true);
    if (distances.empty()) {
        Debug::LogError(
            "TruckAttach: اسکریپت TrailerTPSDistance زیر دوربین اصلی rovanCamera1 پیدا نشد! آن را روی همان آبجکتی "
            "بگذار که Rovan_Camera دارد.",
            rovanCamera1.get());
        return;
    }
    Transform* truck = transform()->root();
    if (!truck->gameObject()->CompareTag("CarPlayer")) {
        GameObject* player = nullptr;
        // A tag lookup that throws counts as finding no player, and the hitch's own root stays the
        // truck.
        try {
            player = GameObject::FindWithTag("CarPlayer");
        } catch (const EngineException&) {
            player = nullptr;
        }
        if (player) truck = player->transform();
    }
    for (TrailerTPSDistance* d : distances) {
        d->truck = truck;
        d->trailerAttached = trailerAttached;
        Debug::Log(std::string("TruckAttach: main camera distance updated. Attached=") + fmt::Bool(trailerAttached) +
                       " | Truck=" + truck->name(),
                   d);
    }
}

void TruckAttach::At(BAR* bar) {
    if (IsNone(bar)) return;
    const bool repair = RepairDetached();
    // The repair flag is set while this trailer is still recorded as hitched. Without clearing
    // that record, the occupied check below would refuse to hitch it again.
    if (repair && attachedCargo == bar) {
        RemoveJoint(bar->GetComponent<CharacterJoint>(), true);
        attachedCargo = nullptr;
        cargoJoint = nullptr;
        bar->ResetAttachedState();
        Debug::Log("[TruckAttach] Cleared stale attachment state after repair for: " + bar->name(), this);
    }
    if (attachedCargo) return;
    if (repair)
        at = true;
    else if (!at)
        return;
    Debug::Log("[TruckAttach] Manual hitch trigger detected trailer: " + bar->name(), this);
    AttachCargoInternal(bar, true);
}

// Does nothing when a trailer is already hitched. Failures are only logged, so a caller that needs
// the outcome must look at attachedCargo afterwards.
void TruckAttach::AttachCargoInternal(BAR* bar, bool saveState) {
    if (IsNone(bar) || attachedCargo) return;

    Rigidbody* cargoBody = bar->GetComponent<Rigidbody>();
    if (cargoBody) {
        cargoBody->SetDetectCollisions(true);
        cargoBody->SetIsKinematic(false);
        Physics::SyncTransforms();
    }

    Rigidbody* truckBody = TruckBody();
    Transform* truckPoint = FindTruckAttachPoint();
    Transform* trailerPoint = FindTransformInHierarchy(bar->transform(), TrailerAttachPointName);

    if (!cargoBody || !truckBody) {
        Debug::LogError("Trailer یا Truck فاقد Rigidbody است.");
        return;
    }
    if (!truckPoint || !trailerPoint) {
        Debug::LogError(
            "اتصال انجام نشد. مطمئن شو داخل کامیون آبجکت AT و داخل تریلر آبجکت TrailerAttachPoint وجود دارند. نامها "
            "باید دقیقاً یکسان باشند.");
        return;
    }

    // Marks the truck as occupied before the pose changes, so code that asks for the hitched
    // trailer already gets this one. The failure path below has to take it back.
    attachedCargo = bar;
    PlayerPrefs::SetInt(DetachedAtRepairKey, 0);
    PlayerPrefs::Save();

    Transform* trailer = bar->transform();
    trailer->SetParent(nullptr, true);

    // Only a restore takes the saved pose. The translation below then closes whatever gap is left:
    // with the truck point at x = 2.0 and the trailer point at x = 1.7, the whole trailer moves by
    // 0.3.
    if (!saveState && CargoManager::Instance) CargoManager::Instance->ApplySavedAttachedPose(bar, truckPoint);

    trailerPoint = FindTransformInHierarchy(trailer, TrailerAttachPointName);
    if (!trailerPoint) {
        attachedCargo = nullptr;
        Debug::LogError("TrailerAttachPoint پس از بازیابی موقعیت تریلر پیدا نشد.");
        return;
    }

    // Pure translation: the trailer keeps the angle it stands at.
    trailer->SetPosition(trailer->position() + (truckPoint->position() - trailerPoint->position()));
    Physics::SyncTransforms();

    // Speed left over from before the move would otherwise pull on the new joint at its first
    // physics step.
    StopBody(cargoBody);

    // A joint left from an earlier hitch would hold the trailer along with the new one.
    RemoveJoint(bar->GetComponent<CharacterJoint>(), true);

    CharacterJoint* j = bar->gameObject()->AddComponent<CharacterJoint>();
    cargoJoint = j;
    j->SetAxis(Vector3(1, 0, 0));
    j->SetSwingAxis(Vector3(0, 1, 0));
    // Must be off, or the connected anchor set below would be computed by the engine instead.
    j->SetAutoConfigureConnectedAnchor(false);
    // Both anchors name the same world point, each in its own body's local space. The points were
    // just brought together, so the joint starts without a positional error to correct.
    j->SetAnchor(trailer->InverseTransformPoint(trailerPoint->position()));
    j->SetConnectedAnchor(truckBody->transform()->InverseTransformPoint(truckPoint->position()));
    j->SetConnectedBody(truckBody);
    // The limits are measured from the trailer standing straight behind the truck,
    // whatever angle it is hitched or restored at; otherwise a trailer hitched
    // jack-knifed would keep that angle as its centre and lock up on one side.
    j->SetZeroRotation(math::identity());
    // Limits are in degrees. Twist about the trailer's x axis runs from -7.8 to 38.3; swing 1,
    // about y, allows 112.2 to either side, and swing 2 allows 3 about the remaining axis.
    j->SetLowTwistLimit(SoftJointLimit{-7.8f, 0, 0});
    j->SetHighTwistLimit(SoftJointLimit{38.3f, 0, 0});
    j->SetSwing1Limit(SoftJointLimit{112.2f, 0, 0});
    j->SetSwing2Limit(SoftJointLimit{3, 0, 0});

    SetTruckCameraTrailerState(true);
    at = false;
    bar->RestoreAttachedState();
    SetTrailerCameras(false);
    if (ontriggerHolder()) ontrigger::setmodes(true);
    // A restore is not reported to the manager, since it replays a hitch that was saved before.
    if (saveState && CargoManager::Instance) CargoManager::Instance->CargoAttached(bar);
    Debug::Log("Cargo Attached. ID: " + std::to_string(bar->cargoID));
}

// Returns true when the trailer ends up hitched, including when it already was. A different
// trailer on the hitch is left there and the restore fails.
bool TruckAttach::RestoreCargo(BAR* bar) {
    Debug::Log("RestoreCargo METHOD CALLED");
    if (RepairDetached()) {
        Debug::Log("[TruckAttach] Automatic trailer restore skipped: trailer is detached at repair station.", this);
        return false;
    }
    if (IsNone(bar)) {
        Debug::LogError("RestoreCargo: بار null است.");
        return false;
    }
    if (attachedCargo) {
        if (attachedCargo == bar) return true;
        Debug::LogError("RestoreCargo: تریلر دیگری قبلاً متصل است: " + attachedCargo->name());
        return false;
    }
    const bool cargoBody = bar->GetComponent<Rigidbody>() != nullptr;
    const bool truckBody = TruckBody() != nullptr;
    Debug::Log("RestoreCargo | TruckAttach: " + name() + " | Cargo: " + bar->name() +
               " | Cargo Rigidbody: " + fmt::Bool(cargoBody) + " | Truck Rigidbody: " + fmt::Bool(truckBody));
    if (cargoBody && truckBody) {
        AttachCargoInternal(bar, false);
        // The attach can still give up, for instance when an attach point is missing, so success
        // is read from the field.
        return attachedCargo == bar;
    }
    Debug::LogError(std::string("بازیابی اتصال ناموفق است. Cargo Rigidbody: ") + fmt::Bool(cargoBody) +
                    ", Truck Rigidbody: " + fmt::Bool(truckBody));
    return false;
}

void TruckAttach::RemoveCargo() {
    BAR* trailer = attachedCargo.get();
    if (!trailer) {
        // With nothing to take off, the call still arms the hitch for the next trailer.
        at = true;
        return;
    }
    RemoveJoint(trailer->GetComponent<CharacterJoint>(), false);
    trailer->transform()->SetParent(nullptr, true);
    if (Rigidbody* body = trailer->GetComponent<Rigidbody>()) StopBody(body);
    SetTruckCameraTrailerState(false);
    // Cleared before the manager is told, so that the truck already reads as free during that
    // call; the local pointer keeps the trailer at hand for the remaining steps.
    attachedCargo = nullptr;
    cargoJoint = nullptr;
    at = true;
    SetTrailerCameras(false);
    if (ontriggerHolder()) ontrigger::setmodes(false);
    if (CargoManager::Instance) CargoManager::Instance->CargoRemoved(trailer);
    trailer->ResetAttachedState();
    Debug::Log("Cargo Removed. ID: " + std::to_string(trailer->cargoID));
}

// The point is searched for once and then kept in AT. While it is missing, each call searches
// again and logs an error.
Transform* TruckAttach::FindTruckAttachPoint() {
    if (AT) return AT.get();
    AT = FindTransformInHierarchy(transform()->root(), TruckAttachPointName);
    if (!AT) Debug::LogError("TruckAttach: آبجکت AT در Hierarchy کامیون پیدا نشد.");
    return AT.get();
}

Transform* TruckAttach::FindTransformInHierarchy(Transform* root, const std::string& targetName) {
    if (IsNone(root)) return nullptr;
    return root->FindDeep(targetName);
}

// Looks on this object first, then up through its ancestors, and last among its children, inactive
// ones included. Callers use the result only to decide whether to switch the modes.
ontrigger* TruckAttach::ontriggerHolder() const {
    if (auto* o = GetComponent<ontrigger>()) return o;
    for (Transform* p = transform()->parent(); p; p = p->parent())
        if (auto* o = p->gameObject()->GetComponent<ontrigger>()) return o;
    return GetComponentInChildren<ontrigger>(true);
}

// The hitch may sit on a child of the truck, so the body is looked for upwards from here.
Rigidbody* TruckAttach::TruckBody() const { return GetComponentInParent<Rigidbody>(); }
