#pragma once
// The base of interface controls the player can operate.

#include "engine/core/Behaviour.h"
#include "engine/core/Ref.h"
#include "engine/ui/Graphic.h"

namespace engine {

class Selectable : public Behaviour {
public:
    bool interactable = true;
    // The graphic the control's colour transitions act on (may be none).
    Ref<Graphic> targetGraphic;

    // Interactable, enabled and on an active object: whether the player can operate it now.
    bool IsInteractable() const;
};

}  // namespace engine
