#include "game/truck/RotationWindTurbine.h"

void RotationWindTurbine::Update() {
    using engine::Quaternion;
    const float a = Speed * engine::Time::deltaTime * (RotateDirection ? 1.0f : -1.0f);
    // The turn in own space by the Euler angles (0, a, 0), made as the engine
    // makes it (the turn about y, then the two zero turns, each the identity)
    // without working out the two zero turns' sines and cosines.
    const Quaternion none(1, 0, 0, 0);
    const Quaternion turn = glm::angleAxis(a * engine::math::Deg2Rad, engine::Vector3(0, 1, 0)) * none * none;
    engine::Transform* t = transform();
    t->SetLocalRotation(t->localRotation() * turn);
}
