// Triggers: which colliders overlap a trigger after each step, and the enter,
// stay and exit calls to the behaviours of both sides.
#include "engine/physics/PhysicsWorld.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <typeinfo>

#include "engine/core/Debug.h"
#include "engine/core/Guarded.h"
#include "engine/core/GameObject.h"
#include "engine/core/Time.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Joint.h"
#include "engine/physics/PhysicsDetail.h"
#include "engine/physics/Rigidbody.h"
#include "engine/physics/WheelCollider.h"

namespace engine::physics_detail {

namespace {

// The points a closest-point test finds: the pair overlaps when one of them
// lies at or inside both surfaces (as Bullet's own pair test reports it).
struct OverlapResult : btManifoldResult {
    bool hit = false;
    OverlapResult(const btCollisionObjectWrapper* a, const btCollisionObjectWrapper* b) : btManifoldResult(a, b) {}
    // The base version is not called: it would store the point in a manifold, and Overlaps
    // supplies none.
    void addContactPoint(const btVector3&, const btVector3&, btScalar depth) override {
        if (depth <= 0) hit = true;
    }
};

struct AabbCollect : btBroadphaseAabbCallback {
    ShortList<btCollisionObject*, 16> found;
    bool process(const btBroadphaseProxy* proxy) override {
        found.push_back(static_cast<btCollisionObject*>(proxy->m_clientObject));
        return true;
    }
};

}  // namespace

// Calls the trigger method chosen by kind (0 enter, 1 stay, 2 exit) on the behaviours of self's
// object and of its body's object. Targets are gathered before the first call, because a callback
// may add or destroy components while the list would be walked.
void PhysicsWorld::Deliver(Collider* self, Collider* other, int kind) {
    std::vector<Ref<Behaviour>> targets;
    auto collect = [&](GameObject* go) {
        if (!go || !go->activeInHierarchy() || go->markedForDestroy()) return;
        for (auto& c : go->components()) {
            auto* b = dynamic_cast<Behaviour*>(c.get());
            // Colliders are skipped even where they count as behaviours.
            if (!b || dynamic_cast<Collider*>(b) || b->markedForDestroy()) continue;
            targets.emplace_back(b);
        }
    };
    collect(self->gameObject());
    // The body's object is added only if it differs from the collider's own, or its behaviours
    // would be called twice.
    if (ColliderRecord* r = FindCollider(self); r && r->body && r->body->rb->gameObject() != self->gameObject())
        collect(r->body->rb->gameObject());
    else if (!r) {
        // A collider whose record is already gone, as can happen for an exit, finds its body
        // through the hierarchy.
        if (Rigidbody* rb = self->GetComponentInParent<Rigidbody>(); rb && rb->gameObject() != self->gameObject())
            collect(rb->gameObject());
    }
    static const char* names[] = {"OnTriggerEnter", "OnTriggerStay", "OnTriggerExit"};
    for (auto& t : targets) {
        Behaviour* b = t.get();
        // An earlier callback may have destroyed this behaviour or the other collider, so both are
        // checked before each call.
        if (!b || IsNone(other)) continue;
        CallGuarded(b, names[kind], [&] {
            if (kind == 0) b->OnTriggerEnter(*other);
            else if (kind == 1) b->OnTriggerStay(*other);
            else b->OnTriggerExit(*other);
        });
    }
}

// Ends the pairs that involve this collider and sends the exits. They are first moved out of
// pairs_, since a callback may change that map, and OnAfterPhysicsStep then sees them as ended.
void PhysicsWorld::EndPairsOf(const Collider* c) {
    const std::int64_t id = c->GetInstanceID();
    std::vector<Pair> ended;
    for (auto it = pairs_.begin(); it != pairs_.end();) {
        if (it->first.first == id || it->first.second == id) {
            ended.push_back(it->second);
            it = pairs_.erase(it);
        } else {
            ++it;
        }
    }
    for (auto& p : ended) {
        Collider* a = p.a.get();
        Collider* b = p.b.get();
        if (!a || !b) continue;
        Deliver(a, b, 2);
        // The first exit call may have destroyed either collider, so both are looked up again.
        if (p.a.get() && p.b.get()) Deliver(b, a, 2);
    }
}

void PhysicsWorld::FreeAlgorithm(btCollisionAlgorithm* a) {
    if (!a) return;
    // The memory belongs to the dispatcher, so the destructor is run by hand and the block is
    // handed back rather than deleted.
    a->~btCollisionAlgorithm();
    dispatcher_->freeCollisionAlgorithm(a);
}

// Needs dispatcher_ to be alive still, because the algorithms are returned to it.
void PhysicsWorld::FreePairTests() {
    for (auto& [objects, test] : pairTests_) FreeAlgorithm(test.algorithm);
    pairTests_.clear();
}

bool PhysicsWorld::Overlaps(btCollisionObject* a, btCollisionObject* b) {
    // The pair test of Bullet's world, with the algorithm kept for the pair
    // from step to step instead of made and freed for every test.
    const btCollisionObjectWrapper wa(nullptr, a->getCollisionShape(), a, a->getWorldTransform(), -1, -1);
    const btCollisionObjectWrapper wb(nullptr, b->getCollisionShape(), b, b->getWorldTransform(), -1, -1);
    PairTest& test = pairTests_[{a, b}];
    // An algorithm is picked for the two shapes it was made with, so a changed shape pointer on
    // either side calls for a new one.
    if (test.algorithm && (test.shapeA != a->getCollisionShape() || test.shapeB != b->getCollisionShape())) {
        FreeAlgorithm(test.algorithm);
        test.algorithm = nullptr;
    }
    if (!test.algorithm) {
        test.algorithm = dispatcher_->findAlgorithm(&wa, &wb, nullptr, BT_CLOSEST_POINT_ALGORITHMS);
        test.shapeA = a->getCollisionShape();
        test.shapeB = b->getCollisionShape();
    }
    // Set even when no algorithm was found; the sweep at the end of the pass removes entries
    // without this mark.
    test.used = true;
    if (!test.algorithm) return false;
    OverlapResult result(&wa, &wb);
    test.algorithm->processCollision(&wa, &wb, world_->getDispatchInfo(), &result);
    return result.hit;
}

// Works out which pairs overlap now, compares them with pairs_ from the previous step and delivers
// the differences. Tests come first and callbacks last, so user code cannot change the colliders
// while they are walked.
void PhysicsWorld::OnAfterPhysicsStep() {
    if (!world_) return;
    std::map<std::pair<std::int64_t, std::int64_t>, Pair> now;
    auto consider = [&](ColliderRecord& t, ColliderRecord& o) {
        if (&t == &o || !o.object) return;
        if (t.body && t.body == o.body) return;  // a body's own colliders
        if (!t.body && !o.body) return;         // scenery with scenery
        if (o.body && !o.body->rb->detectCollisions_) return;
        if (t.body && !t.body->rb->detectCollisions_) return;
        if (IgnoresLayers(t.collider->gameObject()->layer(), o.collider->gameObject()->layer())) return;
        std::int64_t a = t.collider->GetInstanceID(), b = o.collider->GetInstanceID();
        // The smaller id goes first, so both orders give one key: ids 7 and 3 become (3, 7).
        const auto key = a < b ? std::make_pair(a, b) : std::make_pair(b, a);
        // Two triggers can find each other, and the second find is dropped here before the costly
        // shape test.
        if (now.count(key)) return;
        if (!Overlaps(t.object.get(), o.object.get())) return;
        Pair p;
        // Stored in key order, so the sides do not tell which collider is the trigger.
        p.a = a < b ? t.collider : o.collider;
        p.b = a < b ? o.collider : t.collider;
        now.emplace(key, std::move(p));
    };
    RefreshColliderLists();
    for (ColliderRecord* tp : triggers_) {
        ColliderRecord& t = *tp;
        btVector3 lo, hi;
        // The trigger's bounding box gives a cheap first choice; consider then tests the real
        // shapes.
        t.shape->getAabb(t.object->getWorldTransform(), lo, hi);
        AabbCollect found;
        broadphase_->aabbTest(lo, hi, found);
        // Candidates in a repeatable order.
        ShortList<ColliderRecord*, 32> cands;
        for (btCollisionObject* o : found.found) {
            if (o->getUserIndex() == kBodyTag) {
                auto* b = static_cast<BodyRecord*>(o->getUserPointer());
                // A body is a single object in the broadphase, so a find brings in its colliders
                // one by one, including those far from the trigger.
                for (ColliderRecord* c : b->children) cands.push_back(c);
            } else if (o->getUserIndex() == kColliderTag) {
                cands.push_back(static_cast<ColliderRecord*>(o->getUserPointer()));
            }
        }
        std::sort(cands.begin(), cands.end(), [](const ColliderRecord* x, const ColliderRecord* y) {
            return x->collider->GetInstanceID() < y->collider->GetInstanceID();
        });
        for (ColliderRecord* c : cands) consider(t, *c);
    }

    // Pairs that were not tested in this pass let go of their algorithms.
    for (auto it = pairTests_.begin(); it != pairTests_.end();) {
        if (!it->second.used) {
            FreeAlgorithm(it->second.algorithm);
            it = pairTests_.erase(it);
        } else {
            // Cleared for the next pass, in which Overlaps must set it again for the entry to
            // survive.
            it->second.used = false;
            ++it;
        }
    }

    struct TriggerEvent {
        std::pair<std::int64_t, std::int64_t> key;
        Pair pair;
        int kind;
    };
    std::vector<TriggerEvent> events;
    // A pair only in the old map is an exit, one in both is a stay and one only in the new map is
    // an enter. Old {A, B} and new {B, C} give exit A, stay B and enter C.
    for (auto& [key, p] : pairs_)
        if (!now.count(key)) events.push_back({key, p, 2});
    for (auto& [key, p] : now) events.push_back({key, p, pairs_.count(key) ? 1 : 0});
    std::sort(events.begin(), events.end(), [](const TriggerEvent& x, const TriggerEvent& y) {
        if (x.kind == 2 && y.kind != 2) return true;  // exits first, then enters and stays, by pair
        if (y.kind == 2 && x.kind != 2) return false;
        return x.key < y.key;
    });
    // Replaced before the callbacks run, so a collider removed inside one ends its pairs in the
    // new map. The events hold their own copies of the pairs.
    pairs_ = std::move(now);
    for (auto& e : events) {
        Collider* a = e.pair.a.get();
        Collider* b = e.pair.b.get();
        if (!a || !b) continue;
        if (e.kind != 2 && !pairs_.count(e.key)) continue;  // ended by an earlier callback
        Deliver(a, b, e.kind);
        // The first side's callback may have destroyed a collider or ended the pair. Exits skip
        // the map check, as their pair has already left it.
        if (e.pair.a.get() && e.pair.b.get() && (e.kind == 2 || pairs_.count(e.key))) Deliver(b, a, e.kind);
    }
}
}  // namespace engine::physics_detail
