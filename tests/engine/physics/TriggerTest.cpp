// The trigger pass's overlap test of two boxes against Bullet's closest-point
// test of the pair, and the pass's reuse of what it found around a trigger.
#include <gtest/gtest.h>

#include <BulletCollision/CollisionDispatch/btCollisionObjectWrapper.h>

#include <cmath>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "engine/physics/Collider.h"
#include "engine/physics/Physics.h"
#include "engine/physics/PhysicsDetail.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/physics/Rigidbody.h"
#include "tests/engine/physics/TriggerLog.h"
#include "tests/support/CoreWorldTest.h"

using namespace engine;
using physics_tests::TriggerLog;
using engine::physics_detail::BoxesOverlap;
using engine::physics_detail::BoxOverlap;

namespace {

// Bullet's closest-point test of two shapes, the test the trigger pass gave
// every pair before it told boxes apart by their cores: an overlap when a
// point it finds lies at or inside both surfaces.
bool BulletSaysOverlap(btCollisionShape& a, const btTransform& ta, btCollisionShape& b, const btTransform& tb) {
    static btDefaultCollisionConfiguration config;
    static btCollisionDispatcher dispatcher(&config);
    btCollisionObject oa, ob;
    oa.setCollisionShape(&a);
    oa.setWorldTransform(ta);
    ob.setCollisionShape(&b);
    ob.setWorldTransform(tb);
    const btCollisionObjectWrapper wa(nullptr, &a, &oa, ta, -1, -1);
    const btCollisionObjectWrapper wb(nullptr, &b, &ob, tb, -1, -1);
    struct Result : btManifoldResult {
        bool hit = false;
        Result(const btCollisionObjectWrapper* x, const btCollisionObjectWrapper* y) : btManifoldResult(x, y) {}
        void addContactPoint(const btVector3&, const btVector3&, btScalar depth) override {
            if (depth <= 0) hit = true;
        }
    } result(&wa, &wb);
    btCollisionAlgorithm* algorithm = dispatcher.findAlgorithm(&wa, &wb, nullptr, BT_CLOSEST_POINT_ALGORITHMS);
    btDispatcherInfo info;
    algorithm->processCollision(&wa, &wb, info, &result);
    algorithm->~btCollisionAlgorithm();
    dispatcher.freeCollisionAlgorithm(algorithm);
    return result.hit;
}

btTransform Pose(const Vector3& at, const Vector3& eulerDegrees = {0, 0, 0}) {
    const Quaternion q = math::Euler(eulerDegrees.x, eulerDegrees.y, eulerDegrees.z);
    return btTransform(btQuaternion(q.x, q.y, q.z, q.w), btVector3(at.x, at.y, at.z));
}

const char* Name(BoxOverlap o) {
    return o == BoxOverlap::Yes ? "yes" : o == BoxOverlap::No ? "no" : "undecided";
}

TEST(BoxOverlapTest, AgreesWithBulletsTestAtTheMargins) {
    // Bullet's boxes keep a collision margin (0.04 m) inside their size and
    // round their edges by it: cores (the size less the margin) no further
    // apart than the two margins overlap. A zone of 4 x 4 x 4 at `zoneAt`
    // and a box of 2 x 2 x 2 whose centre is `at` (both given from the zone's
    // centre): a box that touches the zone's +x face from outside sits at x = 3.
    struct Case {
        const char* name;
        Vector3 at;
        Vector3 turn;      // the box's rotation, degrees
        bool bullet;       // what Bullet's test says
        bool mustDecide;   // far enough from the margins for the cores to tell
    };
    const float h = 1.3660254f;  // the reach along x of a unit half box turned 30 degrees about y
    const Case cases[] = {
        {"deep inside", {0.5f, 0, 0.3f}, {0, 0, 0}, true, true},
        {"one face on the zone's face", {3, 0, 0}, {0, 0, 0}, true, false},
        {"a millimetre inside", {2.999f, 0, 0}, {0, 0, 0}, true, false},
        {"a millimetre apart", {3.001f, 0, 0}, {0, 0, 0}, false, true},
        {"a centimetre apart", {3.01f, 0, 0}, {0, 0, 0}, false, true},
        {"cores a millimetre into each other", {2.919f, 0, 0}, {0, 0, 0}, true, true},
        {"sharp corners 5 mm into each other, rounded ones clear", {2.995f, 2.995f, 0}, {0, 0, 0}, false, false},
        {"corners a centimetre into each other", {2.99f, 2.99f, 2.99f}, {0, 0, 0}, false, false},
        {"corners cores deep into each other", {2.8f, 2.8f, 2.8f}, {0, 0, 0}, true, true},
        {"turned 30 degrees, sharp edge on the face", {2 + h, 0, 0}, {0, 30, 0}, false, true},
        {"turned 30 degrees, sharp edge a millimetre inside", {2 + h - 0.001f, 0, 0}, {0, 30, 0}, false, true},
        {"turned 30 degrees, rounded edge a millimetre inside",
         {2 + 0.96f * h + 0.04f - 0.001f, 0, 0}, {0, 30, 0}, true, false},
        {"turned 30 degrees, rounded edge a millimetre clear",
         {2 + 0.96f * h + 0.04f + 0.001f, 0, 0}, {0, 30, 0}, false, false},
        {"turned 30 degrees, well inside", {2.5f, 0.4f, -0.6f}, {0, 30, 0}, true, true},
        {"tilted every way, past the zone's edge, 5 mm clear", {2.9931f, 2.9931f, 0.8979f}, {20, 35, 10}, false, true},
        {"tilted every way, past the zone's edge, a millimetre in", {2.989f, 2.989f, 0.8967f}, {20, 35, 10}, true,
         false},
        {"tilted every way, cores across the zone's edge", {2.8859f, 2.8859f, 0.8658f}, {20, 35, 10}, true, true},
    };
    const Vector3 places[] = {{0, 0, 0}, {700, 2, 150}};
    btBoxShape zone(btVector3(2, 2, 2));
    btBoxShape box(btVector3(1, 1, 1));
    for (const Vector3& zoneAt : places) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (zoneAt.x > 0 ? ", far from the origin" : ""));
            const btTransform tz = Pose(zoneAt), tb = Pose(zoneAt + c.at, c.turn);
            ASSERT_EQ(BulletSaysOverlap(zone, tz, box, tb), c.bullet) << "the case is not what it says";
            for (const bool swapped : {false, true}) {
                const BoxOverlap o = swapped ? BoxesOverlap(box, tb, zone, tz) : BoxesOverlap(zone, tz, box, tb);
                if (c.mustDecide) {
                    EXPECT_NE(o, BoxOverlap::Undecided) << (swapped ? "box first" : "zone first");
                }
                if (o != BoxOverlap::Undecided) {
                    EXPECT_EQ(o == BoxOverlap::Yes, c.bullet) << Name(o);
                }
            }
        }
    }
}

