#pragma once
// Marks an object as part of the interface (the layout transform of interface
// objects): `go->GetComponent<RectTransform>()` tells interface objects apart.

#include "engine/core/Component.h"

namespace engine {

class RectTransform : public Component {};

}  // namespace engine
