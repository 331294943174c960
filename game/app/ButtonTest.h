#pragma once
// A button that proves the second canvas answers: writes one line to the log.

#include "engine/core/Behaviour.h"

class ButtonTest : public engine::Behaviour {
public:
    void TestButton();
};
