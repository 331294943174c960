#pragma once
// The simulation behind the physics components (engine-internal): one Bullet
// world that owns every Bullet object, kept in step with the engine's objects.

#include <btBulletDynamicsCommon.h>
#include <BulletCollision/NarrowPhaseCollision/btRaycastCallback.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <utility>
#include <vector>

#include "engine/core/Ref.h"
#include "engine/core/World.h"
#include "engine/math/Math.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Physics.h"

namespace engine {
class Rigidbody;
class Collider;
class WheelCollider;
class Joint;
}  // namespace engine

namespace engine::physics_detail {

inline btVector3 ToBt(const Vector3& v) { return btVector3(v.x, v.y, v.z); }
inline btQuaternion ToBt(const Quaternion& q) { return btQuaternion(q.x, q.y, q.z, q.w); }
inline Vector3 FromBt(const btVector3& v) { return Vector3(v.x(), v.y(), v.z()); }
inline Quaternion FromBt(const btQuaternion& q) { return Quaternion(q.w(), q.x(), q.y(), q.z()); }

struct BodyRecord;

struct ColliderRecord {
    enum class Kind { None, Static, Trigger, Child, Wheel };
    Collider* collider = nullptr;
    const Transform* transform = nullptr;  // the collider's own, read every step
    Kind kind = Kind::None;
    BodyRecord* body = nullptr;  // attached body (children, triggers and wheels on a body)
    std::unique_ptr<btCollisionShape> shape;
    std::unique_ptr<btCollisionShape> innerShape;  // held by `shape` when it wraps another
    // Static colliders and triggers: the object in the world. Children: a query
    // object outside the world that carries the child's world pose for overlap tests.
    std::unique_ptr<btCollisionObject> object;
    bool inWorld = false;
    btTransform localInBody = btTransform::getIdentity();  // children: pose in the body's mass frame
    std::uint64_t version = ~std::uint64_t{0};
    Vector3 scale{1, 1, 1};
    bool dirty = true;
    int wheelIndex = -1;
    // Wheels: the turn about the body's up axis of the latest steering angle read.
    bool steerKnown = false;
    std::uint32_t steerBits = 0;
    Quaternion steerTurn{1, 0, 0, 0};
    // The query object of a trigger on a body: placed while the body slept, at
    // this pose version of the collider's object.
    bool placedAtRest = false;
    std::uint64_t placedVersion = 0;
    // Triggers: what the broadphase found around the trigger that does not
    // move by itself (scenery, other triggers, the colliders of resting
    // bodies), for the bounds searched, at the count of resting changes
    // (PhysicsWorld::restingChanges_) it was found at.
    std::vector<ColliderRecord*> resting;
    // Triggers: the bounds of the trigger's object as last worked out, kept
    // for one without a body until it is placed or moved again.
    bool boundsKnown = false;
    btVector3 boundsLo{0, 0, 0};
    btVector3 boundsHi{0, 0, 0};
    btVector3 searchLo{0, 0, 0};
    btVector3 searchHi{0, 0, 0};
    bool searchedSame = false;  // the bounds compared the same as the searched ones at the latest pass
    std::uint64_t searchedAt = 0;
    // The behaviours told of this collider's trigger pairs: those on its
    // object (the first ownListeners), then those on its body's object, as
    // found at this count of components added to the world, for this body.
    // Shared, so that a list made anew during the calls leaves the one being
    // walked whole.
    std::shared_ptr<const std::vector<Ref<Behaviour>>> listeners;
    std::size_t ownListeners = 0;
    const BodyRecord* listenersBody = nullptr;
    std::uint64_t listenersAt = 0;
};

class VehicleRaycaster;
class NearObjects;

struct BodyRecord {
    Rigidbody* rb = nullptr;
    // The body's own transform, watched while the record lives: with its
    // colliders', any change of its pose is counted in Transform::WatchedTouches().
    const Transform* transform = nullptr;
    std::int64_t id = 0;  // the component's instance id: its place in record order
    std::unique_ptr<btCompoundShape> compound;
    std::unique_ptr<btRigidBody> body;
    std::vector<ColliderRecord*> children;
    std::vector<ColliderRecord*> wheels;
    // The wheels' inputs as last written into Bullet's wheels, in the order of
    // `wheels`: kept together, so that the wheels of a sleeping body are
    // compared each step without a visit to each wheel's record.
    struct WheelSeen {
        const ColliderRecord* record = nullptr;
        WheelCollider* wheel = nullptr;  // the record's collider
        std::array<float, 12> inputs{};
        bool known = false;
    };
    std::vector<WheelSeen> wheelsSeen;
    // Every wheel's inputs known, with the mass and step length they were
    // last written for: a sleeping body whose wheels still read so has
    // nothing to write and nothing that wakes it.
    bool wheelsKnown = false;
    float wheelsMass = 0;
    float wheelsDt = 0;
    // The settings of the wheels in wheelsSeen are watched (while the body
    // sleeps), and every one read as seen when WheelSetting::WatchedChanges()
    // was this: while it still is, none of them has changed since.
    bool wheelsWatched = false;
    std::uint64_t wheelsWatchedAt = 0;
    std::vector<ColliderRecord*> triggers;  // trigger colliders that move with the body
    std::unique_ptr<VehicleRaycaster> raycaster;
    std::unique_ptr<btRaycastVehicle> vehicle;
    btRaycastVehicle::btVehicleTuning tuning;
    Vector3 com{0, 0, 0};  // centre of mass in the object's frame (world units)
    std::uint64_t version = ~std::uint64_t{0};
    bool inWorld = false;
    bool dirtyShape = true;
    bool dirtySettings = true;
    bool dirtyWheels = true;
    // Asleep with every wheel still when the wheels were last read: reading
    // them again gives the same until the body wakes.
    bool wheelsAtRest = false;
    // Asleep when its pose was last written to its object.
    bool poseAtRest = false;
    // The pose its children's query objects were last placed at, and whether
    // it slept then.
    bool childrenPlaced = false;
    bool childrenAtRest = false;
    btTransform childrenPlacedAt = btTransform::getIdentity();
    // In the world and awake at the latest trigger pass.
    bool awakeAtPass = false;
    int depth = 0;
    // Put where it is from outside the simulation (a pose written, or new in the
    // world) since the last step; and its speeds as a step began, kept while
    // placed bodies are being separated.
    bool placed = false;
    btVector3 speedBefore{0, 0, 0};
    btVector3 spinBefore{0, 0, 0};
    bool wheelsCast = false;  // its wheels cast their rays in this sub-step
    // A force or torque was added to its component since the last step.
    bool forced = false;
    // At rest (PhysicsWorld::resting_): asleep and untouched since a step
    // left nothing for the step's walks to do with it.
    bool resting = false;
};

struct JointRecord {
    Joint* joint = nullptr;
    std::unique_ptr<btTypedConstraint> constraint;
    BodyRecord* own = nullptr;
    BodyRecord* connected = nullptr;
    bool framesKnown = false;
    // Joint frames in the own and connected objects' frames (the world when unconnected).
    Vector3 ownAnchor{0, 0, 0};
    Quaternion ownBasis{1, 0, 0, 0};
    Vector3 otherAnchor{0, 0, 0};
    Quaternion otherBasis{1, 0, 0, 0};
    bool dirty = true;
    bool warned = false;
};

// Records keyed by their components' instance ids, kept in id order in one
// array: the step walks them several times, and an array walks faster than a
// tree. The records themselves stay where they are while others come and go.
template <class R>
class RecordMap {
public:
    using Entry = std::pair<std::int64_t, std::unique_ptr<R>>;
    using iterator = typename std::vector<Entry>::iterator;
    using const_iterator = typename std::vector<Entry>::const_iterator;

