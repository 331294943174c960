#pragma once
// The base of every visible interface element: something drawn in a colour.

#include "engine/core/Behaviour.h"
#include "engine/math/Math.h"

namespace engine {

class Graphic : public Behaviour {
public:
    Color color = Color::white();
};

}  // namespace engine
