#pragma once
// A text label of the interface.

#include <string>

#include "engine/core/Behaviour.h"
#include "engine/math/Math.h"

namespace engine {

class Text : public Behaviour {
public:
    std::string text;
    Color color = Color::black();
    int fontSize = 14;
};

}  // namespace engine
