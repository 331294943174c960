#pragma once
// A picture asset (shared like materials): its size is all the headless engine keeps.

#include <memory>
#include <string>

#include "engine/core/Object.h"

namespace engine {

class Texture2D : public Object {
public:
    Texture2D(int width, int height, std::string name = "Texture2D")
        : Object(std::move(name)), width_(width < 0 ? 0 : width), height_(height < 0 ? 0 : height) {}
    int width() const { return width_; }
    int height() const { return height_; }

private:
    int width_, height_;
};

using Texture2DPtr = std::shared_ptr<Texture2D>;

}  // namespace engine
