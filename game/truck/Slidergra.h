#pragma once
// The fuel gauge of the HUD, coloured by a gradient, and the panels of the
// fuel stations: the amount to refuel and the buy button (refuelling is free).

#include "engine/core/Behaviour.h"
#include "engine/core/GameObject.h"
#include "engine/core/Ref.h"
#include "engine/render/Gradient.h"
#include "engine/ui/Slider.h"
#include "engine/ui/Text.h"

class Rovan_CarControllerV3;

class Slidergra : public engine::Behaviour {
public:
    engine::Ref<Rovan_CarControllerV3> targetVehicle;  // found at start
    engine::Gradient Gradient;                        // gauge colour by fill, 0 empty .. 1 full
    engine::Ref<engine::Slider> _slider1;             // amount to refuel
    engine::Ref<engine::Slider> slider;               // the gauge
    engine::Ref<engine::Text> _text;                  // the chosen amount
    engine::Ref<engine::GameObject> PanelTxtTurnOffCar;
    engine::Ref<engine::GameObject> PanelBuy;
    engine::Ref<engine::GameObject> PanelFuelGas;
    engine::Ref<engine::GameObject> PanelPomp;

    // Buy button: adds the chosen amount to the tank.
    void BuyGas();
    // Back button: hides the station panel.
    void BackButton();

    // Called at start: takes the first active vehicle; the gauge's maximum is its fuel now.
    void Start() override;
    // Called every frame: the gauge follows the tank.
    void Update() override;

private:
    void Colour(float t) const;
};
