#pragma once
// Eases the chase camera's third-person distance by the truck's trailer state:
// a short camera without a trailer, a long one behind a trailer, a short one
// in front of the truck when a trailer is hitched.

#include "engine/Engine.h"

class Rovan_Camera;

class TrailerTPSDistance : public engine::Behaviour {
public:
    float noTrailerTPSDistance = 10;  // metres, no trailer hitched
    float rearTPSDistance = 15;       // metres, trailer hitched, camera behind the truck
    float frontTPSDistance = 6;       // metres, trailer hitched, camera in front of the truck
    float transitionSpeed = 5;        // largest change of the distance per second of game time

private:
    engine::Ref<Rovan_Camera> rovanCamera;  // the chase camera driven; looked up while empty

public:
    // Written by the truck's hitch (TruckAttach) on every hitch and unhitch.
    engine::Ref<engine::Transform> truck;
    bool trailerAttached = false;

    void SetTruck(engine::Transform* truckTransform);
    void SetTrailerAttached(bool attached);

    // Looks the chase camera up.
    void Awake() override;
    // Looks the chase camera up again.
    void OnEnable() override;
    // Eases the distance towards the target of the current trailer state.
    void LateUpdate() override;

private:
    void FindCamera();
    // The distance the camera is eased towards in the current state.
    float TargetDistance() const;
};
