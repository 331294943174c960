/*
 * Finds a usable vehicle controller with a rigidbody, then steers its speed by writing cruise
 * requests into it. Update refreshes the measured speed and the label, or searches again at
 * intervals when the controller is gone or inactive. LateUpdate runs the control step, which drops
 * cruise on braking, backward motion or lost control, yields to the driver's throttle, and
 * otherwise puts obstacles before speed holding. The button methods change only the set speed, the
 * enabled flag and the requests; the pedal amounts come from the control step.
 */
#include "game/truck/RovanV3CruiseControl.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "engine/Engine.h"
#include "engine/physics/Collider.h"
#include "engine/vehicle/Rovan_CarControllerV3.h"

using namespace engine;

namespace {

// The class's place in every phase of the frame: after the vehicle controller.
const bool kOrderSet = (SetExecutionOrder<RovanV3CruiseControl>(RovanV3CruiseControl::kExecutionOrder), true);

// A NaN would pass straight through std::clamp, so any non-finite value becomes 0, meaning no
// pedal.
float Clamp01(float v) { return std::isfinite(v) ? std::clamp(v, 0.0f, 1.0f) : 0.0f; }

bool Usable(const Rovan_CarControllerV3* c) {
    return c && c->isActiveAndEnabled() && c->canControl && !c->externalController;
}

}  // namespace

// Takes the first usable controller that has a body. Both handles are emptied first and set
// together, so a failed search leaves neither.
void RovanV3CruiseControl::FindCar() {
    (void)kOrderSet;
    car_ = nullptr;
    carBody_ = nullptr;
    for (Rovan_CarControllerV3* c : FindObjectsOfType<Rovan_CarControllerV3>()) {
        if (IsNone(c) || !Usable(c)) continue;
        Rigidbody* rb = c->rigid.get();
        if (!rb) rb = c->GetComponent<Rigidbody>();
        if (!rb) rb = c->GetComponentInParent<Rigidbody>();
        if (!rb) continue;
        car_ = c;
        carBody_ = rb;
        return;
    }
}

// The requests are stored on the controller, so they have to be zeroed there when cruise lets go.
void RovanV3CruiseControl::ClearCruiseRequest() {
    if (Rovan_CarControllerV3* c = car_.get()) {
        c->cruiseControlActive = false;
        c->cruiseThrottleInput = 0;
        c->cruiseBrakeInput = 0;
    }
}

void RovanV3CruiseControl::ToggleCruise() {
    if (!car_ || !carBody_) FindCar();
    if (!car_ || !carBody_) return;
    if (cruiseEnabled_) DisableCruise();
    else EnableCruise();
}

bool RovanV3CruiseControl::MovingBackwards() const {
    const Rovan_CarControllerV3* c = car_.get();
    const Rigidbody* body = carBody_.get();
    if (!c || !body) return false;
    // The sign comes from projecting velocity on the forward axis, since the stored speed is
    // absolute. At 0.5 km/h the threshold is about 0.14 m/s, so slight rocking at rest does not
    // count.
    const float forward = glm::dot(body->velocity(), c->transform()->forward()) * 3.6f;  // km/h
    return c->direction < 0 || forward < -kBackwardsSpeed;
}

void RovanV3CruiseControl::EnableCruise() {
    if (!car_ || !carBody_) FindCar();
    if (!car_ || !carBody_) return;
    // Cruise holds forward speeds only: never a reverse speed with no pedal and no view behind.
    if (MovingBackwards()) {
        Debug::Log("RovanV3CruiseControl: cruise control holds forward speeds only; not engaged while reversing", this);
        return;
    }
    cruiseEnabled_ = true;
    car_->cruiseControlActive = true;
    // Engaging at 200 km/h with the default maximum sets 180.
    cruiseSpeed = std::clamp(currentSpeed_, 0.0f, maxCruiseSpeed);
}

void RovanV3CruiseControl::DisableCruise() {
    cruiseEnabled_ = false;
    obstacleDetected_ = false;
    ClearCruiseRequest();
}

void RovanV3CruiseControl::IncreaseSpeed() { cruiseSpeed = std::clamp(cruiseSpeed + speedStep, 0.0f, maxCruiseSpeed); }
void RovanV3CruiseControl::DecreaseSpeed() { cruiseSpeed = std::clamp(cruiseSpeed - speedStep, 0.0f, maxCruiseSpeed); }

void RovanV3CruiseControl::Awake() { FindCar(); }

void RovanV3CruiseControl::OnDisable() {
    cruiseEnabled_ = false;
    RestoreInputs();
}

