#pragma once
// The vehicle package's car controller: turns the driver's inputs into engine
// torque, gears, brakes and steering on the body's wheel colliders.

#include <vector>

#include "engine/core/Behaviour.h"
#include "engine/core/Ref.h"
#include "engine/math/Math.h"
#include "engine/physics/Rigidbody.h"
#include "engine/physics/WheelCollider.h"
#include "engine/vehicle/Rovan_Inputs.h"

// One wheel of the controller and what it does.
struct Rovan_Wheel {
    engine::Ref<engine::WheelCollider> collider;
    bool power = false;      // driven by the engine
    bool steer = false;      // turned by the steering
    bool brake = true;       // braked by the foot brake
    bool handbrake = false;  // braked by the handbrake
};

class Rovan_CarControllerV3 : public engine::Behaviour {
public:
    enum class IndicatorsOn { Off = 0, Right = 1, Left = 2, All = 3 };

    // --- set up by content ---
    engine::Ref<engine::Rigidbody> rigid;  // the body; found on the object when empty
    std::vector<Rovan_Wheel> wheels;
    float maxspeed = 110.0f;          // km/h
    float maxEngineTorque = 2200.0f;  // N·m at the crankshaft
    float brakeTorque = 9000.0f;      // N·m per braked wheel at full brake
    float handbrakeTorque = 15000.0f; // N·m per handbrake wheel
    float maxSteerAngle = 35.0f;      // degrees at full lock (eased off with speed)
    std::vector<float> gearRatios{6.5f, 4.2f, 2.9f, 2.0f, 1.45f, 1.0f};
    float reverseRatio = 6.0f;
    float finalRatio = 4.1f;
    float minEngineRPM = 700.0f;
    float maxEngineRPM = 2600.0f;
    float fuelTankCapacity = 100.0f;  // litres
    float fuelTank = 100.0f;          // litres in the tank
    float fuelConsumptionRate = 0.05f;  // litres per second at full throttle and full rpm
    float gearShiftingDelay = 0.35f;  // s without throttle while a gear changes

    // --- control ---
    Rovan_Inputs inputs;         // the driver's own inputs; written by the input source
    bool canControl = true;      // the driver's inputs are taken
    bool externalController = false;  // driven by something else: the driver's inputs are not taken
    bool engineRunning = true;
    bool semiAutomaticGear = false;
    bool cutGas = false;

    // --- requests of the game's cruise control, merged into the driver's inputs ---
    bool cruiseControlActive = false;  // the requests below are merged
    float cruiseThrottleInput = 0;     // 0..1
    float cruiseBrakeInput = 0;        // 0..1

    // --- state, after each update ---
    float throttleInput = 0;  // merged throttle 0..1
    float brakeInput = 0;     // merged brake 0..1
    float steerInput = 0;     // -1..1
    float handbrakeInput = 0;
    float speed = 0;          // km/h, the magnitude of the body's velocity
    float engineRPM = 0;
    int direction = 1;        // 1 forward, -1 reverse
    int currentGear = 0;      // forward gear index from 0
    bool changingGear = false;
    bool NGear = false;       // neutral (manual gearbox)

    // --- lights ---
    bool lowBeamHeadLightsOn = false;
    bool highBeamHeadLightsOn = false;
    IndicatorsOn indicatorsOn = IndicatorsOn::Off;
    float indicatorTimer = 0;  // s, runs while an indicator is on and wraps every 1 s

    // The driver's light switches: each press of a beam switch turns it on or
    // off; an indicator (or the hazard, All) switches off when pressed again.
    void LowBeamHeadLights() { lowBeamHeadLightsOn = !lowBeamHeadLightsOn; }
    void HighBeamHeadLights() { highBeamHeadLightsOn = !highBeamHeadLightsOn; }
    void Indicators(IndicatorsOn mode) { indicatorsOn = indicatorsOn == mode ? IndicatorsOn::Off : mode; }

    // Engine switch.
    void StartEngine();
    void KillEngine();
    void SetEngine(bool running) { running ? StartEngine() : KillEngine(); }
    // The automatic-gearbox setting of the package's settings asset.
    bool automaticGear() const;
    bool autoReverse() const;
    // Manual gearbox. A change between forward and reverse is taken only
    // below kDirectionChangeSpeed; above it the request is refused with one log line.
    static constexpr float kDirectionChangeSpeed = 5.0f;  // km/h, walking pace
    void ShiftUp();
    void ShiftDown();
    void ShiftToReverse();
    void ShiftToNeutral();

    std::vector<engine::WheelCollider*> AllWheelColliders() const;
    engine::Rigidbody* body() const;

    void Awake() override;
    void Start() override;
    void OnEnable() override;
    void Update() override;
    void FixedUpdate() override;
    void OnDisable() override;

private:
    void Inputs();   // reads the input source and merges requests into the controller's inputs
    void MergeCruise();  // the cruise requests, after the driver's inputs are mapped
    void Gearbox();
    // Applies torque, brakes and steering to the wheels of the body `moving`, at its velocity `v`.
    void Drive(engine::Rigidbody& moving, const engine::Vector3& v);
    void Lights();
    void Fuel();
    void ApplyGear(int gear, int dir);
    // A manual request for `dir`: false (and one log line) for a change of direction too fast for it.
    bool DirectionChangeAllowed(int dir) const;

    float gearTimer_ = 0;
    float wheelbase_ = 0;
    int pendingGear_ = 0;
    int pendingDirection_ = 1;
};

// The package's static calls.
struct Rovan_API {
    // The package's engine switch.
    static void SetEngine(Rovan_CarControllerV3* car, bool running);
    // Makes the vehicle the active player vehicle and announces it.
    static void RegisterPlayerVehicle(Rovan_CarControllerV3* car);
};
