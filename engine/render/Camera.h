#pragma once
// Cameras: which one draws, and how.

#include "engine/core/Behaviour.h"

namespace engine {

class Camera : public Behaviour {
public:
    float depth = 0;
    float fieldOfView = 60.0f;
    bool orthographic = false;
    float orthographicSize = 5.0f;

    // The first enabled camera tagged "MainCamera", or none.
    static Camera* main();
    // The camera drawing at the moment (the main camera headless).
    static Camera* current();
};

}  // namespace engine
