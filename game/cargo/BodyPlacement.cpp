/*
 * Writes a body's position and rotation, then zeroes both velocities so that earlier motion does
 * not carry it off.
 */
#include "game/cargo/BodyPlacement.h"

namespace bodyplace {

void Stop(engine::Rigidbody& body) {
    body.SetVelocity(engine::math::zero());
    body.SetAngularVelocity(engine::math::zero());
}

void PlaceAndStop(engine::Rigidbody& body, const engine::Vector3& position, const engine::Quaternion& rotation) {
    body.SetPosition(position);
    body.SetRotation(rotation);
    Stop(body);
}

}  // namespace bodyplace
