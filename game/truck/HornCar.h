#pragma once
// The horn on the key H: sounds while the key is held.

#include "engine/core/Behaviour.h"

class HornCar : public engine::Behaviour {
public:
    // Called every frame: H down plays the audio source on this object, H up stops it.
    void Update() override;
};
