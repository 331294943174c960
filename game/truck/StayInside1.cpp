/*
 * Places the icon over its parent in Update and limits its distance in LateUpdate, which runs
 * after the Update calls and so has the last word on the position.
 */
#include "game/truck/StayInside1.h"

#include <cmath>

using namespace engine;

void StayInside1::Start() { MinimapCam = GameObject::FindWithTag("MiniMapCamera"); }

void StayInside1::Update() {
    Transform* parent = transform()->parent();
    if (!parent) return;
    const Vector3 p = parent->position();
    transform()->SetPosition({p.x, transform()->position().y, p.z});
}

void StayInside1::LateUpdate() {
    GameObject* cam = MinimapCam.get();
    if (!cam) return;
    Vector3 centre = cam->transform()->localPosition();
    centre.y -= 0.5f;
    const Vector3 pos = transform()->position();
    const float d = glm::length(pos - centre);
    // A zero distance lies inside any radius; nothing to divide by.
    if (!(d > MiniMapSize) || d <= 0.0f) return;
    // Shortens the offset to MiniMapSize and keeps its direction: distance 40 with size 10 scales
    // it by 0.25.
    transform()->SetPosition(centre + (pos - centre) * (MiniMapSize / d));
}