    iterator begin() { return v_.begin(); }
    iterator end() { return v_.end(); }
    const_iterator begin() const { return v_.begin(); }
    const_iterator end() const { return v_.end(); }
    bool empty() const { return v_.empty(); }
    std::size_t size() const { return v_.size(); }
    void clear() { v_.clear(); }

    iterator find(std::int64_t id) {
        auto it = lower(id);
        return it != v_.end() && it->first == id ? it : v_.end();
    }
    const_iterator find(std::int64_t id) const { return const_cast<RecordMap*>(this)->find(id); }
    // The record slot of `id`, made empty when there was none.
    std::unique_ptr<R>& operator[](std::int64_t id) {
        auto it = lower(id);
        if (it == v_.end() || it->first != id) it = v_.emplace(it, id, nullptr);
        return it->second;
    }
    void erase(iterator it) { v_.erase(it); }
    void erase(std::int64_t id) {
        if (auto it = find(id); it != v_.end()) v_.erase(it);
    }

private:
    iterator lower(std::int64_t id) {
        return std::lower_bound(v_.begin(), v_.end(), id, [](const Entry& e, std::int64_t k) { return e.first < k; });
    }
    std::vector<Entry> v_;
};

class PhysicsWorld : public WorldModule {
public:
    static PhysicsWorld& Get();
    ~PhysicsWorld() override;

