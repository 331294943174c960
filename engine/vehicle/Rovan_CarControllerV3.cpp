/*
 * Each frame Update turns the driver's pedals into merged throttle, brake and steering, then steps
 * the gearbox, the indicator clock and the fuel. Each physics step FixedUpdate hands those stored
 * values to Drive, which works out the engine speed and writes motor torque, brake torque and
 * steering angle to the wheel colliders. That engine speed feeds back into the next frame's
 * shifting and fuel use. A gear change is a request: ApplyGear stores the target and a timer,
 * Gearbox commits it when the timer runs out, and no drive reaches the wheels in between. Wheels
 * must be set up before Start, which removes duplicates and measures the wheelbase that limits
 * steering.
 */
#include "engine/vehicle/Rovan_CarControllerV3.h"

#include <algorithm>
#include <cmath>

#include "engine/Engine.h"
#include "engine/vehicle/Rovan_SceneManager.h"
#include "engine/vehicle/Rovan_Settings.h"

using namespace engine;

namespace {
constexpr float kKmh = 3.6f;
constexpr float kDrivelineEfficiency = 0.85f;
constexpr float kAeroDrag = 3.5f;         // N per (m/s)^2: a box truck's frontal drag
constexpr float kRollingResistance = 0.007f;  // truck tyres on asphalt
constexpr float kReverseMaxSpeed = 25.0f;  // km/h
constexpr float kStandstill = 2.0f;        // km/h below which the automatic box may change direction
constexpr float kMaxCornering = 4.5f;      // m/s^2 of sideways acceleration at full lock

// NaN and infinities become 0, since std::clamp would let a NaN through and it would spread into
// the wheel torques.
float Clamp01(float v) { return std::isfinite(v) ? std::clamp(v, 0.0f, 1.0f) : 0.0f; }
float ClampSigned(float v) { return std::isfinite(v) ? std::clamp(v, -1.0f, 1.0f) : 0.0f; }
}  // namespace

// Falls back to a lookup while the reference is empty, so callers must still expect null.
Rigidbody* Rovan_CarControllerV3::body() const {
    if (Rigidbody* rb = rigid.get()) return rb;
    return GetComponent<Rigidbody>();
}

// Wheels without a live collider are skipped, so an index here need not match one in `wheels`.
std::vector<WheelCollider*> Rovan_CarControllerV3::AllWheelColliders() const {
    std::vector<WheelCollider*> out;
    for (auto& w : wheels)
        if (WheelCollider* c = w.collider.get()) out.push_back(c);
    return out;
}

bool Rovan_CarControllerV3::automaticGear() const { return Rovan_Settings::Instance()->useAutomaticGear; }
bool Rovan_CarControllerV3::autoReverse() const { return Rovan_Settings::Instance()->autoReverse; }

void Rovan_CarControllerV3::StartEngine() { engineRunning = true; }
void Rovan_CarControllerV3::KillEngine() {
    engineRunning = false;
    engineRPM = 0;
}

// The clamp turns a shift past the top into the top gear: with six ratios, gear 6 becomes 5. A
// request for what is already engaged is dropped, except in neutral or during a change, where it
// has to replace the pending target. Each accepted request restarts the full delay.
void Rovan_CarControllerV3::ApplyGear(int gear, int dir) {
    gear = std::clamp(gear, 0, std::max(static_cast<int>(gearRatios.size()) - 1, 0));
    if (gear == currentGear && dir == direction && !NGear && !changingGear) return;
    pendingGear_ = gear;
    pendingDirection_ = dir;
    changingGear = true;
    gearTimer_ = std::max(gearShiftingDelay, 0.0f);
}

