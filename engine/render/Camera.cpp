/*
 * Finds the main camera by a fresh search on every call; current() returns that same camera.
 */
#include "engine/render/Camera.h"

#include "engine/Engine.h"

namespace engine {

Camera* Camera::main() {
    for (Camera* c : FindObjectsOfType<Camera>(false))
        if (c->enabled() && c->CompareTag("MainCamera")) return c;
    return nullptr;
}
Camera* Camera::current() { return main(); }

}  // namespace engine
