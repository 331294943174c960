#pragma once
// A trailer's wheel brakes following the truck it is hitched to: every trailer
// wheel gets the strongest brake torque of the truck's wheels, none while the
// truck reverses or is about to, and its own torque back once unhitched. Both
// trailer-light components carry one, so that every trailer brakes with the
// truck whichever kind of lamps it has.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "engine/core/GameObject.h"
#include "engine/core/Ref.h"
#include "engine/physics/WheelCollider.h"

class Rovan_CarControllerV3;

class TrailerWheelBrakes {
public:
    // Every wheel collider under `root` (inactive ones included), each with the
    // brake torque it has now as its own.
    void Scan(engine::GameObject* root);
    // The truck's strongest wheel brake on every trailer wheel, or 0 while it
    // reverses or is about to reverse; without a truck, the own torques.
    void Follow(Rovan_CarControllerV3* car);
    // The trailer wheels' own brake torques back; the truck's wheels forgotten.
    // Asked every frame while parked: once every wheel has its own torque
    // back, it keeps it until the brake torque of one of these wheels
    // changes, whatever the truck's wheels do (a wheel destroyed since needs
    // nothing).
    void Restore() {
        if (!restored_ || restoredAt_ != OwnBrakeChanges()) RestoreAll();
    }

    const std::vector<engine::Ref<engine::WheelCollider>>& wheels() const { return trailerWheels_; }

    // Whether `car` is reversing or about to: in reverse, or the automatic box
    // engaging reverse as the brake is held at a standstill.
    static bool Reversing(const Rovan_CarControllerV3& car);

private:
    void RestoreAll();
    // Changes of the trailer wheels' brake torques (the truck's not counted).
    std::uint64_t OwnBrakeChanges() const { return *brakeCount_; }

    std::vector<engine::Ref<engine::WheelCollider>> trailerWheels_;
    std::vector<engine::Ref<engine::WheelCollider>> truckWheels_;
    engine::Ref<Rovan_CarControllerV3> cachedBrakeTruck_;
    std::vector<std::pair<engine::Ref<engine::WheelCollider>, float>> originalTorques_;
    // The count the trailer wheels share their brake torque changes in, held
    // while it is the one for all of them.
    std::shared_ptr<const std::uint64_t> sharedCount_;
    // What OwnBrakeChanges() reads: sharedCount_; with no wheels, a count
    // that never moves; with wheels counting in more than one (one counted
    // elsewhere before the scan), the count of every wheel's brake changes,
    // which holds theirs.
    static constexpr std::uint64_t kNoChanges = 0;
    const std::uint64_t* brakeCount_ = &kNoChanges;
    // Every own torque given back (and the truck's wheels forgotten) when the
    // trailer wheels' count of brake torque changes was this: while it still
    // is, they hold.
    bool restored_ = false;
    std::uint64_t restoredAt_ = 0;
    // Every trailer wheel given the strongest brake torque of the truck's
    // wheels, that of truckWheels_[strongest_] (kNone: none above 0), when the
    // count of brake torque changes was followedAt_.
    static constexpr std::size_t kNone = static_cast<std::size_t>(-1);
    bool followed_ = false;
    std::size_t strongest_ = kNone;
    std::uint64_t followedAt_ = 0;
};
