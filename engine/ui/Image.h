#pragma once
// Images of the interface: a tinted image, and a raw image showing a texture.

#include "engine/render/Texture2D.h"
#include "engine/ui/Graphic.h"

namespace engine {

class Image : public Graphic {};

class RawImage : public Graphic {
public:
    Texture2DPtr texture;  // none shows nothing
};

}  // namespace engine
