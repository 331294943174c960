#include "game/truck/MinimapFollow.h"

#include <cmath>
#include <cstring>
#include <string>

namespace minimap {

using engine::Quaternion;
using engine::Vector3;

float HeadingDegrees(const Quaternion& rotation) {
    // The y of the engine's Euler angles, made by the same steps in double
    // precision: the rotation's matrix, its column cosine of the pitch, and
    // the arc tangent of the heading alone (the pitch's and roll's are not
    // needed here).
    const glm::dquat q = glm::normalize(glm::dquat(rotation.w, rotation.x, rotation.y, rotation.z));
    const glm::dmat3 m = glm::mat3_cast(q);
    const double r10 = m[0][1], r11 = m[1][1];
    const double cx = std::sqrt(r10 * r10 + r11 * r11);
    // Gimbal lock (the pitch at a right angle) folds the roll into the heading.
    const double y = cx > 1e-9 ? std::atan2(m[2][0], m[2][2]) : std::atan2(-m[0][2], m[0][0]);
    constexpr double kDeg = 180.0 / 3.14159265358979323846;
    double wrapped = std::fmod(y * kDeg, 360.0);
    if (wrapped < 0) wrapped += 360.0;
    float degrees = static_cast<float>(wrapped);
    if (degrees >= 360.0f) degrees -= 360.0f;
    return degrees + 0.0f;  // never -0
}

namespace {

// The turn about the up axis by the heading (yaw) of a rotation. Both minimap
// cameras turn with the same truck every frame: the turn last worked out is
// kept with the rotation it came from, and given again while the truck is
// turned the same (bit for bit).
struct Heading {
    Quaternion asked;
    Quaternion turn;
    bool known = false;
};
Heading g_heading;

const Quaternion& HeadingTurn(const Quaternion& rotation) {
    Heading& h = g_heading;
    if (!h.known || std::memcmp(&h.asked, &rotation, sizeof rotation) != 0) {
        const float yaw = HeadingDegrees(rotation);
        h.turn = glm::angleAxis(yaw * engine::math::Deg2Rad, Vector3(0, 1, 0));
        h.asked = rotation;
        h.known = true;
    }
    return h.turn;
}

}  // namespace

Quaternion Tilt(float pitch) { return glm::angleAxis(pitch * engine::math::Deg2Rad, Vector3(1, 0, 0)); }

void Follow(engine::Transform& camera, engine::Ref<engine::GameObject>& truck, const Quaternion& tilt) {
    static const std::string player = "CarPlayer";  // asked twice a frame: made once
    engine::GameObject* t = engine::GameObject::FindWithTag(player);
    if (truck.get() != t) truck = t;  // the handle is kept as it is while it names the same object
    if (!t) return;
    engine::Transform* tt = t->transform();
    const Vector3 p = tt->position();
    // The Euler turn (pitch, heading, 0) as the engine makes it: the heading's
    // turn, then the pitch's, then the roll's, which for 0 is the identity.
    const Quaternion none(1, 0, 0, 0);
    camera.SetPositionAndRotation({p.x, camera.position().y, p.z}, HeadingTurn(tt->rotation()) * tilt * none);
}

}  // namespace minimap
