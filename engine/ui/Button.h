#pragma once
// A push button of the interface.

#include "engine/core/Behaviour.h"
#include "engine/core/Event.h"

namespace engine {

class Button : public Behaviour {
public:
    Event<> onClick;
    bool interactable = true;

    // What a tap does: calls the click listeners when the button is
    // interactable, enabled and its object active; otherwise nothing.
    // Returns whether the click went through.
    bool Click();
};

}  // namespace engine
