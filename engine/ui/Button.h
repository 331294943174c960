#pragma once
// A push button of the interface.

#include "engine/core/Event.h"
#include "engine/ui/Selectable.h"

namespace engine {

class Button : public Selectable {
public:
    Event<> onClick;

    // What a tap does: calls the click listeners when the button is
    // interactable, enabled and its object active; otherwise nothing.
    // Returns whether the click went through.
    bool Click();
};

}  // namespace engine