TEST(BoxOverlapTest, EveryAnswerItGivesIsBulletsNearContact) {
    // Boxes of the game's sizes (from a lamp to a zone) at any turn, upright
    // or not, near the origin and out along the road: along a random way
    // from one box's centre the other overlaps up to where Bullet's test
    // stops saying so; each is tried just before and just after that point.
    std::mt19937 random(34);
    std::uniform_real_distribution<float> unit(0, 1);
    auto halfSize = [&] {
        return btVector3(0.05f + 7 * unit(random), 0.05f + 4 * unit(random), 0.05f + 15 * unit(random));
    };
    auto turn = [&](bool upright) {
        return upright ? Vector3(2 * unit(random) - 1, 360 * unit(random), 2 * unit(random) - 1)
                       : Vector3(360 * unit(random), 360 * unit(random), 360 * unit(random));
    };
    const float offsets[] = {1e-4f, 3e-4f, 1e-3f, 3e-3f, 1e-2f, 0.1f};
    int tried = 0, told = 0, wrong = 0;
    std::string firstWrong;
    for (int i = 0; i < 2000; ++i) {
        btBoxShape a(halfSize()), b(halfSize());
        const Vector3 base = i % 2 ? Vector3(1000 * unit(random), 0, 1000 * unit(random)) : Vector3(0);
        const bool upright = i % 3 != 0;
        const btTransform ta = Pose(base, turn(upright));
        const Vector3 tb = turn(upright);
        const Vector3 way = glm::normalize(
            Vector3(unit(random) - 0.5f, upright ? 0.2f * (unit(random) - 0.5f) : unit(random) - 0.5f,
                    unit(random) - 0.5f));
        auto at = [&](float t) { return Pose(base + way * t, tb); };
        float in = 0, out = 40;
        for (int k = 0; k < 30; ++k) {
            const float mid = 0.5f * (in + out);
            (BulletSaysOverlap(a, ta, b, at(mid)) ? in : out) = mid;
        }
        for (const float offset : offsets) {
            for (const float t : {in - offset, out + offset}) {
                const btTransform tt = at(t);
                const BoxOverlap o = BoxesOverlap(a, ta, b, tt);
                ++tried;
                if (o == BoxOverlap::Undecided) continue;
                ++told;
                if ((o == BoxOverlap::Yes) != BulletSaysOverlap(a, ta, b, tt) && wrong++ == 0)
                    firstWrong = "pair " + std::to_string(i) + ", " + std::to_string(t - in) + " m from the limit";
            }
        }
    }
    EXPECT_EQ(wrong, 0) << "first at " << firstWrong << " (the cores told " << told << " of " << tried << ")";
}

