#include "game/truck/MinimapFollow.h"

#include <cstring>
#include <string>

namespace minimap {

namespace {

// The heading (yaw, degrees) of a rotation. Both minimap cameras turn with
// the same truck every frame: the heading last worked out is kept with the
// rotation it came from, and given again while the truck is turned the same
// (bit for bit).
float Yaw(const engine::Quaternion& rotation) {
    static engine::Quaternion asked;
    static float yaw = 0;
    static bool known = false;
    if (!known || std::memcmp(&asked, &rotation, sizeof rotation) != 0) {
        yaw = engine::math::EulerAngles(rotation).y;
        asked = rotation;
        known = true;
    }
    return yaw;
}

}  // namespace

void Follow(engine::Transform& camera, engine::Ref<engine::GameObject>& truck, float pitch) {
    static const std::string player = "CarPlayer";  // asked twice a frame: made once
    engine::GameObject* t = engine::GameObject::FindWithTag(player);
    if (truck.get() != t) truck = t;  // the handle is kept as it is while it names the same object
    if (!t) return;
    engine::Transform* tt = t->transform();
    const engine::Vector3 p = tt->position();
    camera.SetPosition({p.x, camera.position().y, p.z});
    camera.SetRotation(engine::math::Euler(pitch, Yaw(tt->rotation()), 0));
}

}  // namespace minimap
