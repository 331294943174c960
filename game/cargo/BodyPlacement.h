#pragma once
// Moving a truck's or trailer's body by hand: the pose and the motion taken
// off it together, as every teleport, restore and reset of the game does.

#include "engine/math/Math.h"
#include "engine/physics/Rigidbody.h"

namespace bodyplace {

// Takes all linear and angular motion off `body`.
void Stop(engine::Rigidbody& body);
// Puts `body` (its transform with it) at a world pose, then stops it.
void PlaceAndStop(engine::Rigidbody& body, const engine::Vector3& position, const engine::Quaternion& rotation);

}  // namespace bodyplace
