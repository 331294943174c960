#include "game/truck/MinimapFollow.h"

#include <string>

namespace minimap {

void Follow(engine::Transform& camera, engine::Ref<engine::GameObject>& truck, float pitch) {
    static const std::string player = "CarPlayer";  // asked twice a frame: made once
    engine::GameObject* t = engine::GameObject::FindWithTag(player);
    if (truck.get() != t) truck = t;  // the handle is kept as it is while it names the same object
    if (!t) return;
    const engine::Vector3 p = t->transform()->position();
    camera.SetPosition({p.x, camera.position().y, p.z});
    camera.SetRotation(engine::math::Euler(pitch, t->transform()->eulerAngles().y, 0));
}

}  // namespace minimap
