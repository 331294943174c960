#pragma once
// The settings panel: opened and closed by buttons.

#include "engine/core/Behaviour.h"
#include "engine/core/Ref.h"

class setting : public engine::Behaviour {
public:
    engine::Ref<engine::GameObject> panelsetting;  // the settings panel

    void opensetting();
    void closesetting();
};
