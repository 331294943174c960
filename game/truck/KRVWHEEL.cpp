/*
 * Copies the collider's pose to the model each physics step, turned by an offset quaternion that
 * is rebuilt only when elur has changed.
 */
#include "game/truck/KRVWHEEL.h"

using namespace engine;

void KRVWHEEL::FixedUpdate() {
    const Vector3 diff = elur - vel;
    // Compares the squared difference, so changes below about 0.00001 degrees are ignored; cached
    // forces the first build.
    if (!cached || glm::dot(diff, diff) >= 1e-10f) {
        vel = elur;
        q = math::Euler(elur);
        cached = true;
    }
    if (!wheel_) wheel_ = GetComponent<WheelCollider>();
    WheelCollider* wheel = wheel_.get();
    Transform* m = model.get();
    if (!wheel || !m) return;
    Vector3 pos;
    Quaternion rot;
    wheel->GetWorldPose(pos, rot);
    m->SetPositionAndRotation(pos, rot * q);
}
