/*
 * Shows the fuel of the vehicle chosen in Start on a slider and adds bought fuel to that same
 * vehicle. BuyGas changes only the tank; the gauge follows at the next Update.
 */
#include "game/truck/Slidergra.h"

#include "engine/Engine.h"
#include "engine/vehicle/Rovan_CarControllerV3.h"

using namespace engine;

void Slidergra::Colour(float t) const {
    Slider* s = slider.get();
    if (!s) return;
    if (Graphic* g = s->targetGraphic.get()) g->color = Gradient.Evaluate(t);
}

void Slidergra::Start() {
    targetVehicle = nullptr;
    for (Rovan_CarControllerV3* c : FindObjectsOfType<Rovan_CarControllerV3>())
        if (c->isActiveAndEnabled()) {
            targetVehicle = c;
            break;
        }
    Rovan_CarControllerV3* car = targetVehicle.get();
    if (!car) return;
    if (Slider* s = slider.get()) s->SetMaxValue(car->fuelTank);
    Colour(1.0f);
}

void Slidergra::Update() {
    Rovan_CarControllerV3* car = targetVehicle.get();
    Slider* s = slider.get();
    if (!car || !s) return;
    s->SetValue(car->fuelTank);
    // Read after SetValue, so the colour fits the new fill: with a minimum of 0 and a maximum of
    // 60, fuel 15 gives 0.25.
    Colour(s->normalizedValue());
}

void Slidergra::BuyGas() {
    Rovan_CarControllerV3* car = targetVehicle.get();
    Slider* amount = _slider1.get();
    if (car && amount) car->fuelTank += amount->value();
    Console::WriteLine("BuyGas");
}

void Slidergra::BackButton() {
    if (GameObject* p = PanelPomp.get()) p->SetActive(false);
}
