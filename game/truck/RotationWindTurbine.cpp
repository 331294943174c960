#include "game/truck/RotationWindTurbine.h"

#include <bit>

void RotationWindTurbine::Update() {
    using engine::Quaternion;
    const float a = Speed * engine::Time::deltaTime * (RotateDirection ? 1.0f : -1.0f);
    // The turn in own space by the Euler angles (0, a, 0), made as the engine
    // makes it (the turn about y, then the two zero turns, each the identity)
    // without working out the two zero turns' sines and cosines. With a
    // steady rate and frame time the angle is the same every frame: the turn
    // is made again only when its bits differ from the last one's.
    const std::uint32_t bits = std::bit_cast<std::uint32_t>(a);
    if (!turnKnown_ || turnAngle_ != bits) {
        const Quaternion none(1, 0, 0, 0);
        turn_ = glm::angleAxis(a * engine::math::Deg2Rad, engine::Vector3(0, 1, 0)) * none * none;
        turnAngle_ = bits;
        turnKnown_ = true;
    }
    engine::Transform* t = transform();
    t->SetLocalRotation(t->localRotation() * turn_);
}