bool Rovan_CarControllerV3::DirectionChangeAllowed(int dir) const {
    // The direction being engaged counts: a change already under way is the one to compare with.
    const int engaged = changingGear ? pendingDirection_ : direction;
    // Speed is a magnitude, so rolling backwards counts too. From forward, reverse is refused at
    // 12 km/h and taken at 4; asking for the direction already engaged passes at any speed.
    if ((dir < 0) == (engaged < 0) || speed < kDirectionChangeSpeed) return true;
    Debug::Log("Rovan_CarControllerV3: no change between forward and reverse at " + fmt::Fixed(speed, 1) +
                   " km/h; slow down below " + fmt::Float(kDirectionChangeSpeed) + " km/h first",
               this);
    return false;
}

void Rovan_CarControllerV3::ShiftUp() {
    if (direction < 0) {
        if (!DirectionChangeAllowed(1)) return;
        ApplyGear(0, 1);
    } else {
        // Counts from currentGear, which stays the old gear until the change commits.
        ApplyGear(currentGear + 1, 1);
    }
    // Cleared after ApplyGear, which reads it: leaving neutral for the gear already selected still
    // takes the shifting delay. A refused request returns earlier and stays in neutral.
    NGear = false;
}
// Below the first forward gear comes reverse; when already in reverse this just leaves neutral.
void Rovan_CarControllerV3::ShiftDown() {
    if (direction > 0 && currentGear == 0) {
        if (!DirectionChangeAllowed(-1)) return;
        ApplyGear(0, -1);
    } else if (direction > 0) {
        ApplyGear(currentGear - 1, 1);
    }
    NGear = false;
}
void Rovan_CarControllerV3::ShiftToReverse() {
    if (!DirectionChangeAllowed(-1)) return;
    ApplyGear(0, -1);
    NGear = false;
}
// The gear and direction are kept for leaving neutral, and a change already under way still
// completes.
void Rovan_CarControllerV3::ShiftToNeutral() { NGear = true; }

void Rovan_CarControllerV3::Awake() {
    if (!rigid) rigid = GetComponent<Rigidbody>();
    if (wheels.empty()) {
        // Wheels found under the vehicle: the front ones steer, the rear ones drive.
        for (WheelCollider* c : GetComponentsInChildren<WheelCollider>(true)) {
            // Measured in the vehicle's own space, so the result does not depend on where it
            // stands or faces.
            const bool front = transform()->InverseTransformPoint(c->transform()->position()).z > 0;
            Rovan_Wheel w;
            w.collider = c;
            w.steer = front;
            w.power = !front;
            w.handbrake = !front;
            wheels.push_back(w);
        }
    }
}

void Rovan_CarControllerV3::Start() {
    // One entry per wheel collider: a wheel listed twice (found when created and
    // then set up again) would get half the drive and brake twice over. The last
    // entry for a collider is its set-up.
    for (std::size_t i = wheels.size(); i-- > 0;) {
        WheelCollider* c = wheels[i].collider.get();
        for (std::size_t j = 0; j < i;) {
            if (wheels[j].collider.get() == c) {
                wheels.erase(wheels.begin() + static_cast<std::ptrdiff_t>(j));
                --i;
            } else {
                ++j;
            }
        }
    }
    // Wheelbase: from the steered axle to the mean of the others.
    float front = 0, rear = 0;
    int nf = 0, nr = 0;
    for (auto& w : wheels)
        if (WheelCollider* c = w.collider.get()) {
            const float z = transform()->InverseTransformPoint(c->transform()->position()).z;
            if (w.steer) front += z, ++nf;
            else rear += z, ++nr;
        }
    // With steered wheels at z 1.8 and others averaging -2.1 this gives 3.9. It stays 0 when
    // either group is empty, and Drive then applies no speed limit to the steering.
    wheelbase_ = nf > 0 && nr > 0 ? std::fabs(front / static_cast<float>(nf) - rear / static_cast<float>(nr)) : 0.0f;
}

void Rovan_CarControllerV3::OnEnable() {
    if (transform()->root()->gameObject()->CompareTag("CarPlayer")) Rovan_API::RegisterPlayerVehicle(this);
}

