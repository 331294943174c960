#pragma once
// The developer's screenshot key: while F11 is held, every frame captures the
// screen to "Tollvane.png" (the same file each time).

#include "engine/core/Behaviour.h"

class NewBehaviourScript : public engine::Behaviour {
public:
    // Captures the screen to "Tollvane.png" in the default place (the profile folder).
    void Capcher();
    // One capture per frame while F11 is held.
    void Update() override;
};