TEST(BoxOverlapTest, ABoxWhoseCentreLiesInsideTheOthersCoreOverlapsItAtAnyTurnAndSize) {
    // Thin, long and large boxes at any turn, the centre of the second put
    // inside the first's core at a depth from its nearest face between a
    // tenth of a millimetre and a few centimetres (and in the middle):
    // Bullet's test finds the overlap, and so does the pair test, deciding
    // it once the centre is a millimetre deep.
    std::mt19937 random(7);
    std::uniform_real_distribution<float> unit(0, 1);
    auto halfSize = [&] {
        return btVector3(0.01f + 6 * unit(random), 0.01f + 3 * unit(random), 0.01f + 15 * unit(random));
    };
    auto turn = [&] { return Vector3(360 * unit(random), 360 * unit(random), 360 * unit(random)); };
    const float depths[] = {1e-4f, 1e-3f, 1e-2f, 0.05f, -1};  // -1: the core's centre
    int wrong = 0, undecidedDeep = 0;
    for (int i = 0; i < 600; ++i) {
        btBoxShape a(halfSize()), b(halfSize());
        const btVector3 core = a.getHalfExtentsWithoutMargin();
        const Vector3 base = i % 2 ? Vector3(900 * unit(random), 0, 900 * unit(random)) : Vector3(0);
        const btTransform ta = Pose(base, turn());
        const btTransform tb0 = Pose({0, 0, 0}, turn());
        for (const float depth : depths) {
            // A point of the first box's core at that depth below one face
            // (the others no nearer), in the box's own frame.
            const int face = static_cast<int>(3 * unit(random)) % 3;
            btVector3 local;
            for (int k = 0; k < 3; ++k) {
                const float room = std::max(core[k] - 2 * std::max(depth, 0.0f), 0.0f);
                local[k] = (unit(random) - 0.5f) * room;
            }
            if (depth >= 0) {
                if (depth >= core[face]) continue;
                local[face] = (unit(random) < 0.5f ? -1 : 1) * (core[face] - depth);
            } else {
                local = btVector3(0, 0, 0);
            }
            const btTransform tb(tb0.getBasis(), ta(local));
            for (const bool swapped : {false, true}) {
                const BoxOverlap o = swapped ? BoxesOverlap(b, tb, a, ta) : BoxesOverlap(a, ta, b, tb);
                if (o == BoxOverlap::Undecided) {
                    if (depth < 0 || depth >= 1e-3f) ++undecidedDeep;
                    continue;
                }
                if (o != BoxOverlap::Yes || !BulletSaysOverlap(a, ta, b, tb)) ++wrong;
            }
        }
    }
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(undecidedDeep, 0);
}