// Drive rewrites these values each physics step, so its last torque and angle are cleared here;
// the brake torque is left as it was.
void Rovan_CarControllerV3::OnDisable() {
    for (WheelCollider* w : AllWheelColliders()) {
        w->motorTorque = 0;
        w->steerAngle = 0;
    }
}

// The order matters: Inputs compares the fresh speed with standstill, Gearbox can start timing a
// change Inputs just requested, and Fuel burns by the throttle left after the cuts.
void Rovan_CarControllerV3::Update() {
    if (Rigidbody* rb = body()) speed = glm::length(rb->velocity()) * kKmh;
    Inputs();
    Gearbox();
    Lights();
    Fuel();
}

void Rovan_CarControllerV3::FixedUpdate() {
    Rigidbody* rb = body();
    if (!rb) return;
    const Vector3 v = rb->velocity();
    speed = glm::length(v) * kKmh;
    Drive(*rb, v);
}

// With an external controller the merged values are kept as written from outside, then cut and
// clamped like the driver's. Without canControl they are zeroed, whoever drives.
void Rovan_CarControllerV3::Inputs() {
    if (canControl && !externalController) {
        const float t = Clamp01(inputs.throttleInput);
        const float b = Clamp01(inputs.brakeInput);
        if (automaticGear() && !semiAutomaticGear && !changingGear) {
            // At a standstill the automatic box follows the pedal: brake engages reverse, throttle forward.
            if (speed < kStandstill) {
                // Pressing both pedals changes nothing, as the other one must be below 0.1. The
                // autoReverse setting governs entering reverse, not leaving it.
                if (direction > 0 && b > 0.1f && t < 0.1f && autoReverse()) ApplyGear(0, -1);
                else if (direction < 0 && t > 0.1f && b < 0.1f) ApplyGear(0, 1);
            }
        }
        // In reverse with the automatic box the pedals swap: brake drives, throttle brakes.
        const bool swap = direction < 0 && automaticGear() && !semiAutomaticGear;
        throttleInput = swap ? b : t;
        brakeInput = swap ? t : b;
        steerInput = ClampSigned(inputs.steerInput);
        handbrakeInput = Clamp01(inputs.handbrakeInput);
        // Has to follow the mapping above, which would overwrite the cruise requests.
        MergeCruise();
    } else if (!canControl) {
        throttleInput = 0;
        brakeInput = 0;
        steerInput = 0;
        handbrakeInput = 0;
    }
    // No throttle without fuel, while changing gear or with the gas cut.
    if (!engineRunning || fuelTank <= 0 || changingGear || cutGas || NGear) throttleInput = 0;
    throttleInput = Clamp01(throttleInput);
    brakeInput = Clamp01(brakeInput);
    steerInput = ClampSigned(steerInput);
    handbrakeInput = Clamp01(handbrakeInput);
}

void Rovan_CarControllerV3::MergeCruise() {
    if (!cruiseControlActive) return;
    // The driver's brake ends cruise control at once, in this very update.
    if (inputs.brakeInput > 0.1f) {
        cruiseControlActive = false;
        cruiseThrottleInput = 0;
        cruiseBrakeInput = 0;
        return;
    }
    const float cruiseBrake = Clamp01(cruiseBrakeInput);
    // A cruise brake request overrides even the driver's throttle. Otherwise the larger throttle
    // wins: 0.7 from the driver beats 0.4 from cruise.
    if (cruiseBrake > 0) {
        throttleInput = 0;
        brakeInput = std::max(brakeInput, cruiseBrake);
    } else {
        throttleInput = std::max(throttleInput, Clamp01(cruiseThrottleInput));
    }
}

