#include "engine/ui/Button.h"

#include "engine/core/GameObject.h"

namespace engine {

bool Button::Click() {
    if (!interactable || !enabled() || !gameObject()->activeInHierarchy()) return false;
    onClick.Invoke();
    return true;
}

}  // namespace engine
