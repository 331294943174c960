#pragma once
// Keeps the stored flag "TruckNeedsUpright" at 1 while the player's truck lies
// overturned, and clears it (saving at once) once the truck has stood upright
// for a moment. The garage reads the flag to lock itself while the stored
// truck lies on its side.

#include "engine/core/Behaviour.h"
#include "engine/physics/Rigidbody.h"
#include "game/garage/PrefKeys.h"

class TruckRolloverStatePersistence : public engine::Behaviour {
public:
    static constexpr const char* RolloverKey = prefkeys::kTruckNeedsUpright;
    // Seconds the truck must stand upright to clear the flag.
    float uprightStableSeconds = 1.0f;
    // Overturned while the dot of the truck's up with world up is below this.
    float overturnedDotThreshold = 0.5f;
    // The truck body whose orientation is watched.
    engine::Ref<engine::Rigidbody> truckRb;
    // Time spent upright while the flag is set; not stored.
    float uprightTimer = 0.0f;

    // Finds the body: on the own object, else the first among the active children.
    void Awake() override;
    // Writes 1 in every overturned frame; clears the flag after standing upright long enough.
    void Update() override;
    // Saves the store when the application is paused (a resume does nothing).
    void OnApplicationPause(bool paused) override;
    // Saves the store when the application quits.
    void OnApplicationQuit() override;
};
