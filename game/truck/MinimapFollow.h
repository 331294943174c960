#pragma once
// The step the two minimap cameras share.

#include "engine/Engine.h"

namespace minimap {

// The heading (yaw) of a rotation in degrees, in [0, 360): bit for bit the y
// of math::EulerAngles, worked out without the other two angles.
float HeadingDegrees(const engine::Quaternion& rotation);

// The turn about the right axis by `pitch` degrees, as the engine's Euler
// turn makes it (the same every time: a camera makes its own once).
engine::Quaternion Tilt(float pitch);

// Looks up the object tagged "CarPlayer" into `truck`; with one, puts `camera`
// over it (its x and z, the camera's own height) turned to the Euler angles
// (pitch, its yaw, 0), where `tilt` is Tilt(pitch).
void Follow(engine::Transform& camera, engine::Ref<engine::GameObject>& truck, const engine::Quaternion& tilt);

}  // namespace minimap
