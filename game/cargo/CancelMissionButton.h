#pragma once
// Shows the cancel-mission button only while a mission runs with its trailer hitched.

#include "engine/Engine.h"

class CancelMissionButton : public engine::Behaviour {
public:
    engine::Ref<engine::GameObject> cancelButtonObject;  // the button to show or hide
    bool lastState = false;                              // the visibility last logged

    // Shows or hides the button and logs when its visibility changes.
    void Update() override;
};
