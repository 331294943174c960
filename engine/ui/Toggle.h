#pragma once
// An on/off switch of the interface.

#include "engine/core/Event.h"
#include "engine/ui/Selectable.h"

namespace engine {

class Toggle : public Selectable {
public:
    // Called with the new state whenever it changes.
    Event<bool> onValueChanged;

    bool isOn() const { return on_; }
    void SetIsOn(bool on);
    void SetIsOnWithoutNotify(bool on) { on_ = on; }
    // What a tap does: flips the state when the toggle can be operated; returns whether it did.
    bool Click();

private:
    bool on_ = false;
};

}  // namespace engine
