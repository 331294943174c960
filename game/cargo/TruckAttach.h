#pragma once
// The truck side of the trailer hitch. The player truck's component publishes
// itself in `ins`; a trailer within range asks it (`At`) to hitch, which snaps
// the trailer's "TrailerAttachPoint" onto the truck's "AT" and joins the two
// bodies with a character joint of fixed limits. After a scene load the
// mission restore re-hitches the saved trailer (`RestoreCargo`) without
// starting a new mission.

#include <string>

#include "engine/Engine.h"

class BAR;
class ontrigger;
namespace engine {
class Rigidbody;
class CharacterJoint;
}  // namespace engine

class TruckAttach : public engine::Behaviour {
public:
    engine::Ref<engine::GameObject> rovanCamera1;  // main chase-camera object "RovanCamera=0"
    engine::Ref<engine::GameObject> rovanCamera2;  // second camera object "RovanCamera=1"
    static inline engine::Ref<TruckAttach> ins;    // the player truck's hitch
    bool at = true;                                // armed: a trailer within range is hitched
    engine::Ref<BAR> attachedCargo;                // the hitched trailer
    engine::Ref<engine::Transform> AT;             // the truck's hitch point, cached once found

    static constexpr const char* TruckAttachPointName = "AT";
    static constexpr const char* TrailerAttachPointName = "TrailerAttachPoint";
    static constexpr const char* DetachedAtRepairKey = "TrailerDetachedAtRepair";

    // Finds the camera objects and publishes this truck.
    void Awake() override;
    // Withdraws the publication when it is this component.
    void OnDestroy() override;

    // Hitch request from a trailer's proximity check.
    void At(BAR* bar);
    // Re-hitch after a scene load; true when `bar` is hitched afterwards.
    bool RestoreCargo(BAR* bar);
    // Unhitches whatever is hitched and re-arms the truck.
    void RemoveCargo();

    // The joint this component made on the hitched trailer (none when nothing is hitched).
    engine::CharacterJoint* joint() const { return cargoJoint.get(); }
    // The truck's hitch point "AT" (cached once found; an error is logged while missing).
    engine::Transform* FindTruckAttachPoint();
    // The first transform named `targetName` under `root`, itself included.
    static engine::Transform* FindTransformInHierarchy(engine::Transform* root, const std::string& targetName);

private:
    engine::Ref<engine::CharacterJoint> cargoJoint;  // the joint this component made on the hitched trailer

    void FindRovanCameras();
    void SetTrailerCameras(bool trailerAttached);
    void SetTruckCameraTrailerState(bool trailerAttached);
    void AttachCargoInternal(BAR* bar, bool saveState);
    ontrigger* ontriggerHolder() const;
    engine::Rigidbody* TruckBody() const;
};
