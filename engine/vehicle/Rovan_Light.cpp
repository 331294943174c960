#include "engine/vehicle/Rovan_Light.h"

#include "engine/Engine.h"
#include "engine/render/Light.h"
#include "engine/vehicle/Rovan_CarControllerV3.h"

void Rovan_Light::Awake() {
    car_ = GetComponentInParent<Rovan_CarControllerV3>();
    light_ = GetComponent<engine::Light>();
}

bool Rovan_Light::OnLeft(const Rovan_CarControllerV3& car) const {
    // The side comes from where the lamp sits on the vehicle.
    return car.transform()->InverseTransformPoint(transform()->position()).x < 0;
}

void Rovan_Light::Update() {
    const Rovan_CarControllerV3* car = car_.get();
    engine::Light* light = light_.get();
    if (!car || !light) [[unlikely]] return RelinkAndShow();
    Show(*car, *light);
}

void Rovan_Light::RelinkAndShow() {
    if (!car_) car_ = GetComponentInParent<Rovan_CarControllerV3>();
    if (!light_) light_ = GetComponent<engine::Light>();
    const Rovan_CarControllerV3* car = car_.get();
    engine::Light* light = light_.get();
    if (light && car) Show(*car, *light);
}

// The lamp lit by its type and the controller's state. In line in the frame
// step, which then calls nothing for every type but the indicator.
[[gnu::always_inline]] inline void Rovan_Light::Show(const Rovan_CarControllerV3& car, engine::Light& light) {
    bool on = false;
    switch (lightType) {
        case LightType::HeadLight:
        case LightType::ParkLight: on = car.lowBeamHeadLightsOn || car.highBeamHeadLightsOn; break;
        case LightType::HighBeamHeadLight: on = car.highBeamHeadLightsOn; break;
        case LightType::BrakeLight: on = car.brakeInput > 0.1f; break;
        case LightType::ReverseLight: on = car.direction < 0; break;
        case LightType::Indicator: return ShowIndicator(car, light);
        case LightType::External: return;
    }
    light.intensity = on ? defaultIntensity : 0.0f;
}

void Rovan_Light::ShowIndicator(const Rovan_CarControllerV3& car, engine::Light& light) {
    using Mode = Rovan_CarControllerV3::IndicatorsOn;
    const Mode mode = car.indicatorsOn;
    bool on = false;
    // Dark in the blink's dark half.
    if ((mode == Mode::All || mode == Mode::Left || mode == Mode::Right) && car.indicatorTimer < 0.5f)
        on = mode == Mode::All || (mode == Mode::Left) == OnLeft(car);
    light.intensity = on ? defaultIntensity : 0.0f;
}
