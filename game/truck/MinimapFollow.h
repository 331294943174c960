#pragma once
// The step the two minimap cameras share.

#include "engine/Engine.h"

namespace minimap {

// Looks up the object tagged "CarPlayer" into `truck`; with one, puts `camera`
// over it (its x and z, the camera's own height) turned to (pitch, its yaw, 0).
void Follow(engine::Transform& camera, engine::Ref<engine::GameObject>& truck, float pitch);

}  // namespace minimap