    // Component registration (from the components' world hooks).
    void AddBody(Rigidbody* rb);
    void RemoveBody(Rigidbody* rb);
    void BodyChanged(Rigidbody* rb);
    void AddCollider(Collider* c);
    void RemoveCollider(Collider* c);
    void ColliderChanged(Collider* c);
    void AddJoint(Joint* j);
    void RemoveJoint(Joint* j);
    // `frames`: anchors, axes or bodies changed, so the joint frames are made anew from the poses.
    void JointChanged(Joint* j, bool frames);

    // Brings Bullet up to date with the engine's objects (structure and poses).
    void Sync();
    // A force or torque was added to the body of `b` (Rigidbody::AddForce,
    // AddTorque): the next step applies it, and clears it after.
    void NoteForces(BodyRecord& b) {
        if (b.forced) return;
        b.forced = true;
        forced_.push_back(&b);
    }

    // Body access for the Rigidbody component (null when not simulated).
    btRigidBody* BulletBody(const Rigidbody* rb) const;
    void TeleportBody(Rigidbody* rb);
    Vector3 BodyPosition(const Rigidbody* rb) const;
    Quaternion BodyRotation(const Rigidbody* rb) const;

    std::vector<RaycastHit> Ray(const Vector3& origin, const Vector3& dir, float maxDistance, int mask,
                                QueryTriggerInteraction q, bool all);
    Bounds ColliderBounds(const Collider* c);

    void SetIgnoreLayers(int a, int b, bool ignore);
    bool IgnoresLayers(int a, int b) const;

    // WorldModule.
    void OnPhysicsStep(float dt) override;
    void OnAfterPhysicsStep() override;
    void OnReset() override;

    btDiscreteDynamicsWorld* world() { return world_.get(); }
    // Time spent so far in the vehicles' wheel updates and the world's steps
    // (benchmarks set the frame's cost against Bullet's part of it).
    std::chrono::nanoseconds bulletTime() const { return bulletTime_; }
    // The part of bulletTime() spent in the engine's own wheel-ray callback,
    // counted only while TimeRays is on (timing each ray costs two clock reads).
    void TimeRays(bool on) { timeRays_ = on; }
    std::chrono::nanoseconds rayTime() const { return rayTime_; }
    // Pairs of overlapping colliders that are reported, by instance ids (tests).
    std::size_t triggerPairCount() const { return pairs_.size(); }
    // Whether bodies at rest are left out of the step's walks (on by
    // default; tests turn it off to set the walks over every body against
    // it). Turning it off puts every body back in the walks.
    void KeepBodiesAtRest(bool on) {
        keepResting_ = on;
        if (!on) LeaveRest([](const BodyRecord&) { return true; });
    }

private:
    PhysicsWorld();
    void EnsureWorld();
    void FreeWorld();

