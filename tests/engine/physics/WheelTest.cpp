// The wheels of a sleeping body: left alone while nothing about them changes,
// and every change of what its Bullet wheels are made of seen at the next step.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "engine/physics/Collider.h"
#include "engine/physics/PhysicsDetail.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/physics/Rigidbody.h"
#include "engine/physics/WheelCollider.h"
#include "tests/engine/physics/Cart.h"
#include "tests/support/CoreWorldTest.h"

using namespace engine;

namespace {

class WheelTest : public testing_support::CoreWorldTest {
protected:
    static void Steps(int n) { Step(n, Time::fixedDeltaTime); }

    using Cart = physics_tests::Cart;
    static Cart MakeCart(float x) { return physics_tests::MakeCart(x); }
    // A cart standing on flat ground and put to sleep.
    static Cart SleepingCart() {
        GameObject* ground = GameObject::Create("Ground");
        ground->transform()->SetPosition({0, -0.5f, 0});
        ground->AddComponent<BoxCollider>()->SetSize({200, 1, 200});
        Cart cart = MakeCart(0);
        Steps(120);
        cart.body->Sleep();
        Steps(2);
        return cart;
    }
};

TEST_F(WheelTest, ASleepingBodyWakesForEachChangeOfItsWheelsAndForNothingElse) {
    struct Case {
        const char* name;
        void (*change)(WheelCollider&);
        bool wakes;
    };
    const Case cases[] = {
        {"nothing", [](WheelCollider&) {}, false},
        {"the same figures written again", [](WheelCollider& w) { w.radius = 0.4f; w.brakeTorque = 0; }, false},
        {"a motor torque", [](WheelCollider& w) { w.motorTorque = 200; }, true},
        {"a brake torque", [](WheelCollider& w) { w.brakeTorque = 300; }, true},
        {"a negative brake torque, taken as none", [](WheelCollider& w) { w.brakeTorque = -50; }, false},
        {"a steering angle", [](WheelCollider& w) { w.steerAngle = 10; }, true},
        {"the radius", [](WheelCollider& w) { w.radius = 0.45f; }, true},
        {"the suspension's travel", [](WheelCollider& w) { w.suspensionDistance = 0.25f; }, true},
        {"the spring", [](WheelCollider& w) { w.suspensionSpring.spring = 40000; }, true},
        {"the damper", [](WheelCollider& w) { w.suspensionSpring.damper = 5000; }, true},
        {"the sideways grip", [](WheelCollider& w) { w.sidewaysFriction.stiffness = 0.8f; }, true},
        {"the sideways extremum", [](WheelCollider& w) { w.sidewaysFriction.extremumValue = 1.2f; }, true},
        {"the height its sideways force acts at", [](WheelCollider& w) { w.forceAppPointDistance = 0.3f; }, true},
        {"the forward friction, which the wheels do not use", [](WheelCollider& w) { w.forwardFriction.stiffness = 2; },
         false},
    };
    int n = 0;
    for (const Case& c : cases) {
        // Each case changes another of the four wheels.
        const int wheel = n++ % 4;
        SCOPED_TRACE(std::string(c.name) + " on wheel " + std::to_string(wheel));
        World::Reset();
        Cart cart = SleepingCart();
        ASSERT_TRUE(cart.body->IsSleeping());
        Steps(30);
        ASSERT_TRUE(cart.body->IsSleeping()) << "a body whose wheels do not change sleeps on";
        c.change(*cart.wheels[wheel]);
        Steps(1);
        EXPECT_EQ(!cart.body->IsSleeping(), c.wakes);
    }
}

TEST_F(WheelTest, OfSeveralSleepingBodiesOnlyTheOneWhoseWheelChangedWakes) {
    // Three carts asleep side by side; each round changes (or writes without
    // changing) a wheel of one of them, the others sleep on. Rounds follow
    // each other in one world, the woken cart put to sleep again each time.
    struct Round {
        const char* name;
        int cart;
        void (*change)(WheelCollider&);
        bool wakes;
    };
    const Round rounds[] = {
        {"a brake torque", 0, [](WheelCollider& w) { w.brakeTorque = 300; }, true},
        {"changed and set back before the step", 1, [](WheelCollider& w) { w.motorTorque = 5; w.motorTorque = 0; },
         false},
        {"the same spring written in whole", 2, [](WheelCollider& w) { w.suspensionSpring = JointSpring{}; }, false},
        {"a stiffer spring written in whole", 1,
         [](WheelCollider& w) {
             JointSpring stiffer = w.suspensionSpring;
             stiffer.spring = 50000;
             w.suspensionSpring = stiffer;
         },
         true},
        {"less grip", 2, [](WheelCollider& w) { w.sidewaysFriction.stiffness -= 0.25f; }, true},
        {"the first cart again", 0, [](WheelCollider& w) { w.steerAngle = 8; }, true},
    };
    GameObject* ground = GameObject::Create("Ground");
    ground->transform()->SetPosition({0, -0.5f, 0});
    ground->AddComponent<BoxCollider>()->SetSize({200, 1, 200});
    const Cart carts[] = {MakeCart(-10), MakeCart(0), MakeCart(10)};
    Steps(120);
    for (const Round& r : rounds) {
        SCOPED_TRACE(r.name);
        for (const Cart& c : carts)
            for (WheelCollider* w : c.wheels) w->motorTorque = w->brakeTorque = w->steerAngle = 0;
        Steps(2);  // the woken cart's wheels take the settings back
        for (const Cart& c : carts) {
            c.body->SetVelocity({0, 0, 0});
            c.body->SetAngularVelocity({0, 0, 0});
            c.body->Sleep();
        }
        Steps(30);
        for (const Cart& c : carts) ASSERT_TRUE(c.body->IsSleeping());
        r.change(*carts[r.cart].wheels[1]);
        Steps(1);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(!carts[i].body->IsSleeping(), i == r.cart && r.wakes) << "cart " << i;
    }
}

TEST_F(WheelTest, AWokenBodysWheelsAreDrivenAndReadAgain) {
    Cart cart = SleepingCart();
    ASSERT_TRUE(cart.body->IsSleeping());
    for (WheelCollider* w : cart.wheels) {
        w->brakeTorque = 0;
        EXPECT_TRUE(w->isGrounded());
        EXPECT_EQ(w->rpm(), 0);
    }
    // Woken by hand and pushed: the wheels roll with the body.
    cart.body->WakeUp();
    cart.body->SetVelocity({0, 0, 3});
    Steps(5);
    for (WheelCollider* w : cart.wheels) EXPECT_GT(w->rpm(), 30) << "3 m/s on a 0.4 m wheel is about 70 rpm";
    // Put to sleep again, a torque written on one wheel drives it off.
    cart.body->SetVelocity({0, 0, 0});
    cart.body->Sleep();
    Steps(10);
    ASSERT_TRUE(cart.body->IsSleeping());
    const float z = cart.body->position().z;
    cart.wheels[3]->motorTorque = 800;
    Steps(50);
    EXPECT_FALSE(cart.body->IsSleeping());
    EXPECT_GT(cart.body->position().z, z + 0.1f);
}

TEST_F(WheelTest, AnAwakeBodysWheelTakesEachChangeOfItsFiguresAtTheNextStep) {
    // A cart driving in a curve; one figure of one wheel changes, and the
    // step right after it is set against the same step without the change.
    struct Case {
        const char* name;
        void (*change)(WheelCollider&);
        bool changes;
    };
    const Case cases[] = {
        {"nothing", [](WheelCollider&) {}, false},
        {"the same figures written again",
         [](WheelCollider& w) {
             w.radius = w.radius.value();
             w.motorTorque = w.motorTorque.value();
             w.suspensionSpring = JointSpring(w.suspensionSpring);
         },
         false},
        {"a motor torque", [](WheelCollider& w) { w.motorTorque = 900; }, true},
        {"a brake torque", [](WheelCollider& w) { w.brakeTorque = 600; }, true},
        {"a steering angle", [](WheelCollider& w) { w.steerAngle = w.steerAngle - 6; }, true},
        {"the radius", [](WheelCollider& w) { w.radius = 0.45f; }, true},
        {"the suspension's travel", [](WheelCollider& w) { w.suspensionDistance = 0.25f; }, true},
        {"the spring", [](WheelCollider& w) { w.suspensionSpring.spring = 40000; }, true},
        {"the damper", [](WheelCollider& w) { w.suspensionSpring.damper = 9000; }, true},
        {"the sideways grip", [](WheelCollider& w) { w.sidewaysFriction.stiffness = 0.01f; }, true},
        {"the sideways extremum", [](WheelCollider& w) { w.sidewaysFriction.extremumValue = 0.01f; }, true},
        {"the height its sideways force acts at", [](WheelCollider& w) { w.forceAppPointDistance = 0.6f; }, true},
    };
    // The body's motion and every wheel's reading after the step.
    auto state = [](const Cart& cart) {
        std::vector<float> s;
        for (const Vector3& v : {cart.body->velocity(), cart.body->angularVelocity(), cart.body->position()})
            s.insert(s.end(), {v.x, v.y, v.z});
        for (WheelCollider* w : cart.wheels) {
            WheelHit hit;
            s.push_back(w->GetGroundHit(hit) ? hit.force : -1);
            s.push_back(w->rpm());
        }
        return s;
    };
    auto run = [&](const Case* c, int wheel) {
        World::Reset();
        GameObject* ground = GameObject::Create("Ground");
        ground->transform()->SetPosition({0, -0.5f, 0});
        ground->AddComponent<BoxCollider>()->SetSize({400, 1, 400});
        Cart cart = MakeCart(0);
        Steps(60);
        // The front wheels drive and steer; the rear ones roll (a brake acts
        // on a wheel without a motor torque).
        for (int i : {0, 1}) {
            cart.wheels[i]->motorTorque = 300;
            cart.wheels[i]->steerAngle = 12;
        }
        Steps(40);
        if (c) c->change(*cart.wheels[wheel]);
        Steps(1);
        return state(cart);
    };
    int n = 0;
    for (const Case& c : cases) {
        const int wheel = n++ % 4;
        SCOPED_TRACE(std::string(c.name) + " on wheel " + std::to_string(wheel));
        const std::vector<float> without = run(nullptr, wheel);
        const std::vector<float> with = run(&c, wheel);
        ASSERT_EQ(with.size(), without.size());
        EXPECT_EQ(with != without, c.changes);
    }
}

TEST_F(WheelTest, EveryVehicleMadeOrTakenAwayIsDrivenAsTheNextStepFinds) {
    // Three carts; each change, one after the other in one world, makes or
    // takes away a vehicle, and right after it the carts that stand on
    // wheels are pushed and seen to roll on them.
    GameObject* ground = GameObject::Create("Ground");
    ground->transform()->SetPosition({0, -0.5f, 0});
    ground->AddComponent<BoxCollider>()->SetSize({400, 1, 400});
    Cart carts[] = {MakeCart(-20), MakeCart(0), MakeCart(20)};
    // The third starts without wheels.
    for (WheelCollider* w : carts[2].wheels) World::Get().DestroyImmediate(w->gameObject());
    carts[2].wheels.clear();
    auto giveWheel = [](Cart& cart, const Vector3& at) {
        GameObject* w = GameObject::Create("New wheel", cart.body->transform());
        w->transform()->SetLocalPosition(at);
        auto* wheel = w->AddComponent<WheelCollider>();
        wheel->radius = 0.4f;
        wheel->suspensionDistance = 0.3f;
        cart.wheels.push_back(wheel);
    };
    struct Change {
        const char* name;
        std::function<void()> change;
        std::vector<int> rolling;  // the carts that stand on wheels after it
    };
    const Change changes[] = {
        {"none yet", [] {}, {0, 1}},
        {"wheels given to the cart without",
         [&] {
             for (const Vector3& at :
                  {Vector3(-1, 0, 1.5f), Vector3(1, 0, 1.5f), Vector3(-1, 0, -1.5f), Vector3(1, 0, -1.5f)})
                 giveWheel(carts[2], at);
         },
         {0, 1, 2}},
        {"a wheel of the first put in anew",
         [&] {
             World::Get().DestroyImmediate(carts[0].wheels[0]->gameObject());
             carts[0].wheels.erase(carts[0].wheels.begin());
             giveWheel(carts[0], {-1, 0, 1.5f});
         },
         {0, 1, 2}},
        {"the second cart's body taken away", [&] { World::Get().DestroyImmediate(carts[1].body); }, {0, 2}},
        {"the third cart switched off", [&] { carts[2].body->gameObject()->SetActive(false); }, {0}},
        {"and on again", [&] { carts[2].body->gameObject()->SetActive(true); }, {0, 2}},
    };
    Steps(60);
    for (const Change& c : changes) {
        SCOPED_TRACE(c.name);
        c.change();
        Steps(1);
        for (int i : c.rolling) carts[i].body->SetVelocity({0, 0, 3});
        Steps(10);
        for (int i : c.rolling)
            for (WheelCollider* w : carts[i].wheels) {
                EXPECT_TRUE(w->isGrounded()) << "cart " << i;
                EXPECT_GT(w->rpm(), 30) << "cart " << i;
            }
    }
}

TEST_F(WheelTest, TheRaysOfAStepFindWhatTheBroadphasesOwnRayTestFinds) {
    // Scenery of many sizes, triggers, bodies awake and asleep, some moved
    // since they were put in the trees; short rays as wheels cast them (down
    // through the ground) and some any way, many sharing what was found
    // around the first of them.
    std::mt19937 random(34);
    std::uniform_real_distribution<float> unit(0, 1);
    GameObject* ground = GameObject::Create("Ground");
    ground->transform()->SetPosition({0, -0.5f, 0});
    ground->AddComponent<BoxCollider>()->SetSize({200, 1, 200});
    for (int i = 0; i < 80; ++i) {
        GameObject* go = GameObject::Create("Thing");
        go->transform()->SetPositionAndRotation({60 * unit(random) - 30, 3 * unit(random), 60 * unit(random) - 30},
                                                math::Euler(0, 360 * unit(random), 0));
        auto* box = go->AddComponent<BoxCollider>();
        box->SetSize({0.2f + 4 * unit(random), 0.1f + 2 * unit(random), 0.2f + 8 * unit(random)});
        if (i % 9 == 0) box->SetIsTrigger(true);
        if (i % 4 == 0) go->AddComponent<Rigidbody>();
    }
    Steps(40);
    for (Rigidbody* rb : FindObjectsOfType<Rigidbody>(true))
        if (unit(random) < 0.3f) rb->Sleep();
    Steps(1);
    auto* bp = static_cast<btDbvtBroadphase*>(physics_detail::PhysicsWorld::Get().world()->getBroadphase());
    physics_detail::NearObjects near;
    int rays = 0, differ = 0;
    for (int batch = 0; batch < 300; ++batch) {
        near.Forget();
        const btVector3 at(50 * unit(random) - 25, 0.2f + 2 * unit(random), 50 * unit(random) - 25);
        for (int k = 0; k < 8; ++k) {
            // Within a few metres of the batch's first ray, now and then further.
            const float spread = k == 7 ? 20.0f : 5.0f;
            const btVector3 from = at + btVector3(spread * (unit(random) - 0.5f), unit(random) - 0.5f,
                                                  spread * (unit(random) - 0.5f));
            const btVector3 way = k % 3 == 2 ? btVector3(unit(random) - 0.5f, unit(random) - 0.5f, unit(random) - 0.5f)
                                             : btVector3(0, -1, 0);
            if (way.length2() < 1e-4f) continue;
            const btVector3 to = from + way.normalized() * (0.2f + 2 * unit(random));
            const physics_detail::RaySegment ray(from, to);
            struct Cb : btBroadphaseRayCallback {
                std::vector<const btCollisionObject*> found;
                bool process(const btBroadphaseProxy* proxy) override {
                    found.push_back(static_cast<const btCollisionObject*>(proxy->m_clientObject));
                    return true;
                }
            } cb;
            for (int i = 0; i < 3; ++i) {
                cb.m_rayDirectionInverse[i] = ray.inverse[i];
                cb.m_signs[i] = ray.signs[i];
            }
            cb.m_lambda_max = ray.length;
            bp->rayTest(from, to, cb);
            std::vector<const btCollisionObject*> kept;
            near.AlongRay(bp, ray, [&](const btCollisionObject* o) { kept.push_back(o); });
            ++rays;
            if (kept != cb.found) ++differ;
        }
    }
    EXPECT_EQ(differ, 0) << "of " << rays << " rays";
}

}  // namespace

