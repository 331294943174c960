// Triggers: which colliders overlap a trigger after each step, and the enter,
// stay and exit calls to the behaviours of both sides.
#include "engine/physics/PhysicsWorld.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <string_view>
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

BoxOverlap BoxesOverlap(const btBoxShape& a, const btTransform& ta, const btBoxShape& b, const btTransform& tb) {
    const btVector3& ha = a.getHalfExtentsWithoutMargin();
    const btVector3& hb = b.getHalfExtentsWithoutMargin();
    const btScalar margins = a.getMargin() + b.getMargin();
    const btVector3 axesA[3] = {ta.getBasis().getColumn(0), ta.getBasis().getColumn(1), ta.getBasis().getColumn(2)};
    const btVector3 axesB[3] = {tb.getBasis().getColumn(0), tb.getBasis().getColumn(1), tb.getBasis().getColumn(2)};
    const btVector3 d = tb.getOrigin() - ta.getOrigin();
    // How far rounding (here or in Bullet's test) can move a gap below: the
    // figures' size (where the boxes are, and how large) times some float
    // steps. A gap that close to a limit is left to Bullet's test.
    auto largest = [](const btVector3& v) { return std::max({std::fabs(v.x()), std::fabs(v.y()), std::fabs(v.z())}); };
    const btScalar slack = btScalar(1e-6) * (std::max(largest(ta.getOrigin()), largest(tb.getOrigin())) + ha.x() +
                                             ha.y() + ha.z() + hb.x() + hb.y() + hb.z() + 1);
    // One box's centre inside the other's core, deeper than a few times the
    // slack: the cores share that point, and along every axis below the gap
    // is at most minus that depth (the centre's reach along an axis is below
    // the core's by at least the depth), so each test below would find the
    // cores crossed. Told without them.
    auto centreInside = [&](const btVector3* axes, const btVector3& half, const btVector3& offset) {
        const btScalar depth = 4 * slack;
        for (int i = 0; i < 3; ++i)
            if (!(std::fabs(axes[i].dot(offset)) <= half[i] - depth)) return false;
        return true;
    };
    if (centreInside(axesA, ha, d) || centreInside(axesB, hb, -d)) return BoxOverlap::Yes;
    // The gap between the cores along each axis that can part two boxes: the
    // faces of each, and each edge of one across each edge of the other. A
    // gap beyond the margins parts the rounded boxes too (no two points of
    // the cores are closer than a gap along any axis); cores that overlap
    // along all of them cross. Edges that lie parallel give no axis of their
    // own: the faces' axes stand for them.
    bool crossed = true;
    auto apart = [&](const btVector3& axis) {
        const btScalar len = axis.length();
        if (len < btScalar(1e-6)) return false;
        const btScalar ra = ha.x() * std::fabs(axesA[0].dot(axis)) + ha.y() * std::fabs(axesA[1].dot(axis)) +
                            ha.z() * std::fabs(axesA[2].dot(axis));
        const btScalar rb = hb.x() * std::fabs(axesB[0].dot(axis)) + hb.y() * std::fabs(axesB[1].dot(axis)) +
                            hb.z() * std::fabs(axesB[2].dot(axis));
        const btScalar gap = (std::fabs(d.dot(axis)) - ra - rb) / len;
        if (gap > margins + slack) return true;
        if (gap > -slack) crossed = false;
        return false;
    };
    for (const btVector3& axis : axesA)
        if (apart(axis)) return BoxOverlap::No;
    for (const btVector3& axis : axesB)
        if (apart(axis)) return BoxOverlap::No;
    for (const btVector3& ea : axesA)
        for (const btVector3& eb : axesB)
            if (apart(ea.cross(eb))) return BoxOverlap::No;
    return crossed ? BoxOverlap::Yes : BoxOverlap::Undecided;
}

namespace {

// The behaviours of an object that hear of its colliders' trigger pairs:
// every behaviour on it but its colliders, in their order.
void AddListeners(GameObject* go, std::vector<Ref<Behaviour>>& out) {
    for (auto& c : go->components()) {
        auto* b = dynamic_cast<Behaviour*>(c.get());
        if (b && !dynamic_cast<Collider*>(b)) out.emplace_back(b);
    }
}

bool Hears(const GameObject* go) { return go && go->activeInHierarchy() && !go->markedForDestroy(); }

}  // namespace

