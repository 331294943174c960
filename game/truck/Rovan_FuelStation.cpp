/*
 * While a collider stays in the trigger, chooses the HUD panels from the car's state: tank full,
 * engine running, or ready to buy. The first collider that belongs to a car fills targetVehicle_,
 * and later calls keep that car for as long as the reference holds. Leaving hides PanelPomp only.
 */
#include "game/truck/Rovan_FuelStation.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "engine/Engine.h"
#include "engine/physics/Collider.h"
#include "engine/vehicle/Rovan_CarControllerV3.h"
#include "game/truck/Slidergra.h"

using namespace engine;

namespace {
// The whole part of a fuel figure (a non-finite one counts as 0).
long long Whole(float v) { return std::isfinite(v) ? static_cast<long long>(std::clamp(v, -1e9f, 1e9f)) : 0; }

void Show(const Ref<GameObject>& go, bool on) {
    if (GameObject* g = go.get()) g->SetActive(on);
}
}  // namespace

void Rovan_FuelStation::OnTriggerStay(Collider& other) {
    if (!targetVehicle_)
        if (auto* c = other.GetComponentInParent<Rovan_CarControllerV3>()) targetVehicle_ = c;
    Rovan_CarControllerV3* car = targetVehicle_.get();
    Slidergra* hud = slidergra.get();
    if (!car || !hud) return;
    Show(hud->PanelPomp, true);
    // The full tank is tested before the engine, so a full car gets PanelFuelGas even with its
    // engine running.
    if (car->fuelTank == car->fuelTankCapacity) {
        Show(hud->PanelFuelGas, true);
        Show(hud->PanelBuy, false);
    } else if (car->engineRunning) {
        Show(hud->PanelTxtTurnOffCar, true);
        Show(hud->PanelBuy, false);
        Show(hud->PanelFuelGas, false);
    } else {
        Slider* amount = hud->_slider1.get();
        if (Text* t = hud->_text.get(); t && amount) t->text = std::to_string(Whole(amount->value()));
        // Both figures are cut to whole units before subtracting: a capacity of 100 with 40.7 in
        // the tank gives a limit of 60.
        if (amount)
            amount->SetMaxValue(static_cast<float>(Whole(car->fuelTankCapacity) - Whole(car->fuelTank)));
        Show(hud->PanelBuy, true);
        Show(hud->PanelTxtTurnOffCar, false);
        Show(hud->PanelFuelGas, false);
    }
}

void Rovan_FuelStation::OnTriggerExit(Collider&) {
    if (Slidergra* hud = slidergra.get()) Show(hud->PanelPomp, false);
}