    void PlaceCollider(ColliderRecord& r);
    void UnplaceCollider(ColliderRecord& r);
    bool BuildShape(ColliderRecord& r);
    // A body made anew from its colliders and settings, keeping its motion:
    // its children placed about the centre of mass, its compound shape with
    // its mass, then its settings.
    void RebuildBody(BodyRecord& b);
    std::vector<btTransform> PlaceChildren(BodyRecord& b);
    void BuildCompound(BodyRecord& b, const std::vector<btTransform>& rel);
    void ApplySettings(BodyRecord& b);
    void RebuildVehicle(BodyRecord& b);
    void RemoveVehicle(BodyRecord& b);
    void AddBodyToWorld(BodyRecord& b);
    void RemoveBodyFromWorld(BodyRecord& b);
    void BuildJoint(JointRecord& j);
    void FreeConstraint(JointRecord& j);
    void DirtyJointsOf(BodyRecord* b);
    void PullPoses();
    void PushPoses();
    // Bodies placed into or onto others are separated without gaining speed
    // (PhysicsPlacement.cpp): MarkPlaced notes a body put somewhere from outside,
    // NoteSpeeds keeps the bodies' speeds as a sub-step begins, FindOverlaps
    // (before the solver) finds the overlaps of placed bodies and makes their
    // contacts shallow, and HoldSpeeds (before the bodies move) holds the bodies
    // in them to the speeds they began the sub-step with.
    friend class PlacementWorld;
    void MarkPlaced(BodyRecord& b);
    bool Separating() const { return placedCount_ > 0 || !separating_.empty(); }
    void NoteSpeeds();
    void FindOverlaps();
    void HoldSpeeds();
    void UpdateWheelInputs(BodyRecord& b, float dt);
    // Whether UpdateWheelInputs may be passed over for the body: asleep, with
    // its wheels watched since they all read as seen and no watched setting
    // changed since, and the suspension's travel (a plain figure) as seen.
    static bool WheelsStillAtRest(const BodyRecord& b, float mass, float dt);
    // A sleeping body's wheels watched from now on (all of them reading as
    // seen), or an awake body's no longer.
    void WatchWheels(BodyRecord& b, bool asleep);
    void ReadWheels(BodyRecord& b);
    btTransform ObjectToBody(const BodyRecord& b) const;
    btTransform ColliderWorld(const ColliderRecord& r) const;
    void UpdateQueryObjects();
    BodyRecord* FindBody(const Rigidbody* rb) const;
    ColliderRecord* FindCollider(const Collider* c) const;
    void EndPairsOf(const Collider* c);
    // Whether two collision objects overlap: two boxes are told apart by
    // their cores where that decides it, else with the algorithm of the pair kept.
    bool Overlaps(btCollisionObject* a, btCollisionObject* b);
    // The trigger's search of the broadphase within its bounds, for what does
    // not move by itself.
    void SearchAround(ColliderRecord& t, const btVector3& lo, const btVector3& hi);
    // What a trigger's search found may have changed: a collider placed or
    // taken out, scenery or a trigger moved, a body moved by hand, woken or
    // put to sleep, or added to or taken out of the world.
    void RestingChanged() { ++restingChanges_; }
    void FreeAlgorithm(btCollisionAlgorithm* a);
    // Lets go of every kept pair algorithm (before their objects or shapes change or go).
    void FreePairTests();
    void Deliver(Collider* self, Collider* other, int kind);

    std::unique_ptr<btDefaultCollisionConfiguration> config_;
    std::unique_ptr<btCollisionDispatcher> dispatcher_;
    std::unique_ptr<btDbvtBroadphase> broadphase_;
    std::unique_ptr<btSequentialImpulseConstraintSolver> solver_;
    std::unique_ptr<btDiscreteDynamicsWorld> world_;
    std::unique_ptr<btOverlapFilterCallback> filter_;

