#pragma once
// Puts a trailer that is shown again (after it was hidden) back where it stood
// when first seen, stopped and held kinematic until a truck hitches it, so that
// a trailer shown again waits still at its loading point. One instance serves
// every trailer of the scene. The hitched trailer and any trailer shown while
// one waits at a repair station are left where they are.

#include <cstdint>
#include <vector>

#include "engine/Engine.h"

class BAR;

class TrailerSpawnReset_MultiTrailer : public engine::Behaviour {
public:
    // Options.
    bool resetVelocity = true;        // zero both velocities of every body of a reset trailer
    bool freezeUntilAttached = true;  // Keep ordinary reset trailers frozen while waiting for the truck.
    bool logResets = false;           // log each reset and each skipped reset

    struct TrailerRecord {
        engine::Ref<BAR> trailer;
        engine::Vector3 position{0, 0, 0};
        engine::Quaternion rotation{1, 0, 0, 0};
        bool wasActive = false;
    };
    // One record per trailer ever seen; only appended.
    std::vector<TrailerRecord> records;

    // Records every trailer of the loaded scenes.
    void Awake() override;
    // Records new trailers, then resets those that turned active since the last frame.
    void Update() override;

private:
    void DiscoverAndRememberTrailers();
    void DiscoverNewTrailers();
    TrailerRecord* FindRecord(BAR* trailer);
    void ResetTrailer(TrailerRecord& record);

    std::uint64_t seenComponents_ = 0;  // the world's count of added components at the last search
    // The engine's count of changes of objects' activity (GameObject::StateChanges)
    // as the latest walk over the records began, and how many records it
    // walked: while both hold, every record's trailer is as active as it was.
    bool walked_ = false;
    std::uint64_t walkedAt_ = 0;
    std::size_t walkedRecords_ = 0;
};
