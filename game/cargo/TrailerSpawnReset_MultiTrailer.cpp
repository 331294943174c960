#include "game/cargo/TrailerSpawnReset_MultiTrailer.h"

#include "engine/physics/Physics.h"
#include "engine/physics/Rigidbody.h"
#include "engine/prefs/PlayerPrefs.h"
#include "game/cargo/BAR.h"
#include "game/cargo/BodyPlacement.h"
#include "game/cargo/FreePlace.h"
#include "game/cargo/TruckAttach.h"

using namespace engine;

namespace {

bool HitchedToPlayer(const BAR* trailer) {
    TruckAttach* hitch = TruckAttach::ins.get();
    return hitch && hitch->attachedCargo.get() == trailer;
}

}  // namespace

void TrailerSpawnReset_MultiTrailer::Awake() { DiscoverAndRememberTrailers(); }

void TrailerSpawnReset_MultiTrailer::DiscoverAndRememberTrailers() {
    // Read before the search, so a component added later makes the counts differ and brings on
    // another search.
    seenComponents_ = World::Get().componentsAdded();
    for (BAR* b : FindObjectsOfType<BAR>(true)) {
        // Known trailers are skipped, so a repeated search never overwrites the first pose.
        if (IsNone(b) || FindRecord(b)) continue;
        // A trailer found active is stored as active and is not reset on the next Update; one
        // found hidden is reset when it first shows.
        records.push_back({b, b->transform()->position(), b->transform()->rotation(), b->gameObject()->activeInHierarchy()});
    }
}

void TrailerSpawnReset_MultiTrailer::DiscoverNewTrailers() {
    // A trailer is new only if a component was added since the last search.
    if (World::Get().componentsAdded() != seenComponents_) DiscoverAndRememberTrailers();
}

TrailerSpawnReset_MultiTrailer::TrailerRecord* TrailerSpawnReset_MultiTrailer::FindRecord(BAR* trailer) {
    for (TrailerRecord& r : records)
        if (r.trailer.get() == trailer) return &r;
    return nullptr;
}

void TrailerSpawnReset_MultiTrailer::Update() {
    DiscoverNewTrailers();
    // Each record holds whether its trailer was active at the latest walk (a
    // record added since, whether it was when found): while no object's
    // activity changed since that walk began, none turned active.
    const std::uint64_t changes = GameObject::StateChanges();
    if (walked_ && walkedAt_ == changes && walkedRecords_ == records.size()) return;
    walked_ = true;
    walkedAt_ = changes;
    // By index: a reset never adds records, but the vector is ours to grow.
    for (std::size_t i = 0; i < records.size(); ++i) {
        TrailerRecord& r = records[i];
        BAR* b = r.trailer.get();
        if (!b) continue;
        const bool a = b->gameObject()->activeInHierarchy();
        if (a && !r.wasActive) ResetTrailer(r);
        records[i].wasActive = a;
    }
    walkedRecords_ = records.size();
}

void TrailerSpawnReset_MultiTrailer::ResetTrailer(TrailerRecord& record) {
    BAR* trailer = record.trailer.get();
    if (!trailer) return;
    if (HitchedToPlayer(trailer)) return;
    if (PlayerPrefs::GetInt(TruckAttach::DetachedAtRepairKey, 0) == 1) {
        if (logResets)
            Debug::Log("[TrailerSpawnReset] Skipped reset while a trailer is detached at repair: " + trailer->gameObject()->name(),
                       trailer);
        return;
    }
    const std::vector<Rigidbody*> bodies = trailer->GetComponentsInChildren<Rigidbody>(true);
    for (Rigidbody* rb : bodies) {
        if (resetVelocity) bodyplace::Stop(*rb);
        if (freezeUntilAttached) rb->SetIsKinematic(true);
    }
    trailer->transform()->SetPositionAndRotation(record.position, record.rotation);
    Physics::SyncTransforms();
    // Its first place may be taken by now (the truck parked there): it is put
    // down beside it rather than inside the other body.
    if (freeplace::Overlaps(trailer->gameObject())) freeplace::MoveToFreePlace({trailer->gameObject()}, trailer->transform()->right());
    const bool hitched = HitchedToPlayer(trailer);
    for (Rigidbody* rb : bodies) {
        if (resetVelocity) bodyplace::Stop(*rb);
        if (freezeUntilAttached && !hitched) rb->SetIsKinematic(true);
    }
    if (logResets)
        Debug::Log("[TrailerSpawnReset] Restored trailer to its original loading position: " + trailer->gameObject()->name(),
                   trailer);
}