    // Keyed by the components' instance ids: creation order, repeatable.
    RecordMap<BodyRecord> bodies_;
    RecordMap<ColliderRecord> colliders_;
    RecordMap<JointRecord> joints_;
    bool structureDirty_ = true;
    // The bodies with children, whose query objects follow them, the
    // triggers on bodies and every trigger, in record order: the few among
    // the scene's colliders that each step places or tests. Made again when a
    // collider is placed, taken out, added or removed.
    void RefreshColliderLists();
    std::vector<BodyRecord*> bodiesWithChildren_;
    // The bodies whose children's query objects may have to be placed again
    // at the next UpdateQueryObjects: those put somewhere from outside the
    // simulation since it last ran, and after a step those awake or not yet
    // placed at rest. A body's pose changes in no other way (a step moves
    // only the bodies awake in it); all of them are looked at after the lists
    // or a body's children were made anew.
    std::vector<BodyRecord*> childrenToPlace_;
    bool placeAllChildren_ = true;
    void ChildrenMayMove(BodyRecord& b) { childrenToPlace_.push_back(&b); }
    std::vector<ColliderRecord*> bodyTriggers_;
    std::vector<ColliderRecord*> triggers_;  // every placed trigger, in record order
    bool colliderListsDirty_ = true;
    // The bodies with a vehicle, in record order: the step's wheel walks go
    // over these alone. Made again after a vehicle is made or taken away.
    void RefreshVehicles();
    std::vector<BodyRecord*> vehicles_;
    bool vehiclesDirty_ = true;
    // The vehicles split by rest, made again after vehicles_ or the bodies at
    // rest changed (restChanges_): those not at rest, in record order, and
    // for those at rest what WheelsStillAtRest would ask of each of them.
    // What it asks of the figures UpdateWheelInputs keeps (watched wheels,
    // all known, for the mass, at a watched count and a step length) is
    // asked when the lists are made: none of those changes while the
    // vehicles stay at rest (only UpdateWheelInputs writes them, and it runs
    // for a vehicle at rest only after it left the rest; a new mass is a
    // change of structure, which ends every rest). Left to each step are
    // their bodies' sleep and their wheels' travels (RestingWheelsStill).
    void RefreshRestingVehicles();
    bool RestingWheelsStill(float dt) const;
    std::vector<BodyRecord*> liveVehicles_;
    struct RestingTravel {
        const float* travel = nullptr;  // a wheel's suspensionDistance
        std::uint32_t seen = 0;         // ... as its inputs were last written
    };
    std::vector<RestingTravel> restingTravels_;
    bool anyRestingVehicle_ = false;
    bool restingVehiclesKnown_ = false;
    std::uint64_t restingVehiclesAt_ = 0;  // restChanges_ when they were made
    bool restingVehiclesKept_ = true;      // every one of them watched, known and for its mass
    std::uint64_t restingWatchedAt_ = 0;   // ... at this count of watched changes
    std::uint32_t restingDtBits_ = 0;      // ... and for this step length
    // Every collider's transform is watched: the colliders' poses are looked
    // at only after one of them changed pose other than by the step's own
    // writes (the count of watched touches when they last were).
    std::uint64_t watchedTouchesSeen_ = 0;
    // Shapes a body's compound may still hold until its next rebuild.
    std::vector<std::unique_ptr<btCollisionShape>> retired_;
    // The bodies in the world sorted by depth (parents first), made again
    // when a body joins or leaves the world; and the bodies whose poses the
    // latest step wrote.
    std::vector<BodyRecord*> pushOrder_;
    bool pushOrderDirty_ = true;
    // pushOrder_ less the bodies at rest, made again after either changed.
    std::vector<BodyRecord*> livePushOrder_;
    bool livePushKnown_ = false;
    std::uint64_t livePushAt_ = 0;  // restChanges_ when it was made
    std::vector<BodyRecord*> pushed_;
    std::vector<btRigidBody*> movedBodies_;  // scratch of each step: the awake bodies
    std::vector<BodyRecord*> toRead_;        // ... and the vehicles whose wheels it reads
    // The bodies given a force or torque since the last step: the others' are zero.
    std::vector<BodyRecord*> forced_;

