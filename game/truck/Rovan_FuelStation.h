#pragma once
// The vehicle package's fuel station as the game uses it: a trigger volume
// that shows the HUD's station panels while a vehicle stands in it. It does
// not refuel by itself; the HUD's buy button does.

#include "engine/core/Behaviour.h"
#include "engine/core/Ref.h"

class Rovan_CarControllerV3;
class Slidergra;

class Rovan_FuelStation : public engine::Behaviour {
public:
    engine::Ref<Slidergra> slidergra;  // the HUD whose panels the station drives

    // The first vehicle that stayed in the trigger (kept for good), or none.
    Rovan_CarControllerV3* targetVehicle() const { return targetVehicle_.get(); }

    // Called every physics step for each collider inside the trigger: the panel step.
    void OnTriggerStay(engine::Collider& other) override;
    // Called when a collider leaves the trigger: the station panel is hidden.
    void OnTriggerExit(engine::Collider& other) override;

private:
    engine::Ref<Rovan_CarControllerV3> targetVehicle_;
};