void PhysicsWorld::Deliver(Collider* self, Collider* other, int kind) {
    // Those who hear: the behaviours on the collider's object, then those on
    // its body's object when that is another. A collider keeps them found
    // while no component was added to the world and its body is the same.
    GameObject* own = self->gameObject();
    GameObject* body = nullptr;
    std::shared_ptr<const std::vector<Ref<Behaviour>>> listeners;
    std::size_t ownCount = 0;
    if (ColliderRecord* r = FindCollider(self)) {
        if (r->body && r->body->rb->gameObject() != own) body = r->body->rb->gameObject();
        const std::uint64_t added = World::Get().componentsAdded();
        if (!r->listeners || r->listenersAt != added || r->listenersBody != r->body) {
            auto found = std::make_shared<std::vector<Ref<Behaviour>>>();
            AddListeners(own, *found);
            r->ownListeners = found->size();
            if (body) AddListeners(body, *found);
            r->listeners = std::move(found);
            r->listenersAt = added;
            r->listenersBody = r->body;
        }
        listeners = r->listeners;
        ownCount = r->ownListeners;
    } else {
        if (Rigidbody* rb = self->GetComponentInParent<Rigidbody>(); rb && rb->gameObject() != own)
            body = rb->gameObject();
        auto found = std::make_shared<std::vector<Ref<Behaviour>>>();
        AddListeners(own, *found);
        ownCount = found->size();
        if (body) AddListeners(body, *found);
        listeners = std::move(found);
    }
    // Who is told is settled before the first call: an object that is not
    // active or goes away, and a behaviour that goes away, hear nothing.
    const bool ownHears = Hears(own), bodyHears = Hears(body);
    ShortList<const Ref<Behaviour>*, 16> told;
    for (std::size_t i = 0; i < listeners->size(); ++i) {
        if (!(i < ownCount ? ownHears : bodyHears)) continue;
        const Behaviour* b = (*listeners)[i].get();
        if (b && !b->markedForDestroy()) told.push_back(&(*listeners)[i]);
    }
    static constexpr std::string_view names[] = {"OnTriggerEnter", "OnTriggerStay", "OnTriggerExit"};
    for (const Ref<Behaviour>* t : told) {
        Behaviour* b = t->get();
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

void PhysicsWorld::FreePairTests() {
    for (auto& [objects, test] : pairTests_) FreeAlgorithm(test.algorithm);
    pairTests_.clear();
    RestingChanged();  // called wherever a collider is placed or taken out
}

bool PhysicsWorld::Overlaps(btCollisionObject* a, btCollisionObject* b) {
    // A trigger needs a yes or a no, not the depth of the overlap that
    // Bullet's test works out once two cores cross.
    if (a->getCollisionShape()->getShapeType() == BOX_SHAPE_PROXYTYPE &&
        b->getCollisionShape()->getShapeType() == BOX_SHAPE_PROXYTYPE) {
        const BoxOverlap o = BoxesOverlap(*static_cast<const btBoxShape*>(a->getCollisionShape()),
                                          a->getWorldTransform(),
                                          *static_cast<const btBoxShape*>(b->getCollisionShape()),
                                          b->getWorldTransform());
        if (o != BoxOverlap::Undecided) return o == BoxOverlap::Yes;
    }
    // The pair test of Bullet's world, with the algorithm kept for the pair
    // from step to step instead of made and freed for every test.
    const btCollisionObjectWrapper wa(nullptr, a->getCollisionShape(), a, a->getWorldTransform(), -1, -1);
    const btCollisionObjectWrapper wb(nullptr, b->getCollisionShape(), b, b->getWorldTransform(), -1, -1);
    PairTest& test = pairTests_[{a, b}];
    if (test.algorithm && (test.shapeA != a->getCollisionShape() || test.shapeB != b->getCollisionShape())) {
        FreeAlgorithm(test.algorithm);
        test.algorithm = nullptr;
    }
    if (!test.algorithm) {
        test.algorithm = dispatcher_->findAlgorithm(&wa, &wb, nullptr, BT_CLOSEST_POINT_ALGORITHMS);
        test.shapeA = a->getCollisionShape();
        test.shapeB = b->getCollisionShape();
    }
    test.used = true;
    if (!test.algorithm) return false;
    OverlapResult result(&wa, &wb);
    test.algorithm->processCollision(&wa, &wb, world_->getDispatchInfo(), &result);
    return result.hit;
}

void PhysicsWorld::SearchAround(ColliderRecord& t, const btVector3& lo, const btVector3& hi) {
    AabbCollect found;
    broadphase_->aabbTest(lo, hi, found);
    t.resting.clear();
    // Left out for good: the trigger itself, its own body's colliders, and
    // scenery for a trigger that is scenery too (which the pass never pairs).
    auto keep = [&](ColliderRecord* c) {
        if (c == &t || (t.body && t.body == c->body) || (!t.body && !c->body)) return;
        t.resting.push_back(c);
    };
    for (btCollisionObject* o : found.found) {
        if (o->getUserIndex() == kBodyTag) {
            auto* b = static_cast<BodyRecord*>(o->getUserPointer());
            if (b->awakeAtPass) continue;  // looked at in each pass
            for (ColliderRecord* c : b->children) keep(c);
        } else if (o->getUserIndex() == kColliderTag) {
            keep(static_cast<ColliderRecord*>(o->getUserPointer()));
        }
    }
    t.searchLo = lo;
    t.searchHi = hi;
    t.searchedAt = restingChanges_;
}

void PhysicsWorld::FindAwake() {
    awake_.clear();
    for (auto& [id, b] : bodies_) NoteAwake(*b, b->body && b->inWorld && b->body->isActive());
}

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
        const auto key = a < b ? std::make_pair(a, b) : std::make_pair(b, a);
        if (now.count(key)) return;
        if (!Overlaps(t.object.get(), o.object.get())) return;
        Pair p;
        p.a = a < b ? t.collider : o.collider;
        p.b = a < b ? o.collider : t.collider;
        now.emplace(key, std::move(p));
    };
    RefreshColliderLists();
    // The bodies awake now (found by the step itself when it ran, as nothing
    // runs between its end and this pass).
    if (!awakeFound_) FindAwake();
    awakeFound_ = false;
    // The bounds of the awake bodies with colliders, in the order of awake_
    // (nothing in the pass below moves them).
    awakeBounds_.clear();
    for (const BodyRecord* b : awake_)
        if (const btBroadphaseProxy* proxy = b->body->getBroadphaseHandle(); proxy && !b->children.empty())
            awakeBounds_.push_back({proxy->m_aabbMin, proxy->m_aabbMax, b});
    for (ColliderRecord* tp : triggers_) {
        ColliderRecord& t = *tp;
        // A trigger without a body is put only where it is placed or moved by
        // hand: its bounds are worked out again after either.
        const bool fresh = t.body || !t.boundsKnown;
        if (fresh) {
            t.shape->getAabb(t.object->getWorldTransform(), t.boundsLo, t.boundsHi);
            t.boundsKnown = !t.body;
        }
        const btVector3 lo = t.boundsLo, hi = t.boundsHi;
        auto same = [](const btVector3& x, const btVector3& y) {
            return x.x() == y.x() && x.y() == y.y() && x.z() == y.z();
        };
        // Bounds not worked out again since they last compared the same as
        // the searched ones still do.
        if (t.searchedAt != restingChanges_ ||
            ((fresh || !t.searchedSame) && !(same(lo, t.searchLo) && same(hi, t.searchHi)))) {
            SearchAround(t, lo, hi);
            t.searchedSame = same(lo, lo) && same(hi, hi);
        } else {
            t.searchedSame = true;
        }
        // Candidates in a repeatable order: what rests within the trigger's
        // bounds, and the colliders of the awake bodies whose bounds touch them.
        ShortList<ColliderRecord*, 32> cands;
        for (ColliderRecord* c : t.resting) cands.push_back(c);
        for (const AwakeBounds& a : awakeBounds_) {
            if (!TestAabbAgainstAabb2(lo, hi, a.lo, a.hi)) continue;
            for (ColliderRecord* c : a.body->children) cands.push_back(c);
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
            it->second.used = false;
            ++it;
        }
    }

    std::vector<TriggerEvent>& events = triggerEvents_;
    events.clear();
    for (auto& [key, p] : pairs_)
        if (!now.count(key)) events.push_back({key, p, 2});
    for (auto& [key, p] : now) events.push_back({key, p, pairs_.count(key) ? 1 : 0});
    std::sort(events.begin(), events.end(), [](const TriggerEvent& x, const TriggerEvent& y) {
        if (x.kind == 2 && y.kind != 2) return true;  // exits first, then enters and stays, by pair
        if (y.kind == 2 && x.kind != 2) return false;
        return x.key < y.key;
    });
    pairs_ = std::move(now);
    for (auto& e : events) {
        Collider* a = e.pair.a.get();
        Collider* b = e.pair.b.get();
        if (!a || !b) continue;
        if (e.kind != 2 && !pairs_.count(e.key)) continue;  // ended by an earlier callback
        Deliver(a, b, e.kind);
        if (e.pair.a.get() && e.pair.b.get() && (e.kind == 2 || pairs_.count(e.key))) Deliver(b, a, e.kind);
    }
    events.clear();  // the handles are let go now, as they were with the pass's own list
}
}  // namespace engine::physics_detail
