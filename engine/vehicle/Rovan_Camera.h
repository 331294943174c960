#pragma once
// The vehicle package's chase camera: follows the active player vehicle from
// behind at its third-person distance and height.

#include "engine/core/Behaviour.h"
#include "engine/core/Ref.h"

class Rovan_CarControllerV3;

class Rovan_Camera : public engine::Behaviour {
public:
    engine::Ref<Rovan_CarControllerV3> cameraTarget;  // none: the active player vehicle
    float TPSDistance = 6.0f;  // m behind the vehicle
    float TPSHeight = 2.0f;    // m above it

    // Called once per frame after every Update: places the camera behind its target.
    void LateUpdate() override;
};
