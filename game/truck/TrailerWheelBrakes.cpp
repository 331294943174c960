#include "game/truck/TrailerWheelBrakes.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>

#include "engine/Engine.h"
#include "engine/physics/Rigidbody.h"
#include "engine/vehicle/Rovan_CarControllerV3.h"

using namespace engine;

void TrailerWheelBrakes::Scan(GameObject* root) {
    restored_ = false;
    followed_ = false;
    trailerWheels_.clear();
    originalTorques_.clear();
    sharedCount_ = nullptr;
    brakeCount_ = &kNoChanges;
    if (IsNone(root)) return;
    for (WheelCollider* w : root->GetComponentsInChildren<WheelCollider>(true)) trailerWheels_.emplace_back(w);
    const auto offer = std::make_shared<std::uint64_t>(0);
    bool oneCount = true;
    for (const Ref<WheelCollider>& r : trailerWheels_) {
        WheelCollider* w = r.get();
        if (!w) continue;
        const bool known = std::any_of(originalTorques_.begin(), originalTorques_.end(),
                                       [w](const auto& e) { return e.first.get() == w; });
        if (!known) originalTorques_.emplace_back(w, w->brakeTorque);
        auto count = w->ShareBrakeChanges(offer);
        if (!sharedCount_) sharedCount_ = std::move(count);
        else if (count != sharedCount_) oneCount = false;
    }
    if (!oneCount) sharedCount_ = nullptr;
    brakeCount_ = sharedCount_ ? sharedCount_.get()
                  : oneCount   ? &kNoChanges
                               : WheelCollider::BrakeTorqueChangesCount();
}

bool TrailerWheelBrakes::Reversing(const Rovan_CarControllerV3& car) {
    if (car.direction < 0) return true;
    // About to reverse: the automatic box engages reverse when the brake is held at a standstill.
    // The body's motion is looked at only once the box and the brake say it could.
    if (!car.automaticGear() || car.semiAutomaticGear || !(car.inputs.brakeInput > 0.9f)) return false;
    float forward = 0;
    if (Rigidbody* rb = car.body()) forward = car.transform()->InverseTransformDirection(rb->velocity()).z;
    return forward < 1.0f && (car.autoReverse() || car.speed < 5.0f);
}

void TrailerWheelBrakes::Follow(Rovan_CarControllerV3* car) {
    if (trailerWheels_.empty()) return;
    if (!car) {
        Restore();
        return;
    }
    restored_ = false;
    if (Reversing(*car)) {
        followed_ = false;
        for (const Ref<WheelCollider>& r : trailerWheels_)
            if (WheelCollider* w = r.get()) w->brakeTorque = 0;
        return;
    }
    if (cachedBrakeTruck_.get() != car) {
        cachedBrakeTruck_ = car;
        followed_ = false;
        truckWheels_.clear();
        for (WheelCollider* w : car->gameObject()->GetComponentsInChildren<WheelCollider>(true)) truckWheels_.emplace_back(w);
    }
    // No brake torque changed since every trailer wheel was given the
    // strongest, and the truck wheel that had it is still there (a weaker
    // one gone leaves the strongest as it was): each still holds it.
    if (followed_ && followedAt_ == WheelCollider::BrakeTorqueChanges() &&
        (strongest_ == kNone || truckWheels_[strongest_].get()))
        return;
    float torque = 0;
    strongest_ = kNone;
    for (std::size_t i = 0; i < truckWheels_.size(); ++i)
        if (WheelCollider* w = truckWheels_[i].get(); w && std::isfinite(w->brakeTorque) && w->brakeTorque.value() > torque) {
            torque = w->brakeTorque.value();
            strongest_ = i;
        }
    for (const Ref<WheelCollider>& r : trailerWheels_)
        if (WheelCollider* w = r.get()) w->brakeTorque = torque;
    followed_ = true;
    followedAt_ = WheelCollider::BrakeTorqueChanges();
}

void TrailerWheelBrakes::RestoreAll() {
    for (const auto& [ref, torque] : originalTorques_)
        // Written only when it differs (bit for bit): a parked trailer's wheels are not dirtied every frame.
        if (WheelCollider* w = ref.get();
            w && std::bit_cast<std::uint32_t>(w->brakeTorque.value()) != std::bit_cast<std::uint32_t>(torque))
            w->brakeTorque = torque;
    cachedBrakeTruck_ = nullptr;
    truckWheels_.clear();
    followed_ = false;
    restored_ = true;
    restoredAt_ = OwnBrakeChanges();
}
