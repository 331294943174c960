#pragma once
// A delivery zone: its trigger and marker are live only while a mission runs
// with the mission trailer hitched; the mission trailer entering it completes
// the delivery and forgets the chosen destination.

#include "engine/Engine.h"

namespace engine {
class Collider;
}
class BAR;
class CargoManager;

class CargoDestination : public engine::Behaviour {
public:
    engine::Ref<engine::GameObject> destinationVisual;  // optional marker, shown while the zone is live
    engine::Ref<engine::Collider> destinationTrigger;   // the zone's trigger; the own collider when empty
    bool requireTrailerAttached = true;                 // the mission trailer must be hitched
    bool completed = false;                             // a delivery was accepted
    bool wasMissionActive = false;                      // a mission with a trailer ran last frame

    // Takes the own collider when no trigger is set, and sets the zone's state.
    void Awake() override;
    // Follows the mission state, after every Update of the frame.
    void LateUpdate() override;
    // The mission trailer (hitched) entering the zone completes the delivery.
    void OnTriggerEnter(engine::Collider& other) override;

private:
    void FollowMission();
    void RefreshState();
    bool IsCorrectTrailerAttached(CargoManager* manager) const;
    void SetLive(bool live);
};
