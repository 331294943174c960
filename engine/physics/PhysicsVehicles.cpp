// Vehicles: the wheels of a body as one Bullet raycast vehicle, the wheel
// colliders' inputs written into it before each step and its wheel state read
// back after.
#include "engine/physics/PhysicsWorld.h"

#include <algorithm>
#include <array>
#include <bit>
#include <chrono>
#include <cmath>
#include <cstdint>

#include "engine/core/Debug.h"
#include "engine/core/GameObject.h"
#include "engine/core/Time.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Joint.h"
#include "engine/physics/PhysicsDetail.h"
#include "engine/physics/Rigidbody.h"
#include "engine/physics/WheelCollider.h"

namespace engine::physics_detail {

namespace {
constexpr btScalar kNearReach = 8;  // m
}  // namespace

void* VehicleRaycaster::castRay(const btVector3& from, const btVector3& to, btVehicleRaycasterResult& result) {
    // The ray's time is added up only when asked for (two clock reads a ray).
    const auto t0 = clock_ ? std::chrono::steady_clock::now() : std::chrono::steady_clock::time_point{};
    RawHit best;
    best.fraction = 2;
    CastRay(
        world_->getBroadphase(), near_, from, to,
        [&](const btCollisionObject* o) {
            if (o == self_ || !o->hasContactResponse()) return false;
            return o->getBroadphaseHandle() && o->getBroadphaseHandle()->m_collisionFilterMask != 0;
        },
        [&](const RawHit& h) {
            if (h.fraction < best.fraction) best = h;
        });
    const std::size_t i = calls_++;
    if (hits.size() <= i) hits.resize(i + 1);
    hits[i] = best.object;
    if (best.object) {
        result.m_hitPointInWorld = from.lerp(to, best.fraction);
        result.m_hitNormalInWorld = best.normal;
        result.m_distFraction = best.fraction;
    }
    if (clock_) *clock_ += std::chrono::steady_clock::now() - t0;
    return const_cast<btCollisionObject*>(best.object);
}

void NearObjects::Find(btDbvtBroadphase* bp, const btVector3& lo, const btVector3& hi) {
    // Around the ray as far as the other wheels of a truck or a trailer lie.
    const btVector3 reach(kNearReach, kNearReach, kNearReach);
    lo_ = lo - reach;
    hi_ = hi + reach;
    struct Collect : btBroadphaseAabbCallback {
        std::vector<const btCollisionObject*>* found = nullptr;
        bool process(const btBroadphaseProxy* proxy) override {
            found->push_back(static_cast<const btCollisionObject*>(proxy->m_clientObject));
            return true;
        }
    } collect;
    found_.clear();
    collect.found = &found_;
    bp->aabbTest(lo_, hi_, collect);
    known_ = true;
}

void PhysicsWorld::RemoveVehicle(BodyRecord& b) {
    b.vehicle.reset();
    b.raycaster.reset();
    vehiclesDirty_ = true;  // also when a vehicle is made: that begins here
}

void PhysicsWorld::RefreshVehicles() {
    if (!vehiclesDirty_) return;
    restingVehiclesKnown_ = false;
    vehicles_.clear();
    for (auto& [id, b] : bodies_)
        if (b->vehicle) vehicles_.push_back(b.get());
    vehiclesDirty_ = false;
}

void PhysicsWorld::RebuildVehicle(BodyRecord& b) {
    RemoveVehicle(b);
    b.dirtyWheels = false;
    b.wheelsAtRest = false;
    // Its wheels are watched again once the new vehicle sleeps (a wheel no
    // longer in it may stay watched: that only costs the compare below).
    if (b.wheelsWatched)
        for (ColliderRecord* r : b.wheels) static_cast<WheelCollider*>(r->collider)->WatchSettings(false);
    b.wheelsWatched = false;
    b.wheelsSeen.clear();  // a new vehicle's wheels take every setting
    b.wheelsKnown = false;
    if (!b.body || b.wheels.empty()) return;
    std::sort(b.wheels.begin(), b.wheels.end(), [](const ColliderRecord* x, const ColliderRecord* y) {
        return x->collider->GetInstanceID() < y->collider->GetInstanceID();
    });
    b.raycaster = std::make_unique<VehicleRaycaster>(world_.get(), b.body.get());
    b.vehicle = std::make_unique<btRaycastVehicle>(b.tuning, b.body.get(), b.raycaster.get());
    b.vehicle->setCoordinateSystem(0, 1, 2);
    const Transform* t = b.rb->transform();
    const Quaternion inv = math::Inverse(t->rotation());
    for (std::size_t i = 0; i < b.wheels.size(); ++i) {
        auto* w = static_cast<WheelCollider*>(b.wheels[i]->collider);
        const Vector3 cw = w->transform()->TransformPoint(w->center);
        const Vector3 local = inv * (cw - t->position()) - b.com;
        b.vehicle->addWheel(ToBt(local), btVector3(0, -1, 0), btVector3(-1, 0, 0),
                            std::max(w->suspensionDistance, 0.01f), std::max(w->radius.value(), 0.01f), b.tuning,
                            w->steerAngle != 0);
        b.wheels[i]->wheelIndex = static_cast<int>(i);
        b.wheels[i]->version = w->transform()->poseVersion();
    }
    // Not a world action: the step runs the wheels before the solver (see OnPhysicsStep).
}

namespace {
// Whether two lists of figures are the same bit for bit (as a byte compare
// says), eight bytes at a time and without a call: asked for every wheel of
// every sleeping body each step.
template <std::size_t N>
bool SameBits(const std::array<float, N>& a, const std::array<float, N>& b) {
    static_assert(N % 2 == 0);
    using Words = std::array<std::uint64_t, N / 2>;
    const auto x = std::bit_cast<Words>(a), y = std::bit_cast<Words>(b);
    std::uint64_t diff = 0;
    for (std::size_t i = 0; i < N / 2; ++i) diff |= x[i] ^ y[i];
    return diff == 0;
}

std::uint32_t Bits(float f) { return std::bit_cast<std::uint32_t>(f); }

// The figures of a wheel that its Bullet wheel is made from (then the mass
// and the step length), in the order UpdateWheelInputs keeps them.
std::array<float, 12> InputsOf(const WheelCollider& w, float mass, float dt) {
    return {w.radius,
            w.suspensionDistance,
            w.suspensionSpring.spring,
            w.suspensionSpring.damper,
            w.sidewaysFriction.stiffness,
            w.sidewaysFriction.extremumValue,
            w.forceAppPointDistance,
            w.motorTorque,
            w.brakeTorque,
            w.steerAngle,
            mass,
            dt};
}

// Whether a wheel's own figures are still the ones seen, bit for bit, read
// straight from the wheel without a list made of them.
bool StillSeen(const WheelCollider& w, const std::array<float, 12>& seen) {
    return ((Bits(w.radius) ^ Bits(seen[0])) | (Bits(w.suspensionDistance) ^ Bits(seen[1])) |
            (Bits(w.suspensionSpring.spring) ^ Bits(seen[2])) | (Bits(w.suspensionSpring.damper) ^ Bits(seen[3])) |
            (Bits(w.sidewaysFriction.stiffness) ^ Bits(seen[4])) |
            (Bits(w.sidewaysFriction.extremumValue) ^ Bits(seen[5])) |
            (Bits(w.forceAppPointDistance) ^ Bits(seen[6])) | (Bits(w.motorTorque) ^ Bits(seen[7])) |
            (Bits(w.brakeTorque) ^ Bits(seen[8])) | (Bits(w.steerAngle) ^ Bits(seen[9]))) == 0;
}
}  // namespace

void PhysicsWorld::WatchWheels(BodyRecord& b, bool asleep) {
    if (asleep) {
        if (!b.wheelsWatched)
            for (const BodyRecord::WheelSeen& s : b.wheelsSeen) s.wheel->WatchSettings(true);
        b.wheelsWatched = true;
        b.wheelsWatchedAt = WheelSetting::WatchedChanges();
    } else if (b.wheelsWatched) {
        // Awake, its wheels are written every step: not counted.
        for (const BodyRecord::WheelSeen& s : b.wheelsSeen) s.wheel->WatchSettings(false);
        b.wheelsWatched = false;
    }
}

void PhysicsWorld::RefreshRestingVehicles() {
    if (restingVehiclesKnown_ && restingVehiclesAt_ == restChanges_) return;
    // At rest, a body is in the world.
    restingBodies_.clear();
    for (const BodyRecord* b : resting_) restingBodies_.push_back(b->body.get());
    liveVehicles_.clear();
    restingTravels_.clear();
    restingVehiclesKept_ = true;
    anyRestingVehicle_ = false;
    bool first = true;
    for (BodyRecord* b : vehicles_) {
        if (!b->resting) {
            liveVehicles_.push_back(b);
            continue;
        }
        for (const BodyRecord::WheelSeen& s : b->wheelsSeen)
            restingTravels_.push_back({&s.wheel->suspensionDistance, Bits(s.inputs[1])});
        if (first) {
            anyRestingVehicle_ = true;
            restingWatchedAt_ = b->wheelsWatchedAt;
            restingDtBits_ = Bits(b->wheelsDt);
            first = false;
        }
        if (!b->wheelsWatched || !b->wheelsKnown || b->wheelsWatchedAt != restingWatchedAt_ ||
            Bits(b->wheelsDt) != restingDtBits_ || Bits(std::max(b->rb->mass_, 1.0f)) != Bits(b->wheelsMass))
            restingVehiclesKept_ = false;
    }
    restingVehiclesKnown_ = true;
    restingVehiclesAt_ = restChanges_;
}

bool PhysicsWorld::RestingWheelsStill(float dt) const {
    if (!anyRestingVehicle_) return true;
    if (!restingVehiclesKept_ || restingWatchedAt_ != WheelSetting::WatchedChanges() || restingDtBits_ != Bits(dt))
        return false;
    // Every body at rest asleep (one woken since may be a vehicle's), and every travel as seen.
    return NoneDiffers(restingBodies_, NotSleeping) &&
           NoneDiffers(restingTravels_, [](const RestingTravel& t) { return Bits(*t.travel) ^ t.seen; });
}

void PhysicsWorld::UpdateWheelInputs(BodyRecord& b, float dt) {
    if (!b.vehicle) return;
    const float mass = std::max(b.rb->mass_, 1.0f);
    bool asleep = !b.body->isActive();  // until a wheel below wakes it
    // A sleeping body's wheels that all read as they were last written: the
    // walk below would pass over each of them. (Those watched since they last
    // did, with no watched setting changed since, the step passes over before
    // it calls this: see WheelsStillAtRest.) They are compared here.
    if (asleep && b.wheelsKnown && Bits(mass) == Bits(b.wheelsMass) && Bits(dt) == Bits(b.wheelsDt)) {
        if (b.wheelsSeen.size() == b.wheels.size() &&
            std::all_of(b.wheelsSeen.begin(), b.wheelsSeen.end(),
                        [](const BodyRecord::WheelSeen& s) { return StillSeen(*s.wheel, s.inputs); })) {
            WatchWheels(b, true);
            return;
        }
    }
    b.wheelsSeen.resize(b.wheels.size());
    for (std::size_t i = 0; i < b.wheels.size(); ++i) {
        ColliderRecord* r = b.wheels[i];
        BodyRecord::WheelSeen& seen = b.wheelsSeen[i];
        if (seen.record != r) seen = {r, static_cast<WheelCollider*>(r->collider), {}, false};
        const WheelCollider* w = seen.wheel;
        // What the wheel's settings below are made of: for a wheel that has
        // not changed since they were last written, they are as they were
        // (nothing but these writes changes them), and what is left to do is
        // an awake body's motor keeping it awake.
        const std::array<float, 12> inputs = InputsOf(*w, mass, dt);
        if (seen.known && SameBits(inputs, seen.inputs)) {
            if (!asleep && std::isfinite(inputs[7]) && inputs[7] != 0) b.body->activate(true);
            continue;
        }
        seen.inputs = inputs;
        seen.known = true;
        btWheelInfo& wi = b.vehicle->getWheelInfo(r->wheelIndex);
        auto settings = [&wi] {
            return std::array<btScalar, 9>{wi.m_wheelsRadius,        wi.m_suspensionRestLength1,
                                           wi.m_suspensionStiffness, wi.m_wheelsDampingCompression,
                                           wi.m_maxSuspensionForce,  wi.m_frictionSlip,
                                           wi.m_rollInfluence,       wi.m_brake,
                                           wi.m_steering};
        };
        const auto before = settings();
        const auto [wheelRadius, travel, spring, damper, grip, extremum, forceHeight, motorTorque, brakeTorque,
                    steerAngle, m, d] = inputs;
        const float radius = std::max(std::isfinite(wheelRadius) ? wheelRadius : 0.5f, 0.01f);
        const float rest = std::max(std::isfinite(travel) ? travel : 0.3f, 0.01f);
        wi.m_wheelsRadius = radius;
        wi.m_suspensionRestLength1 = rest;
        wi.m_maxSuspensionTravelCm = rest * 100.0f;
        // Bullet scales the suspension figures by the chassis mass.
        wi.m_suspensionStiffness = std::max(spring, 0.0f) / mass;
        wi.m_wheelsDampingCompression = std::max(damper, 0.0f) / mass;
        wi.m_wheelsDampingRelaxation = wi.m_wheelsDampingCompression;
        wi.m_maxSuspensionForce = mass * 9.81f * 8.0f;
        wi.m_frictionSlip = std::max(grip * extremum, 0.0f);
        wi.m_rollInfluence = std::clamp(1.0f - forceHeight, 0.0f, 1.0f);
        const float motor = std::isfinite(motorTorque) ? motorTorque : 0.0f;
        const float brake = std::isfinite(brakeTorque) ? std::max(brakeTorque, 0.0f) : 0.0f;
        const float steer = std::isfinite(steerAngle) ? steerAngle : 0.0f;
        wi.m_engineForce = motor / radius;
        wi.m_brake = brake / radius * dt;
        wi.m_steering = steer * math::Deg2Rad;
        if (motor != 0) b.body->activate(true);
        // The wheels of a sleeping body are not simulated: a change of their
        // settings or inputs wakes it, as a motor torque does.
        if (asleep && settings() != before) {
            b.body->activate(true);
            b.wheelsAtRest = false;
        }
        asleep = asleep && !b.body->isActive();
    }
    // Each wheel now holds what it was written with, or was passed over
    // holding the same.
    b.wheelsKnown = true;
    b.wheelsMass = mass;
    b.wheelsDt = dt;
    WatchWheels(b, asleep);
}

void PhysicsWorld::ReadWheels(BodyRecord& b) {
    if (!b.vehicle) return;
    const bool asleep = !b.body->isActive();
    if (asleep && b.wheelsAtRest) return;
    const btTransform& ct = b.body->getCenterOfMassTransform();
    const Quaternion chassis = FromBt(ct.getRotation());
    const float dt = Time::fixedDeltaTime;
    for (ColliderRecord* r : b.wheels) {
        auto* w = static_cast<WheelCollider*>(r->collider);
        const int i = r->wheelIndex;
        const btWheelInfo& wi = b.vehicle->getWheelInfo(i);
        w->grounded_ = wi.m_raycastInfo.m_isInContact;
        w->compression_ = wi.m_raycastInfo.m_suspensionLength;
        // The steering turn, worked out again only when the angle changed.
        if (!r->steerKnown || Bits(w->steerAngle) != r->steerBits) {
            r->steerTurn = math::AngleAxis(w->steerAngle, math::up());
            r->steerBits = Bits(w->steerAngle);
            r->steerKnown = true;
        }
        const Quaternion turn = chassis * r->steerTurn;
        const Vector3 fwd = turn * math::forward();
        if (w->grounded_) {
            const btVector3 rel = wi.m_raycastInfo.m_contactPointWS - ct.getOrigin();
            const Vector3 v = FromBt(b.body->getVelocityInLocalPoint(rel));
            w->rpm_ = glm::dot(v, fwd) / (2.0f * 3.14159265f * wi.m_wheelsRadius) * 60.0f;
            w->hit_.point = FromBt(wi.m_raycastInfo.m_contactPointWS);
            w->hit_.normal = FromBt(wi.m_raycastInfo.m_contactNormalWS);
            w->hit_.force = wi.m_wheelsSuspensionForce;
            const btCollisionObject* o =
                static_cast<std::size_t>(i) < b.raycaster->hits.size() ? b.raycaster->hits[i] : nullptr;
            w->hit_.collider = o && o->getUserIndex() == kColliderTag
                                   ? static_cast<ColliderRecord*>(o->getUserPointer())->collider
                                   : nullptr;
            if (o && o->getUserIndex() == kBodyTag) {
                auto* ob = static_cast<BodyRecord*>(o->getUserPointer());
                w->hit_.collider = ob->children.empty() ? nullptr : ob->children.front()->collider;
            }
        } else {
            w->rpm_ *= 0.98f;
            w->hit_ = WheelHit{};
        }
        w->spinDegrees_ = math::Repeat(w->spinDegrees_ + w->rpm_ / 60.0f * 360.0f * dt, 360.0f);
        // The wheel's centre where Bullet puts it after the step: the hard point
        // on the chassis, down the suspension by its length. Only the centre is
        // read, so Bullet's wheel transform (its steering and spin basis, the
        // sines and cosines) is not worked out; the next update makes it anew.
        const btVector3 hardPoint = ct(wi.m_chassisConnectionPointCS);
        const btVector3 down = ct.getBasis() * wi.m_wheelDirectionCS;
        w->posePos_ = FromBt(hardPoint + down * wi.m_raycastInfo.m_suspensionLength);
        w->poseTurn_ = turn;
        w->hasPose_ = true;
    }
    b.wheelsAtRest = asleep && std::all_of(b.wheels.begin(), b.wheels.end(), [](const ColliderRecord* r) {
        return static_cast<const WheelCollider*>(r->collider)->rpm_ == 0;
    });
}
}  // namespace engine::physics_detail