// A wheel's brake torque changes are counted in the count it shares, so that
// whoever looks after a set of wheels hears of their changes alone.
TEST_F(WheelTest, AWheelCountsItsBrakeChangesInTheCountItJoinedFirst) {
    auto wheel = [](const char* name) -> WheelCollider& {
        return *GameObject::Create(name)->AddComponent<WheelCollider>();
    };
    WheelCollider &a = wheel("A"), &b = wheel("B"), &c = wheel("C");
    const auto own = std::make_shared<std::uint64_t>(0), other = std::make_shared<std::uint64_t>(0);
    EXPECT_EQ(a.ShareBrakeChanges(own), own);
    EXPECT_EQ(b.ShareBrakeChanges(own), own);
    EXPECT_EQ(a.ShareBrakeChanges(other), own) << "a wheel keeps the count it joined";
    EXPECT_EQ(c.ShareBrakeChanges(nullptr), nullptr) << "nothing offered, nothing joined";
    struct Case {
        const char* what;
        std::function<void()> change;
        std::uint64_t own, other;  // counted since the case before
    };
    const Case cases[] = {
        {"one wheel's brake", [&] { a.brakeTorque = 300; }, 1, 0},
        {"the other wheel's brake", [&] { b.brakeTorque = 20; }, 1, 0},
        {"both, by steps", [&] { a.brakeTorque += 5; b.brakeTorque *= 2; }, 2, 0},
        {"the same torque written again", [&] { a.brakeTorque = 305; b.brakeTorque = 40.0f; }, 0, 0},
        {"a wheel counting nowhere", [&] { c.brakeTorque = 900; }, 0, 0},
        {"another figure of a counted wheel", [&] { a.motorTorque = 50; a.steerAngle = 10; }, 0, 0},
        {"a copy of a counted wheel's torque", [&] {
             WheelSetting copy = a.brakeTorque;
             copy = 1;
             c.brakeTorque = a.brakeTorque;
         }, 0, 0},
    };
    for (const Case& k : cases) {
        const std::uint64_t own0 = *own, other0 = *other, all0 = WheelCollider::BrakeTorqueChanges();
        k.change();
        EXPECT_EQ(*own - own0, k.own) << k.what;
        EXPECT_EQ(*other - other0, k.other) << k.what;
        EXPECT_GE(WheelCollider::BrakeTorqueChanges() - all0, k.own) << k.what << ": every change is still counted";
    }
}