void RovanV3CruiseControl::Update() {
    Rovan_CarControllerV3* c = car_.get();
    if (!c || !c->isActiveAndEnabled()) {
        // Time accumulates only while the controller is missing or inactive, which spaces out the
        // scene-wide search.
        searchTimer_ += Time::deltaTime;
        if (searchTimer_ >= searchInterval) {
            searchTimer_ = 0;
            FindCar();
        }
        return;
    }
    currentSpeed_ = std::fabs(c->speed);
    if (Text* t = speedText.get()) {
        // The text is made again only when the whole km/h shown change, or
        // the label no longer holds the text last written to it.
        const long long shown = WholeSpeed(currentSpeed_);
        // Comparing the label's own text as well catches another writer changing it while the
        // speed stays the same.
        if (labelWritten_ && shown == labelSpeed_ && t->text == labelText_) return;
        labelText_ = SpeedText(shown);
        labelSpeed_ = shown;
        labelWritten_ = true;
        t->text = labelText_;
    }
}

long long RovanV3CruiseControl::WholeSpeed(float kmh) {
    // std::nearbyint rounds halves to the even neighbour (80.5 shows 80, 81.5 shows 82).
    const double v = std::isfinite(kmh) ? std::clamp(static_cast<double>(kmh), -1e9, 1e9) : 0.0;
    // Converting an out-of-range or NaN double to an integer is undefined, hence the limits
    // applied first.
    return static_cast<long long>(std::nearbyint(v));
}

std::string RovanV3CruiseControl::SpeedText(long long kmh) { return std::to_string(kmh) + " km/h"; }

std::string RovanV3CruiseControl::SpeedLabel(float kmh) { return SpeedText(WholeSpeed(kmh)); }

void RovanV3CruiseControl::LateUpdate() { CruiseStep(); }

float RovanV3CruiseControl::ObstacleBrake(float d) const {
    // Full brake at the stop distance, fading linearly to none at the detection distance: with 25
    // and 4, an obstacle at 14.5 m gives 10.5 / 21 = 0.5.
    if (d <= stopDistance) return 1.0f;
    return Clamp01((detectionDistance - d) / std::max(detectionDistance - stopDistance, 0.01f));
}

void RovanV3CruiseControl::CruiseStep() {
    Rovan_CarControllerV3* c = car_.get();
    if (!c || !carBody_) return;
    if (!cruiseEnabled_) {
        ClearCruiseRequest();
        obstacleDetected_ = false;
        return;
    }
    // Cruise is switched off here, not paused, so it does not resume by itself when control
    // returns.
    if (!c->canControl || c->externalController) {
        cruiseEnabled_ = false;
        obstacleDetected_ = false;
        ClearCruiseRequest();
        return;
    }
    currentSpeed_ = std::fabs(c->speed);
    // Tested before the throttle, so pressing both pedals ends cruise.
    if (c->inputs.brakeInput > 0.1f || MovingBackwards()) {
        DisableCruise();
        return;
    }
    c->cruiseControlActive = true;
    if (c->inputs.throttleInput > 0.1f) {
        // The driver's own throttle drives the truck; cruise stays on.
        c->cruiseThrottleInput = 0;
        c->cruiseBrakeInput = 0;
        return;
    }
    float d = detectionDistance;
    obstacleDetected_ = CheckObstacle(d);
    if (obstacleDetected_) {
        c->cruiseThrottleInput = 0;
        c->cruiseBrakeInput = ObstacleBrake(d);
        return;
    }
    c->cruiseBrakeInput = 0;
    // Within 1 km/h of the set speed neither pedal is requested, which avoids hunting between
    // them. Being 10 below gives 0.5 throttle and 10 above gives 0.5 brake; both saturate at 20.
    const float e = cruiseSpeed - currentSpeed_;
    if (e > 1.0f) {
        c->cruiseThrottleInput = Clamp01(e * 0.05f);
    } else {
        c->cruiseThrottleInput = 0;
        c->cruiseBrakeInput = e < -1.0f ? Clamp01(e / -20.0f) : 0.0f;
    }
}

bool RovanV3CruiseControl::CheckObstacle(float& distance) const {
    distance = detectionDistance;
    Rovan_CarControllerV3* c = car_.get();
    Rigidbody* body = carBody_.get();
    if (!c || !body) return false;
    Transform* t = c->transform();
    const Vector3 up = t->up();
    const Vector3 base = body->worldCenterOfMass() + up * rayHeight;
    bool found = false;
    for (const float rise : kObstacleRayRises) {
        for (const RaycastHit& hit : Physics::RaycastAll(base + up * rise, t->forward(), detectionDistance, obstacleLayers,
                                                         QueryTriggerInteraction::Ignore)) {
            Collider* col = hit.collider;
            if (IsNone(col)) continue;
            if (col->transform()->IsChildOf(t)) continue;  // the truck's own colliders
            // Also skips the truck's colliders that lie outside the controller's hierarchy, since
            // the body may sit on a parent.
            if (col->attachedRigidbody() == body) continue;
            // Keeps the nearest hit over all the rays, whatever order the hits arrive in.
            if (hit.distance < distance) {
                distance = hit.distance;
                found = true;
            }
        }
    }
    return found;
}
