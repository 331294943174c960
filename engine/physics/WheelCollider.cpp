#include "engine/physics/WheelCollider.h"

#include "engine/core/GameObject.h"
#include "engine/math/Math.h"

namespace engine {

void WheelCollider::WatchSettings(bool on) {
    for (WheelSetting* s : {&radius, &suspensionSpring.spring, &suspensionSpring.damper,
                            &sidewaysFriction.stiffness, &sidewaysFriction.extremumValue, &forceAppPointDistance,
                            &motorTorque, &brakeTorque, &steerAngle})
        s->watched_ = on;
}

bool WheelCollider::GetGroundHit(WheelHit& hit) const {
    if (!grounded_) return false;
    hit = hit_;
    return true;
}

void WheelCollider::GetWorldPose(Vector3& pos, Quaternion& rot) const {
    if (hasPose_) {
        pos = posePos_;
        // The spin about the wheel's axle, a unit axis: no need to normalise it
        // as math::AngleAxis does (which gives the same turn for it).
        rot = poseTurn_ * glm::angleAxis(spinDegrees_ * math::Deg2Rad, math::right());
        return;
    }
    // Not simulated yet: the wheel hangs at full suspension travel.
    const Transform* t = transform();
    pos = t->TransformPoint(center) - t->up() * suspensionDistance;
    rot = t->rotation();
}

}  // namespace engine
