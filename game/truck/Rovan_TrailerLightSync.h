#pragma once
// For trailers whose lamps are the vehicle package's lamps: takes them over
// from the package and lights them every frame from the hitched truck's
// controller. A HUD button switches the synchronisation off (all dark) and on.
// The trailer's wheels brake with the truck, as every trailer's do, whatever
// the lamps are doing.

#include <vector>

#include "engine/core/Behaviour.h"
#include "engine/core/Event.h"
#include "engine/core/Ref.h"
#include "engine/render/Light.h"
#include "engine/ui/Button.h"
#include "game/truck/TrailerWheelBrakes.h"

class BAR;
class Rovan_CarControllerV3;
class TruckAttach;
class Rovan_Light;

class Rovan_TrailerLightSync : public engine::Behaviour {
public:
    engine::Ref<engine::Button> controlButton;  // toggles the synchronisation
    bool syncEnabled = true;
    float fallbackIntensity = 1.0f;  // when neither the package lamp nor its light has one (minimum 0.01)

    void ToggleSync();
    void SetSyncEnabled(bool value);

    BAR* thisTrailer() const { return thisTrailer_.get(); }
    Rovan_CarControllerV3* truckController() const { return truckController_.get(); }
    bool initialized() const { return initialized_; }
    const std::vector<float>& originalIntensities() const { return originalIntensities_; }
    const std::vector<engine::Ref<engine::WheelCollider>>& trailerWheels() const { return brakes_.wheels(); }

    // Called when created: the trailer, the button's listener, the lamps and the wheels.
    void Awake() override;
    // Called when enabled: the trailer and the lamps, if not found yet.
    void OnEnable() override;
    // Called every frame: the lamps and the wheel brakes follow the hitched truck, or are dark and released.
    void Update() override;
    // Called when disabled: the trailer wheels get their own brake torques back.
    void OnDisable() override;
    // Called when destroyed: the button's listener is removed.
    void OnDestroy() override;

private:
    void FindTrailer();
    void InitializeLights();
    void UpdateTrailerLights();
    void SetAllLights(float intensity);

    engine::Ref<BAR> thisTrailer_;
    engine::Ref<Rovan_CarControllerV3> truckController_;
    std::vector<engine::Ref<Rovan_Light>> trailerLights_;
    std::vector<engine::Ref<engine::Light>> lightComponents_;
    std::vector<float> originalIntensities_;
    std::vector<bool> parkLightsFound_;
    bool initialized_ = false;
    engine::Ref<engine::Button> listenedButton_;
    engine::Event<>::Token listener_ = 0;
    TrailerWheelBrakes brakes_;
    // The truck the wheels brake with, kept while hitched to the same hitch.
    engine::Ref<Rovan_CarControllerV3> brakeTruck_;
    engine::Ref<TruckAttach> brakeHitch_;
};
