#pragma once
// A text label of the interface.

#include <string>

#include "engine/ui/Graphic.h"

namespace engine {

class Text : public Graphic {
public:
    Text() { color = Color::black(); }
    std::string text;
    int fontSize = 14;
};

}  // namespace engine