class TriggerPassTest : public testing_support::CoreWorldTest {
protected:
    static void Steps(int n) { Step(n, Time::fixedDeltaTime); }
    static TriggerLog* Zone(const std::string& name, const Vector3& at) {
        GameObject* go = GameObject::Create(name);
        go->transform()->SetPosition(at);
        auto* c = go->AddComponent<BoxCollider>();
        c->SetSize({4, 4, 4});
        c->SetIsTrigger(true);
        return go->AddComponent<TriggerLog>();
    }
    // A crate resting on the ground at `x`, put to sleep.
    static Rigidbody* SleepingCrate(float x) {
        GameObject* go = GameObject::Create("Crate");
        go->transform()->SetPosition({x, 0.5f, 0});
        go->AddComponent<BoxCollider>();
        auto* rb = go->AddComponent<Rigidbody>();
        Steps(2);
        rb->Sleep();
        Steps(1);
        return rb;
    }
};

TEST_F(TriggerPassTest, ASleepingBodyIsSeenThroughEveryChangeAroundIt) {
    // What the pass found around a trigger that does not move by itself is
    // kept from step to step: each change that could alter it must be seen.
    struct Case {
        const char* name;
        float crateX;                              // 0: inside the zone at the origin
        void (*change)(TriggerLog* zone, Rigidbody* crate);
        std::vector<std::string> events;           // the zone's, after the change
    };
    const Case cases[] = {
        {"nothing changes: it goes on staying", 0, [](TriggerLog*, Rigidbody*) {}, {"enter Crate"}},
        {"the zone moved off it", 0, [](TriggerLog* z, Rigidbody*) { z->transform()->SetPosition({-20, 0, 0}); },
         {"enter Crate", "exit Crate"}},
        {"the zone moved onto it", 10, [](TriggerLog* z, Rigidbody*) { z->transform()->SetPosition({10, 0, 0}); },
         {"enter Crate"}},
        {"its layer set to one the zone's ignores", 0,
         [](TriggerLog*, Rigidbody* c) {
             Physics::IgnoreLayerCollision(0, 12);
             c->gameObject()->SetLayer(12);
         },
         {"enter Crate", "exit Crate"}},
        {"the zone's layer set to one it ignores", 0,
         [](TriggerLog* z, Rigidbody*) {
             Physics::IgnoreLayerCollision(0, 12);
             z->gameObject()->SetLayer(12);
         },
         {"enter Crate", "exit Crate"}},
        {"its collider switched off", 0,
         [](TriggerLog*, Rigidbody* c) { c->GetComponent<BoxCollider>()->SetEnabled(false); },
         {"enter Crate", "exit Crate"}},
        {"its collider grown into the zone", 3.4f,
         [](TriggerLog*, Rigidbody* c) { c->GetComponent<BoxCollider>()->SetSize({4, 1, 1}); }, {"enter Crate"}},
        {"moved by hand into the zone", 10, [](TriggerLog*, Rigidbody* c) { c->SetPosition({0.5f, 0.5f, 0}); },
         {"enter Crate"}},
        {"destroyed", 0, [](TriggerLog*, Rigidbody* c) { engine::Destroy(c->gameObject()); },
         {"enter Crate", "exit Crate"}},
        {"pushed out of the zone", 0,
         [](TriggerLog*, Rigidbody* c) { c->SetVelocity({40, 0, 0}); c->WakeUp(); }, {"enter Crate", "exit Crate"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        World::Reset();
        Physics::IgnoreLayerCollision(0, 12, false);
        GameObject* ground = GameObject::Create("Ground");
        ground->transform()->SetPosition({0, -0.5f, 0});
        ground->AddComponent<BoxCollider>()->SetSize({100, 1, 100});
        TriggerLog* zone = Zone("Zone", {0, 1, 0});
        Rigidbody* crate = SleepingCrate(c.crateX);
        ASSERT_TRUE(crate->IsSleeping());
        Steps(3);
        ASSERT_EQ(zone->events, c.crateX == 0 ? std::vector<std::string>{"enter Crate"} : std::vector<std::string>{});
        c.change(zone, crate);
        Steps(20);
        EXPECT_EQ(zone->events, c.events);
        const bool inside = c.events.size() % 2 == 1;
        const int stays = zone->stays;
        Steps(5);
        EXPECT_EQ(zone->stays, stays + (inside ? 5 : 0)) << "a stay every step while inside, none after";
    }
    Physics::IgnoreLayerCollision(0, 12, false);
}

TEST_F(TriggerPassTest, ABodyThatFallsAsleepInsideOrComesToRestBesideIsStillSeen) {
    // The pass looks at awake bodies each step and at resting ones through
    // what it found around the trigger: a body passing from one to the other
    // is seen either way.
    GameObject* ground = GameObject::Create("Ground");
    ground->transform()->SetPosition({0, -0.5f, 0});
    ground->AddComponent<BoxCollider>()->SetSize({100, 1, 100});
    TriggerLog* zone = Zone("Zone", {0, 1, 0});
    GameObject* inside = GameObject::Create("Inside");
    inside->transform()->SetPosition({0.5f, 2, 0});
    inside->AddComponent<BoxCollider>();
    auto* insideBody = inside->AddComponent<Rigidbody>();
    GameObject* beside = GameObject::Create("Beside");
    beside->transform()->SetPosition({3.2f, 2, 0});
    beside->AddComponent<BoxCollider>();
    auto* besideBody = beside->AddComponent<Rigidbody>();
    for (int i = 0; i < 400 && !(insideBody->IsSleeping() && besideBody->IsSleeping()); ++i) Steps(1);
    ASSERT_TRUE(insideBody->IsSleeping() && besideBody->IsSleeping()) << "both come to rest and sleep";
    const int stays = zone->stays;
    Steps(10);
    EXPECT_EQ(zone->events, (std::vector<std::string>{"enter Inside"}));
    EXPECT_EQ(zone->stays, stays + 10);
    besideBody->SetPosition({-1.2f, 0.5f, 1.2f});  // moved by hand (it wakes), then it settles again
    Steps(1);
    EXPECT_EQ(zone->events, (std::vector<std::string>{"enter Inside", "enter Beside"}));
    besideBody->Sleep();
    Steps(5);
    EXPECT_EQ(zone->events, (std::vector<std::string>{"enter Inside", "enter Beside"}));
    EXPECT_EQ(zone->stays, stays + 10 + 1 + 2 * 5);
}

// Counts the stays it hears (in a count that outlives it), and may do
// something in the first.
class Listener : public Behaviour {
public:
    std::shared_ptr<int> stays = std::make_shared<int>(0);
    std::function<void(Listener&)> onFirst;
    void OnTriggerStay(Collider&) override {
        if ((*stays)++ == 0 && onFirst) onFirst(*this);
    }
};

TEST_F(TriggerPassTest, TheBehavioursOfTheObjectAsTheyAreNowHearOfItsPair) {
    // A crate (the body) with its box on a child, inside a zone, and one
    // listener on the crate's object: the pair's calls go to the behaviours
    // of the box's object and of the crate's.
    struct Case {
        const char* name;
        // What is done after the first stays; the count of stays to look at.
        std::shared_ptr<int> (*change)(GameObject* box, GameObject* crate);
        int staysAfter;  // in the 5 steps after the change
    };
    const Case cases[] = {
        {"a listener added to the box's object",
         [](GameObject* box, GameObject*) { return box->AddComponent<Listener>()->stays; }, 5},
        {"a listener added to the crate's object",
         [](GameObject*, GameObject* crate) { return crate->AddComponent<Listener>()->stays; }, 5},
        {"the crate's listener destroyed: it hears nothing more",
         [](GameObject*, GameObject* crate) {
             auto* l = crate->GetComponent<Listener>();
             engine::Destroy(l);
             return l->stays;
         },
         0},
        {"a listener that adds another in its first stay: the new one hears from the next step",
         [](GameObject*, GameObject* crate) {
             crate->AddComponent<Listener>()->onFirst = [](Listener& self) {
                 self.gameObject()->AddComponent<Listener>();
             };
             return std::shared_ptr<int>();
         },
         -1},
        {"a listener on the box that destroys the crate's in its first stay: that one is still told then",
         [](GameObject* box, GameObject* crate) {
             std::shared_ptr<int> first = crate->GetComponent<Listener>()->stays;
             box->AddComponent<Listener>()->onFirst = [](Listener& self) {
                 engine::Destroy(self.GetComponentInParent<Rigidbody>()->GetComponent<Listener>());
             };
             return first;
         },
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        World::Reset();
        Zone("Zone", {0, 0, 0});
        GameObject* crate = GameObject::Create("Crate");
        crate->AddComponent<Rigidbody>()->SetIsKinematic(true);
        crate->AddComponent<Listener>();
        GameObject* box = GameObject::Create("Box", crate->transform());
        box->AddComponent<BoxCollider>();
        Steps(3);
        ASSERT_EQ(*crate->GetComponent<Listener>()->stays, 2) << "an enter, then a stay each step";
        const std::shared_ptr<int> count = c.change(box, crate);
        const int before = count ? *count : 0;
        Steps(5);
        if (c.staysAfter >= 0) {
            ASSERT_TRUE(count);
            EXPECT_EQ(*count - before, c.staysAfter);
        } else {
            const std::vector<Listener*> all = crate->GetComponents<Listener>();
            ASSERT_EQ(all.size(), 3u);
            EXPECT_EQ(*all[2]->stays, 4) << "added in the first step's calls, it hears the four after";
        }
    }
}

TEST_F(TriggerPassTest, ATriggerOnASleepingBodyMeetsWhatIsMovedIntoIt) {
    // A sensor on a parked crate: scenery or a zone moved by hand onto the
    // sleeping crate are found, though the crate itself never moves.
    struct Case {
        const char* name;
        bool zone;  // a trigger volume, else a solid box of scenery
    };
    for (const Case& c : {Case{"scenery", false}, Case{"a zone", true}}) {
        SCOPED_TRACE(c.name);
        World::Reset();
        GameObject* ground = GameObject::Create("Ground");
        ground->transform()->SetPosition({0, -0.5f, 0});
        ground->AddComponent<BoxCollider>()->SetSize({100, 1, 100});
        Rigidbody* crate = SleepingCrate(0);
        GameObject* sensor = GameObject::Create("Sensor", crate->transform());
        sensor->transform()->SetLocalPosition({0, 2, 0});
        auto* box = sensor->AddComponent<BoxCollider>();
        box->SetIsTrigger(true);
        auto* log = sensor->AddComponent<TriggerLog>();
        GameObject* thing = GameObject::Create("Thing");
        thing->transform()->SetPosition({10, 2.5f, 0});
        auto* solid = thing->AddComponent<BoxCollider>();
        solid->SetIsTrigger(c.zone);
        Steps(2);
        crate->Sleep();
        Steps(3);
        ASSERT_TRUE(crate->IsSleeping());
        ASSERT_TRUE(log->events.empty());
        thing->transform()->SetPosition({0.3f, 2.5f, 0});
        Steps(1);
        EXPECT_EQ(log->events, (std::vector<std::string>{"enter Thing"}));
        thing->transform()->SetPosition({10, 2.5f, 0});
        Steps(1);
        EXPECT_EQ(log->events, (std::vector<std::string>{"enter Thing", "exit Thing"}));
        EXPECT_TRUE(crate->IsSleeping());
    }
}

}  // namespace
