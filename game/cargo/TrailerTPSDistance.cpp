/*
 * Drives the camera's TPSDistance towards one of three lengths, chosen by whether a trailer is
 * hitched and on which side of the truck this object stands. The hitch writes truck and
 * trailerAttached; LateUpdate reads them each frame, asks TargetDistance for the goal and moves at
 * most one step closer. The camera is looked up in Awake and OnEnable, and again in LateUpdate
 * while it is missing.
 */
#include "game/cargo/TrailerTPSDistance.h"

#include <algorithm>
#include <cmath>

#include "engine/vehicle/Rovan_Camera.h"

using namespace engine;

void TrailerTPSDistance::SetTruck(Transform* truckTransform) { truck = truckTransform; }
void TrailerTPSDistance::SetTrailerAttached(bool attached) { trailerAttached = attached; }

void TrailerTPSDistance::Awake() { FindCamera(); }
void TrailerTPSDistance::OnEnable() { FindCamera(); }

void TrailerTPSDistance::FindCamera() {
    if (rovanCamera) return;
    Rovan_Camera* found = GetComponent<Rovan_Camera>();
    // The camera is sought on this object, then below each child, then upwards through the
    // parents; the first hit wins.
    if (!found)
        for (Transform* child : transform()->children())
            if ((found = child->gameObject()->GetComponentInChildren<Rovan_Camera>(true))) break;
    if (!found)
        for (Transform* p = transform()->parent(); p && !found; p = p->parent()) found = p->gameObject()->GetComponent<Rovan_Camera>();
    rovanCamera = found;
    if (!rovanCamera) Debug::LogError("TrailerTPSDistance: Rovan_Camera پیدا نشد.", this);
}

float TrailerTPSDistance::TargetDistance() const {
    Transform* t = truck.get();
    if (!trailerAttached || !t) return noTrailerTPSDistance;
    // The camera's side of the truck, in the horizontal plane.
    const Vector3 d = transform()->position() - t->position();
    const Vector3 f = t->forward();
    Vector3 offset(d.x, 0, d.z), heading(f.x, 0, f.z);
    const float offsetSq = offset.x * offset.x + offset.z * offset.z;
    const float headingSq = heading.x * heading.x + heading.z * heading.z;
    // Closer than about 3 cm horizontally, or with the truck pointing almost straight up, there is
    // no direction to normalise, so the rear length is used.
    if (offsetSq <= 0.001f || headingSq <= 0.001f) return rearTPSDistance;
    offset /= std::sqrt(offsetSq);
    heading /= std::sqrt(headingSq);
    const float dot = offset.x * heading.x + offset.z * heading.z;
    // With the truck facing +z and the camera 8 m behind, offset (0, -1) and heading (0, 1) give
    // -1: rear. Exactly abeam gives 0 and counts as front.
    return dot < 0 ? rearTPSDistance : frontTPSDistance;
}

void TrailerTPSDistance::LateUpdate() {
    if (!rovanCamera) FindCamera();
    Rovan_Camera* camera = rovanCamera.get();
    if (!camera) return;
    const float target = TargetDistance();
    // At most transitionSpeed metres per second of game time; nothing moves while time stands still.
    const float step = std::max(0.0f, transitionSpeed * Time::deltaTime);
    const float current = camera->TPSDistance;
    // Easing from NaN or infinity would never arrive, so the target is taken at once.
    if (!std::isfinite(current)) {
        camera->TPSDistance = target;
        return;
    }
    const float delta = target - current;
    // With the defaults and a 0.02 s frame the step is 0.1: 10 becomes 10.1 on the way to 15, and
    // within 0.1 the target itself is taken, so the value cannot swing around it.
    camera->TPSDistance = std::fabs(delta) <= step ? target : current + (delta > 0 ? step : -step);
}
