#pragma once
// Switches between the main chase camera and the ring camera from the HUD.

#include "engine/Engine.h"

class ScriptSwitchCamera : public engine::Behaviour {
public:
    engine::Ref<engine::GameObject> MainCamera;
    engine::Ref<engine::GameObject> RingCamera;

    // Main camera shown, ring camera hidden.
    void SwitchTOMain();
    // Ring camera shown, main camera hidden.
    void SwitchToNoise();

private:
    bool Ready() const;
};
