#pragma once
// The vehicle package's customiser: edits the active player vehicle's
// suspension and keeps the settings in the package's own store.

#include <string>

#include "engine/core/Behaviour.h"
#include "engine/core/Ref.h"
#include "engine/ui/Slider.h"

class Rovan_CarControllerV3;
class GarageManager;
class Customizatio;

class Rovan_Customizer : public engine::Behaviour {
public:
    // Edits of the active player vehicle (metres of suspension travel).
    void SetFrontSuspensionDistance(float d);
    void SetRearSuspensionDistance(float d);
    float frontSuspensionDistance() const { return front_; }
    float rearSuspensionDistance() const { return rear_; }

    // The controls that edit the two distances (optional); they show the
    // vehicle's settings whenever Load or Start reads them.
    engine::Ref<engine::Slider> frontSlider;
    engine::Ref<engine::Slider> rearSlider;

    // Stores the active player vehicle's settings.
    void Save();
    // Puts the stored settings back on the active player vehicle and refreshes
    // the controls. With nothing readable stored for it, the vehicle gets back
    // the settings it had when last saved or loaded (or, before that, when this
    // customiser first changed it): an edit that was not saved never stays.
    void Load();

    // The package's store, per vehicle: a key under which the settings live.
    static std::string StoreKey(const Rovan_CarControllerV3& car);
    // Applies stored settings to any vehicle (spawned vehicles get theirs).
    static bool ApplyStored(Rovan_CarControllerV3& car);

    void Start() override;

    // This game's additions: the garage that charges a height change and the
    // height panel that closes after it. SaveCustomization, the confirm
    // button's save, is defined with the garage (game/garage/Customizatio.cpp).
    engine::Ref<GarageManager> garage;
    engine::Ref<Customizatio> cus;
    void SaveCustomization();

private:
    // Edits the player vehicle, remembering first how it was.
    void Apply();
    // Remembers `car`'s settings as the ones an unsaved edit goes back to.
    void Keep(Rovan_CarControllerV3& car);
    void RefreshControls();

    float front_ = 0;
    float rear_ = 0;
    engine::Ref<Rovan_CarControllerV3> kept_;  // the vehicle whose settings are kept below
    float keptFront_ = 0;
    float keptRear_ = 0;
};
