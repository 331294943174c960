#pragma once
// Pause and resume: the time scale and the pause panel.

#include "engine/core/Behaviour.h"
#include "engine/core/Ref.h"

class PuaseButton : public engine::Behaviour {
public:
    engine::Ref<engine::GameObject> Panel_Puase;  // the pause panel

    // Time scale 0, the pause panel shown.
    void pause();
    // Time scale 1, the pause panel hidden.
    void resume();
};
