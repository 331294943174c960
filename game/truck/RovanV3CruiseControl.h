#pragma once
// Cruise control of the player's truck: holds a set forward speed and brakes
// for obstacles ahead, through the cruise requests of the vehicle controller.
// It neither engages nor stays on while the truck is in reverse or rolls
// backwards. Runs after the other components in every phase (execution order 10000).

#include <string>

#include "engine/core/Behaviour.h"
#include "engine/core/Ref.h"
#include "engine/physics/Physics.h"
#include "engine/physics/Rigidbody.h"
#include "engine/ui/Text.h"

class Rovan_CarControllerV3;

class RovanV3CruiseControl : public engine::Behaviour {
public:
    static constexpr int kExecutionOrder = 10000;

    // --- settings ---
    float cruiseSpeed = 80.0f;        // km/h
    float maxCruiseSpeed = 180.0f;    // km/h
    float speedStep = 5.0f;           // km/h
    float detectionDistance = 25.0f;  // m: the obstacle ray's length; braking starts inside it
    float stopDistance = 4.0f;        // m: full brake at or inside it
    float rayHeight = 0.5f;           // m above the body's centre of mass
    int obstacleLayers = engine::Physics::AllLayers;
    float searchInterval = 1.0f;      // s between searches while no controller is usable
    engine::Ref<engine::Text> speedText;

    bool CruiseEnabled() const { return cruiseEnabled_; }
    bool ObstacleDetected() const { return obstacleDetected_; }
    float CurrentSpeed() const { return currentSpeed_; }
    Rovan_CarControllerV3* car() const { return car_.get(); }

    // HUD buttons.
    void ToggleCruise();
    void EnableCruise();  // takes the current speed as the set speed
    void DisableCruise();
    void IncreaseSpeed();
    void DecreaseSpeed();

    // Called when created: looks for the truck.
    void Awake() override;
    // Called every frame: reads the truck's speed and writes the label.
    void Update() override;
    // Called after every frame's updates: the throttle and brake requests for the next frame.
    void LateUpdate() override;
    // Called when disabled: cruise off and the requests cleared.
    void OnDisable() override;

    // The speed label's text: whole km/h, halves to the even neighbour, then " km/h".
    static std::string SpeedLabel(float kmh);
    // The cruise brake request for an obstacle at `distance` m.
    float ObstacleBrake(float distance) const;

    // Rolling backwards faster than this (km/h) counts as moving backwards.
    static constexpr float kBackwardsSpeed = 0.5f;
    // The obstacle check casts its ray at rayHeight and at these heights above
    // it, all along the truck's forward axis: as the nose dips under braking a
    // body ahead (a parked trailer's deck, whose underside the lowest ray only
    // just clears) stays in sight of a higher one.
    static constexpr float kObstacleRayRises[] = {0.0f, 0.5f, 1.0f};

private:
    void FindCar();
    bool CheckObstacle(float& distance) const;
    void ClearCruiseRequest();
    void RestoreInputs() { ClearCruiseRequest(); }
    void CruiseStep();
    // In reverse, or rolling backwards.
    bool MovingBackwards() const;
    static long long WholeSpeed(float kmh);
    static std::string SpeedText(long long kmh);

    bool cruiseEnabled_ = false;
    bool obstacleDetected_ = false;
    float currentSpeed_ = 0;
    engine::Ref<Rovan_CarControllerV3> car_;
    engine::Ref<engine::Rigidbody> carBody_;
    float searchTimer_ = 0;
    // The speed label's text as last made, for the whole km/h it shows.
    bool labelWritten_ = false;
    long long labelSpeed_ = 0;
    std::string labelText_;
};
