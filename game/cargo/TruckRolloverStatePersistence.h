#pragma once
// Keeps the stored flag "TruckNeedsUpright" while the player's truck lies
// overturned. This is its data and body lookup; the watch itself builds on it.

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
};