void Rovan_CarControllerV3::Gearbox() {
    const float dt = Time::deltaTime;
    if (changingGear) {
        gearTimer_ -= dt;
        if (gearTimer_ <= 0) {
            // Gear and direction commit together, and the automatic choice below waits for the
            // next frame.
            currentGear = pendingGear_;
            direction = pendingDirection_;
            changingGear = false;
        }
        return;
    }
    if (!automaticGear() || direction < 0 || gearRatios.empty() || NGear) return;
    const int last = static_cast<int>(gearRatios.size()) - 1;
    const int g = std::clamp(currentGear, 0, last);
    // The floor keeps a zero ratio from dividing by zero. With the default set-up, 2400 rpm in
    // gear 0 is above 2392 and would land at about 1551 in gear 1, above 910, so it shifts up. At
    // 1000 rpm in gear 1, below 1050, gear 0 would give about 1548, under 2210, so it shifts down.
    auto ratio = [&](int i) { return std::max(gearRatios[static_cast<std::size_t>(i)], 0.01f); };
    // Shift only when the engine lands inside its range in the new gear.
    if (g < last && engineRPM > maxEngineRPM * 0.92f && throttleInput > 0.05f &&
        engineRPM * ratio(g + 1) / ratio(g) > minEngineRPM * 1.3f)
        ApplyGear(g + 1, 1);
    else if (g > 0 && engineRPM < minEngineRPM * 1.5f && engineRPM * ratio(g - 1) / ratio(g) < maxEngineRPM * 0.85f)
        ApplyGear(g - 1, 1);
}

void Rovan_CarControllerV3::Lights() {
    if (indicatorsOn == IndicatorsOn::Off) {
        indicatorTimer = 0;
        return;
    }
    indicatorTimer += Time::deltaTime;
    // fmod copes with a frame longer than a second: 2.3 becomes 0.3.
    if (indicatorTimer >= 1.0f) indicatorTimer = std::fmod(indicatorTimer, 1.0f);
}

void Rovan_CarControllerV3::Fuel() {
    if (!engineRunning || fuelTank <= 0) return;
    // The 0.1 is burnt even without throttle: at 700 of 2600 rpm the default rate gives about
    // 0.0013 litres per second. At an empty tank Inputs cuts the throttle, while engineRunning
    // stays as it is.
    const float load = 0.1f + throttleInput;
    const float rev = maxEngineRPM > 0 ? engineRPM / maxEngineRPM : 0.0f;
    fuelTank = std::max(0.0f, fuelTank - fuelConsumptionRate * load * rev * Time::deltaTime);
}

