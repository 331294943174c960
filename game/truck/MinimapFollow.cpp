/*
 * Finds the truck by tag on each call, so a replacement is picked up on the next one; with none
 * found, the camera keeps its last pose.
 */
#include "game/truck/MinimapFollow.h"

#include <string>

namespace minimap {

void Follow(engine::Transform& camera, engine::Ref<engine::GameObject>& truck, float pitch) {
    static const std::string player = "CarPlayer";  // asked twice a frame: made once
    truck = engine::GameObject::FindWithTag(player);
    engine::GameObject* t = truck.get();
    if (!t) return;
    const engine::Vector3 p = t->transform()->position();
    camera.SetPosition({p.x, camera.position().y, p.z});
    // Taking the yaw alone keeps the map steady when the truck pitches or rolls.
    camera.SetRotation(engine::math::Euler(pitch, t->transform()->eulerAngles().y, 0));
}

}  // namespace minimap
