/*
 * A click passes the shared interactability test first, and a refused one returns false without
 * invoking any listener.
 */
#include "engine/ui/Button.h"

#include "engine/core/GameObject.h"

namespace engine {

bool Selectable::IsInteractable() const {
    return interactable && enabled() && gameObject() && gameObject()->activeInHierarchy();
}

bool Button::Click() {
    if (!IsInteractable()) return false;
    onClick.Invoke();
    return true;
}

}  // namespace engine
