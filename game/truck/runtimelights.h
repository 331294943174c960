#pragma once
// The headlight mode cycle: low beam, high beam, off, from the HUD button or
// the key L (the key alternates with off).

#include "engine/core/Behaviour.h"

class runtimelights : public engine::Behaviour {
public:
    int mod = 0;  // 0: the next press gives low beam, 1: high beam, 2: off

    // HUD headlight button: one step of the cycle.
    void light();

    // Called when enabled: every projector off; the step is kept.
    void OnEnable() override;
    // Called every frame: the key L.
    void Update() override;
};
