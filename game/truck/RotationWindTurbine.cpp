/*
 * Scales the turn by the frame time, so the rate does not depend on the frame rate: at Speed 50, a
 * 0.02 s frame turns 1 degree.
 */
#include "game/truck/RotationWindTurbine.h"

void RotationWindTurbine::Update() {
    const float a = Speed * engine::Time::deltaTime * (RotateDirection ? 1.0f : -1.0f);
    transform()->Rotate({0, a, 0}, false);
}
