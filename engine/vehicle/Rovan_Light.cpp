#include "engine/vehicle/Rovan_Light.h"

#include "engine/Engine.h"
#include "engine/render/Light.h"
#include "engine/vehicle/Rovan_CarControllerV3.h"

void Rovan_Light::Awake() { car_ = GetComponentInParent<Rovan_CarControllerV3>(); }

void Rovan_Light::Update() {
    if (!car_) car_ = GetComponentInParent<Rovan_CarControllerV3>();
    auto* light = GetComponent<engine::Light>();
    const Rovan_CarControllerV3* car = car_.get();
    if (!light || !car) return;
    using Mode = Rovan_CarControllerV3::IndicatorsOn;
    bool on = false;
    switch (lightType) {
        case LightType::HeadLight:
        case LightType::ParkLight: on = car->lowBeamHeadLightsOn || car->highBeamHeadLightsOn; break;
        case LightType::HighBeamHeadLight: on = car->highBeamHeadLightsOn; break;
        case LightType::BrakeLight: on = car->brakeInput > 0.1f; break;
        case LightType::ReverseLight: on = car->direction < 0; break;
        case LightType::Indicator: {
            // The side comes from where the lamp sits on the vehicle.
            const bool left = car->transform()->InverseTransformPoint(transform()->position()).x < 0;
            const bool side = car->indicatorsOn == Mode::All || (car->indicatorsOn == Mode::Left && left) ||
                              (car->indicatorsOn == Mode::Right && !left);
            on = side && car->indicatorTimer < 0.5f;
            break;
        }
        case LightType::External: return;
    }
    light->intensity = on ? defaultIntensity : 0.0f;
}
