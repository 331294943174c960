#pragma once
// The vehicle package's lamp: drives the engine light on its object from the
// state of the vehicle controller above it.

#include "engine/core/Behaviour.h"
#include "engine/core/Ref.h"

class Rovan_CarControllerV3;
namespace engine {
class Light;
}

class Rovan_Light : public engine::Behaviour {
public:
    enum class LightType {
        HeadLight = 0,
        BrakeLight = 1,
        ReverseLight = 2,
        Indicator = 3,
        ParkLight = 4,
        HighBeamHeadLight = 5,
        External = 6,
    };

    LightType lightType = LightType::HeadLight;
    float defaultIntensity = 1.0f;  // intensity when fully lit

    // Called when created: finds the controller above and the light on the own object.
    void Awake() override;
    // Called every frame: lights the lamp by its type and the controller's state.
    void Update() override;

private:
    // The frame step past a handle that names none: the controller and the
    // light looked up again, then the lamp lit (kept out of line, with the
    // side test: most frames need neither).
    [[gnu::noinline]] void RelinkAndShow();
    [[gnu::noinline]] bool OnLeft(const Rovan_CarControllerV3& car) const;
    // The lamp lit by its type and the controller's state; the indicator's
    // own (with its side test) out of line.
    void Show(const Rovan_CarControllerV3& car, engine::Light& light);
    [[gnu::noinline]] void ShowIndicator(const Rovan_CarControllerV3& car, engine::Light& light);

    engine::Ref<Rovan_CarControllerV3> car_;
    engine::Ref<engine::Light> light_;
};
