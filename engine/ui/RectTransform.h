#pragma once
// Marks an object as part of the interface (the layout transform of interface
// objects): `go->GetComponent<RectTransform>()` tells interface objects apart.
// Its rectangle places the object on the screen; an empty one leaves the place
// to the automatic layout of the screen capture.

#include "engine/core/Component.h"
#include "engine/math/Math.h"

namespace engine {

class RectTransform : public Component {
public:
    // Screen pixels: x from the left edge, y from the top edge.
    Rect rect{0, 0, 0, 0};
};

}  // namespace engine
