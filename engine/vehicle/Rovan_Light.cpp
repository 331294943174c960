#include "engine/vehicle/Rovan_Light.h"

#include "engine/Engine.h"
#include "engine/render/Light.h"
#include "engine/vehicle/Rovan_CarControllerV3.h"

void Rovan_Light::Awake() {
    car_ = GetComponentInParent<Rovan_CarControllerV3>();
    light_ = GetComponent<engine::Light>();
}

void Rovan_Light::Relink() {
    if (!car_) car_ = GetComponentInParent<Rovan_CarControllerV3>();
    if (!light_) light_ = GetComponent<engine::Light>();
}

bool Rovan_Light::OnLeft(const Rovan_CarControllerV3& car) const {
    // The side comes from where the lamp sits on the vehicle.
    return car.transform()->InverseTransformPoint(transform()->position()).x < 0;
}

void Rovan_Light::Update() {
    const Rovan_CarControllerV3* car = car_.get();
    engine::Light* light = light_.get();
    if (!car || !light) {
        Relink();
        car = car_.get();
        light = light_.get();
        if (!light || !car) return;
    }
    using Mode = Rovan_CarControllerV3::IndicatorsOn;
    bool on = false;
    switch (lightType) {
        case LightType::HeadLight:
        case LightType::ParkLight: on = car->lowBeamHeadLightsOn || car->highBeamHeadLightsOn; break;
        case LightType::HighBeamHeadLight: on = car->highBeamHeadLightsOn; break;
        case LightType::BrakeLight: on = car->brakeInput > 0.1f; break;
        case LightType::ReverseLight: on = car->direction < 0; break;
        case LightType::Indicator: {
            const Mode mode = car->indicatorsOn;
            if (mode != Mode::All && mode != Mode::Left && mode != Mode::Right) break;
            if (!(car->indicatorTimer < 0.5f)) break;  // the blink's dark half
            on = mode == Mode::All || (mode == Mode::Left) == OnLeft(*car);
            break;
        }
        case LightType::External: return;
    }
    light->intensity = on ? defaultIntensity : 0.0f;
}
