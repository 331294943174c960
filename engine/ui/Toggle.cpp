/*
 * Taps flip the state through SetIsOn, so listeners hear of changes but not of repeated states.
 */
#include "engine/ui/Toggle.h"

namespace engine {

void Toggle::SetIsOn(bool on) {
    if (on == on_) return;
    on_ = on;
    onValueChanged.Invoke(on_);
}

bool Toggle::Click() {
    if (!IsInteractable()) return false;
    SetIsOn(!on_);
    return true;
}

}  // namespace engine
