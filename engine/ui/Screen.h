#pragma once
// The size of the (virtual) screen the interface is laid out on, in pixels.

namespace engine {

struct Screen {
    static inline int width = 1920;
    static inline int height = 1080;
};

}  // namespace engine