    struct Pair {
        Ref<Collider> a, b;
    };
    std::map<std::pair<std::int64_t, std::int64_t>, Pair> pairs_;
    // The collision algorithm of each (trigger, other) object pair tested in
    // the latest trigger pass, and the shapes it was made for.
    struct PairTest {
        btCollisionAlgorithm* algorithm = nullptr;
        const btCollisionShape* shapeA = nullptr;
        const btCollisionShape* shapeB = nullptr;
        bool used = false;
    };
    std::map<std::pair<const btCollisionObject*, const btCollisionObject*>, PairTest> pairTests_;
    // The trigger pass: counts what may change the triggers' searches (a
    // search made at an older count is made again), and the bodies awake in
    // the world, which are looked at each pass instead.
    std::uint64_t restingChanges_ = 1;
    std::vector<BodyRecord*> awake_;
    // Scratch of each trigger pass: the bounds of the awake bodies with colliders.
    struct AwakeBounds {
        btVector3 lo, hi;
        const BodyRecord* body;
    };
    std::vector<AwakeBounds> awakeBounds_;
    // Scratch of each trigger pass: the exits, enters and stays it tells, in
    // the order it tells them (kept, so that a pass allocates nothing for them).
    struct TriggerEvent {
        std::pair<std::int64_t, std::int64_t> key;
        Pair pair;
        int kind;  // 0 enter, 1 stay, 2 exit
    };
    std::vector<TriggerEvent> triggerEvents_;
    // awake_ as the bodies are now: made by the step that just ran, or by
    // FindAwake (NoteAwake adds one body and notes its waking or sleeping).
    bool awakeFound_ = false;
    void NoteAwake(BodyRecord& b, bool awake) {
        // What a trigger's search found that does not move by itself stays
        // as it was while none of it woke or went to sleep.
        if (awake != b.awakeAtPass) {
            b.awakeAtPass = awake;
            RestingChanged();
        }
        if (awake) awake_.push_back(&b);
    }
    void FindAwake();
    // The bodies at rest: asleep in the world, not kinematic, without spin,
    // their poses written at rest and untouched since, their children's query
    // objects placed at rest and their wheels read at rest, awake at no
    // trigger pass since, and below no other body in the world. The step's
    // walks would find nothing to do with them, so they go over the others
    // alone (live_, in record order) and look at these only for what can
    // change that: PullPoses for a body moved or given a move from outside,
    // the step for wheels that would be written and, after each sub-step,
    // for a body awake in it (woken by hand, by its wheels, or by Bullet: a
    // contact, a joint, the separation of placed bodies). A body found so
    // goes back to live_; every change of structure (a body, collider or
    // joint added, rebuilt or changed) puts all of them back. A body comes to rest at the end of a step that
    // found it asleep with all that so (mayRest_).
    std::vector<BodyRecord*> live_;
    std::vector<BodyRecord*> resting_;
    // Counts the changes of which bodies are at rest.
    std::uint64_t restChanges_ = 0;
    // The Bullet bodies of resting_, in its order, made with the vehicles'
    // lists (RefreshRestingVehicles).
    std::vector<const btCollisionObject*> restingBodies_;
    // The counts of watched touches (every body's transform is watched) and
    // of moves given to bodies when PullPoses last looked at the bodies at
    // rest: while both still hold, none of them was moved or given a move.
    std::uint64_t restTouchesSeen_ = 0;
    std::uint64_t restMovesSeen_ = 0;
    std::vector<BodyRecord*> mayRest_;
    bool keepResting_ = true;
    void AddLive(BodyRecord& b) {
        auto at = std::lower_bound(live_.begin(), live_.end(), b.id,
                                   [](const BodyRecord* x, std::int64_t id) { return x->id < id; });
        live_.insert(at, &b);
    }
    // The bodies at rest for which `leaves` holds go back to live_.
    template <class Leaves>
    void LeaveRest(Leaves&& leaves) {
        std::size_t kept = 0;
        for (BodyRecord* b : resting_) {
            if (leaves(*b)) {
                b->resting = false;
                AddLive(*b);
            } else {
                resting_[kept++] = b;
            }
        }
        if (kept != resting_.size()) ++restChanges_;
        resting_.resize(kept);
    }
    void ComeToRest();
    std::uint32_t ignoreLayers_[32] = {};
    // Bodies placed since the last step, and the pairs of objects (by their
    // records) still being separated after one of them was placed into the other.
    int placedCount_ = 0;
    std::set<std::pair<const void*, const void*>> separating_;
    std::vector<BodyRecord*> held_;  // the bodies in them in this sub-step
    bool inStep_ = false;
    std::chrono::nanoseconds bulletTime_{0};
    // What the broadphase holds around the wheel rays of the current step.
    std::unique_ptr<NearObjects> nearWheels_;
    bool timeRays_ = false;
    std::chrono::nanoseconds rayTime_{0};
};

}  // namespace engine::physics_detail
