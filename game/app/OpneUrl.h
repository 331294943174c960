#pragma once
// A button that opens a link in the device's handler.

#include <string>

#include "engine/core/Behaviour.h"

class OpneUrl : public engine::Behaviour {
public:
    std::string Link;  // the address to open (set in the scene)

    // Hands Link to the platform's opener.
    void OpenUrl();
};
