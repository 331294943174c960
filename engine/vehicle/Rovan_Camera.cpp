/*
 * Each frame the camera is put behind the vehicle along its flattened heading, raised by the set
 * height, and turned towards a point just above the vehicle's position.
 */
#include "engine/vehicle/Rovan_Camera.h"

#include "engine/Engine.h"
#include "engine/vehicle/Rovan_CarControllerV3.h"
#include "engine/vehicle/Rovan_SceneManager.h"

void Rovan_Camera::LateUpdate() {
    Rovan_CarControllerV3* target = cameraTarget.get();
    if (!target)
        if (Rovan_SceneManager* m = Rovan_SceneManager::Instance()) target = m->activePlayerVehicle.get();
    if (!target) return;
    const engine::Transform* t = target->transform();
    engine::Vector3 back = t->forward();
    back.y = 0;
    back = engine::math::Normalized(back);
    // A vehicle pointing straight up or down has no flat heading, so the world's forward direction
    // is used.
    if (back == engine::Vector3(0)) back = engine::math::forward();
    const float d = std::isfinite(TPSDistance) ? TPSDistance : 0.0f;
    const float h = std::isfinite(TPSHeight) ? TPSHeight : 0.0f;
    const engine::Vector3 pos = t->position() - back * d + engine::math::up() * h;
    transform()->SetPosition(pos);
    transform()->LookAt(t->position() + engine::math::up() * 1.0f);
}