void Rovan_CarControllerV3::Drive(Rigidbody& moving, const Vector3& v) {
    Rigidbody* rb = &moving;
    const float mass = rb->mass();

    // While a gear changes the engine already follows the gear being engaged.
    const int gear = changingGear ? pendingGear_ : currentGear;
    const int dir = changingGear ? pendingDirection_ : direction;
    float ratio = 0;
    if (!NGear) {
        if (dir < 0) ratio = reverseRatio;
        else if (!gearRatios.empty())
            ratio = gearRatios[static_cast<std::size_t>(std::clamp(gear, 0, static_cast<int>(gearRatios.size()) - 1))];
    }
    float wheelRPM = 0;
    int powered = 0;
    for (auto& w : wheels)
        if (WheelCollider* c = w.collider.get(); c && w.power) {
            // Wheels turn backwards in reverse, so the magnitude is averaged.
            wheelRPM += std::fabs(c->rpm());
            ++powered;
        }
    if (powered > 0) wheelRPM /= static_cast<float>(powered);
    if (!engineRunning) {
        engineRPM = 0;
    } else if (NGear || ratio == 0) {
        engineRPM = math::Lerp(engineRPM, minEngineRPM + throttleInput * (maxEngineRPM - minEngineRPM) * 0.5f, 0.2f);
    } else {
        // 40 wheel rpm in the first default gear gives 40 * 6.5 * 4.1 = 1066. The lower bound lets
        // a standing vehicle pull away; the upper one lies past the limiter, where the torque is
        // zero.
        engineRPM = std::clamp(wheelRPM * ratio * finalRatio, minEngineRPM, maxEngineRPM * 1.05f);
    }

    // Engine torque with a gentle peak at 60 % of the rev range, none past the limiter.
    float curve = 0;
    if (engineRPM > 0 && engineRPM < maxEngineRPM) {
        // x is 0 at the peak. At full revs it is about 0.67, leaving about 87 % of the torque.
        const float x = (engineRPM - 0.6f * maxEngineRPM) / (0.6f * maxEngineRPM);
        curve = std::max(0.0f, 1.0f - 0.3f * x * x);
    }
    const float limit = direction < 0 ? std::min(maxspeed, kReverseMaxSpeed) : maxspeed;
    float drive = maxEngineTorque * curve * throttleInput * ratio * finalRatio * kDrivelineEfficiency;
    // Inputs cuts the throttle once per frame, so a change started after it is stopped here as
    // well.
    if (speed >= limit || !engineRunning || changingGear || NGear) drive = 0;

    // Steering eases off with speed so that a full lock keeps the sideways pull
    // within what a loaded truck takes (kMaxCornering).
    float lock = maxSteerAngle;
    // A turn of radius r needs v²/r of sideways acceleration and a steering angle of
    // atan(wheelbase / r). For a 4 m wheelbase at 20 m/s that allows atan(0.045), about 2.6
    // degrees; at 5 m/s it allows nearly 36, so the default 35 applies. Below 1 m/s the division
    // is skipped.
    const float vs = glm::length(v);
    if (wheelbase_ > 0 && vs > 1.0f)
        lock = std::min(lock, std::atan(wheelbase_ * kMaxCornering / (vs * vs)) * math::Rad2Deg);
    const float steer = steerInput * lock;
    int live = 0;
    for (auto& w : wheels) live += w.collider.get() != nullptr;
    const int n = std::max(live, 1);
    for (auto& w : wheels) {
        WheelCollider* c = w.collider.get();
        if (!c) continue;
        WheelHit hit;
        const bool grounded = c->GetGroundHit(hit);
        // Traction and anti-lock: never ask a tyre for more than its grip.
        const float grip = c->sidewaysFriction.stiffness * c->sidewaysFriction.extremumValue;
        // A wheel in the air has no cap. On the ground, grip 1, a load of 20000 N and a radius of
        // 0.5 m allow 9000 N·m.
        const float maxTorque = grounded ? 0.9f * grip * hit.force * c->radius : INFINITY;
        float motor = 0;
        if (w.power && powered > 0) motor = std::clamp(drive / static_cast<float>(powered), -maxTorque, maxTorque);
        float brake = 0;
        if (w.brake) brake += brakeTorque * brakeInput;
        if (w.handbrake) brake += handbrakeTorque * handbrakeInput;
        // Decided wheel by wheel: a handbrake on the rear wheels stops their drive alone.
        if (brake > 0) motor = 0;
        // Wheels neither driven nor braked carry an equal share of rolling resistance: 10000 kg on
        // four wheels of 0.5 m gives about 86 N·m each.
        if (brake == 0 && motor == 0) brake = kRollingResistance * mass * 9.81f / static_cast<float>(n) * c->radius;
        brake = std::min(brake, maxTorque);
        c->motorTorque = motor * static_cast<float>(direction < 0 ? -1 : 1);
        c->brakeTorque = brake;
        c->steerAngle = w.steer ? steer : 0.0f;
    }
    // Velocity times speed makes the drag grow with the square: 25 m/s gives about 2190 N against
    // the motion.
    if (const float s = glm::length(v); s > 0.01f) rb->AddForce(-v * (s * kAeroDrag));
}

void Rovan_API::SetEngine(Rovan_CarControllerV3* car, bool running) {
    if (IsNone(car)) return;
    car->SetEngine(running);
}

void Rovan_API::RegisterPlayerVehicle(Rovan_CarControllerV3* car) {
    // Without a scene manager the spawn event is raised directly, so its listeners still hear of
    // the vehicle.
    if (Rovan_SceneManager* m = Rovan_SceneManager::Instance()) m->RegisterPlayer(car);
    else if (!IsNone(car)) Rovan_SceneManager::OnPlayerSpawned.Invoke(car);
}
