#pragma once
// The confirm button of the cancel panel: runs the paid cancel and closes the panel.

#include "engine/Engine.h"

class ConfirmCancelMission : public engine::Behaviour {
public:
    engine::Ref<engine::GameObject> cancelPanel;  // the confirm panel

    // Bound to the confirm button.
    void ConfirmCancel();
};
