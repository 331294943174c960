// Bodies at rest are left out of the step's walks: every way a sleeping body
// can be woken, moved or changed is seen at the next step as a walk over
// every body sees it.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "engine/physics/Collider.h"
#include "engine/physics/Joint.h"
#include "engine/physics/Physics.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/physics/Rigidbody.h"
#include "engine/physics/WheelCollider.h"
#include "tests/engine/physics/Cart.h"
#include "tests/engine/physics/TriggerLog.h"
#include "tests/support/CoreWorldTest.h"

using namespace engine;
using physics_tests::TriggerLog;

namespace {

// The scene every case starts from, all of it asleep: a cart on four wheels,
// a crate on the ground below a shelf it hangs from, a body itself (without gravity),
// a loose box beside them, a trigger volume over the crate and one over the
// box, and the ground.
struct Scene {
    // These pointers own nothing. The cases turn objects off but destroy none of them, so Trace
    // can go on reading every pointer after a change.
    GameObject* ground = nullptr;
    Rigidbody* cart = nullptr;
    // The cases reach for wheels 0 to 3 by index without a check, so the cart has to bring at
    // least four.
    std::vector<WheelCollider*> wheels;
    GameObject* shelf = nullptr;
    Rigidbody* crate = nullptr;
    Rigidbody* box = nullptr;
    TriggerLog* overCrate = nullptr;
    TriggerLog* overBox = nullptr;
    // The order here is the order of the columns in a trace, the same in both runs that are
    // compared. The shelf is held as an object because the cases move its transform, so its body
    // is looked up on each call.
    std::vector<Rigidbody*> bodies() const {
        return {cart, shelf->GetComponent<Rigidbody>(), crate, box};
    }
};

// Holds what the cases share: MakeScene builds a world and puts it to sleep, Trace steps it and
// writes down its state. A test does this once with resting bodies walked and once with them left
// out, and compares the two texts.
class RestTest : public testing_support::CoreWorldTest {
protected:
    // The runs switch this setting on the shared physics world, so it is put back on before the
    // next test, even when a check has failed halfway.
    void TearDown() override {
        physics_detail::PhysicsWorld::Get().KeepBodiesAtRest(true);
        CoreWorldTest::TearDown();
    }
    // The step length is read at each call, so a case that writes Time::fixedDeltaTime changes the
    // steps that Trace takes afterwards.
    static void Steps(int n) { Step(n, Time::fixedDeltaTime); }

    // The position is set in world space after the parent is given: the crate lands at y = 0.5
    // although its shelf is at y = 5. With a height of 1, a box at y = 0.5 has its underside at 0,
    // level with the top of the ground.
    static Rigidbody* Box(const std::string& name, const Vector3& pos, Transform* parent = nullptr) {
        GameObject* go = GameObject::Create(name, parent);
        go->transform()->SetPosition(pos);
        go->AddComponent<BoxCollider>()->SetSize({1, 1, 1});
        auto* rb = go->AddComponent<Rigidbody>();
        rb->SetMass(10);
        return rb;
    }
    // The volume is 3 m wide in each direction: centred at y = 1 it reaches from -0.5 to 2.5, so a
    // box lying on the ground (0 to 1) is well within it, and a box lifted a little still is.
    static TriggerLog* Volume(const std::string& name, const Vector3& pos) {
        GameObject* go = GameObject::Create(name);
        go->transform()->SetPosition(pos);
        auto* c = go->AddComponent<BoxCollider>();
        c->SetSize({3, 3, 3});
        c->SetIsTrigger(true);
        return go->AddComponent<TriggerLog>();
    }
    // Expects a freshly reset world, with the resting mode already chosen, since the steps taken
    // in here run in that mode too.
    static Scene MakeScene() {
        Scene s;
        s.ground = GameObject::Create("Ground");
        s.ground->transform()->SetPosition({0, -0.5f, 0});
        s.ground->AddComponent<BoxCollider>()->SetSize({200, 1, 200});
        const physics_tests::Cart cart = physics_tests::MakeCart(0);
        s.cart = cart.body;
        s.wheels = cart.wheels;
        s.shelf = GameObject::Create("Shelf");
        s.shelf->transform()->SetPosition({6, 5, 0});
        s.shelf->AddComponent<BoxCollider>()->SetSize({1, 0.2f, 1});
        auto* shelfBody = s.shelf->AddComponent<Rigidbody>();
        // Nothing holds the shelf up at y = 5. With gravity it would come down on the crate during
        // the settling steps.
        shelfBody->SetUseGravity(false);
        s.crate = Box("Crate", {6, 0.5f, 0}, s.shelf->transform());
        s.box = Box("Box", {-6, 0.5f, 0});
        s.overCrate = Volume("OverCrate", {6, 1, 0});
        s.overBox = Volume("OverBox", {-6, 1, 0});
        // Lets the cart settle on its wheels and the boxes on the ground before anything is put to
        // sleep.
        Steps(120);
        // What motion is left after settling is cleared first and Sleep comes last, so no later
        // write to a body can disturb its sleep.
        for (Rigidbody* rb : s.bodies()) {
            rb->SetVelocity({0, 0, 0});
            rb->SetAngularVelocity({0, 0, 0});
            rb->Sleep();
        }
        // Gives the step time to take in that the bodies now sleep, so that a case starts from
        // rest and not from the step in which rest began.
        Steps(5);
        return s;
    }

    // What the bodies, wheels and triggers show after each of `n` steps, bit for bit.
    static std::string Trace(const Scene& s, int n) {
        std::ostringstream out;
        // Floats are written as their bit patterns, so no rounding in print can hide a difference:
        // 0.5 comes out as 1056964608, and 0 and -0 come out as 0 and 2147483648. Two traces match
        // only if the results are identical, not merely close.
        auto bits = [&](float f) { out << std::bit_cast<std::uint32_t>(f) << ' '; };
        auto vec = [&](const Vector3& v) { bits(v.x), bits(v.y), bits(v.z); };
        for (int i = 0; i < n; ++i) {
            // The step comes before the record, so row 0 already shows the first step after a
            // change.
            Steps(1);
            out << "step " << i << ":";
            for (Rigidbody* rb : s.bodies()) {
                // A body whose object, or a parent of it, is turned off gets a marker in place of
                // its numbers, which keeps the columns of the others in line.
                if (!rb->gameObject()->activeInHierarchy()) {
                    out << " gone;";
                    continue;
                }
                // The body's own position and its transform's are both written, so a step that
                // updates one and forgets the other shows up.
                vec(rb->position());
                vec(rb->transform()->position());
                const Quaternion q = rb->transform()->rotation();
                bits(q.w), bits(q.x), bits(q.y), bits(q.z);
                vec(rb->velocity());
                vec(rb->angularVelocity());
                out << rb->IsSleeping() << ';';
            }
            // Wheels are read even when their object is turned off, as in the case that takes one
            // away.
            for (WheelCollider* w : s.wheels) {
                Vector3 p;
                Quaternion q;
                w->GetWorldPose(p, q);
                vec(p);
                bits(w->rpm());
                out << w->isGrounded() << ';';
            }
            // The logs only grow and are written whole at each step, so one missed or extra event
            // stays visible in every later row.
            for (const TriggerLog* t : {s.overCrate, s.overBox}) {
                for (const std::string& e : t->events) out << e << ',';
                out << t->stays << ';';
            }
            out << '\n';
        }
        return out.str();
    }
};

// No expected numbers are kept here: the walk over every body is the reference, and each case
// passes when leaving out the resting ones gives the same trace. A new way to touch a sleeping
// body needs only a new entry in the table.
TEST_F(RestTest, EachWayASleepingBodyIsWokenMovedOrChangedIsSeenAsAWalkOverEveryBodySeesIt) {
    struct Case {
        const char* name;
        std::function<void(Scene&)> change;
    };
    const std::vector<Case> cases = {
        {"nothing", [](Scene&) {}},
        {"woken by hand", [](Scene& s) { s.box->WakeUp(); }},
        {"put where it is again", [](Scene& s) { s.box->SetPosition(s.box->position()); }},
        {"teleported", [](Scene& s) { s.box->SetPosition({-6, 2, 1}); }},
        {"its transform moved by hand", [](Scene& s) { s.box->transform()->SetPosition({-5, 1, 0}); }},
        {"its transform turned by hand",
         [](Scene& s) { s.box->transform()->SetRotation(math::AngleAxis(30.0f, math::up())); }},
        {"given a move", [](Scene& s) { s.box->MovePosition({-6, 0.6f, 0.5f}); }},
        {"given a turn", [](Scene& s) { s.box->MoveRotation(math::AngleAxis(20.0f, math::up())); }},
        {"a velocity", [](Scene& s) { s.box->SetVelocity({0, 2, 0}); }},
        {"a velocity of zero", [](Scene& s) { s.box->SetVelocity({0, 0, 0}); }},
        {"a spin", [](Scene& s) { s.box->SetAngularVelocity({0, 3, 0}); }},
        {"a lower spin limit", [](Scene& s) { s.box->SetMaxAngularVelocity(0.1f); }},
        {"a force", [](Scene& s) { s.box->AddForce({0, 400, 0}); }},
        {"an impulse", [](Scene& s) { s.box->AddForce({0, 40, 0}, ForceMode::Impulse); }},
        {"a torque", [](Scene& s) { s.box->AddTorque({0, 50, 0}); }},
        {"put to sleep again", [](Scene& s) { s.box->Sleep(); }},
        {"a new mass", [](Scene& s) { s.box->SetMass(30); }},
        {"made kinematic", [](Scene& s) { s.box->SetIsKinematic(true); }},
        {"without gravity, pushed", [](Scene& s) {
             // With gravity off, an impulse of 5 on a mass of 10 gives an upward speed of 0.5 m/s
             // that nothing pulls back down.
             s.box->SetUseGravity(false);
             s.box->AddForce({0, 5, 0}, ForceMode::Impulse);
         }},
        {"its collider made larger", [](Scene& s) { s.box->GetComponent<BoxCollider>()->SetSize({2, 1, 2}); }},
        {"a collider added on a child",
         [](Scene& s) {
             // The child sits 1 m above the box's centre, at y = 1.5. It is not in the trace
             // itself, so it shows only through what it does to the body and the triggers.
             GameObject* c = GameObject::Create("Extra", s.box->transform());
             c->transform()->SetLocalPosition({0, 1, 0});
             c->AddComponent<BoxCollider>();
         }},
        {"its object turned off", [](Scene& s) { s.box->gameObject()->SetActive(false); }},
        {"a box dropped on it", [](Scene&) { Box("Dropped", {-6, 2.2f, 0}); }},
        {"a box pushed into it",
         [](Scene&) {
             // The facing sides are at x = -7.5 and -6.5, so the pushed box has 1 m to slide
             // before it touches the sleeping one. The contact must wake it some steps after the
             // change, not at once.
             Rigidbody* b = Box("Pushed", {-8, 0.5f, 0});
             b->SetVelocity({4, 0, 0});
         }},
        {"joined to a body that moves",
         [](Scene& s) {
             // The mover drifts along z without gravity, so the box at rest is disturbed only
             // through the joint.
             Rigidbody* m = Box("Mover", {-6, 3, 0});
             m->SetUseGravity(false);
             m->SetVelocity({0, 0, 1});
             auto* j = s.box->gameObject()->AddComponent<CharacterJoint>();
             j->SetConnectedBody(m);
         }},
        {"the ground taken away", [](Scene& s) { s.ground->SetActive(false); }},
        {"the ground moved by hand", [](Scene& s) { s.ground->transform()->SetPosition({0, -0.2f, 0}); }},
        {"gravity turned", [](Scene&) { Physics::gravity = Vector3(2, -9.81f, 0); }},
        {"a wheel's motor", [](Scene& s) { s.wheels[0]->motorTorque = 300; }},
        {"a wheel's brake", [](Scene& s) { s.wheels[1]->brakeTorque = 200; }},
        {"a wheel's travel", [](Scene& s) { s.wheels[2]->suspensionDistance = 0.2f; }},
        {"a wheel's radius", [](Scene& s) { s.wheels[3]->radius = 0.45f; }},
        {"a wheel moved on the cart", [](Scene& s) { s.wheels[0]->transform()->SetLocalPosition({-1, 0.1f, 1.5f}); }},
        {"a wheel taken away", [](Scene& s) { s.wheels[1]->gameObject()->SetActive(false); }},
        {"the cart woken and pushed",
         [](Scene& s) {
             s.cart->WakeUp();
             s.cart->SetVelocity({0, 0, 2});
         }},
        {"the shelf above the crate moved", [](Scene& s) {
             // The crate is a child of the shelf, so a parent that moves by its own velocity is
             // tried here against a child body that was left asleep.
             auto* shelf = s.shelf->GetComponent<Rigidbody>();
             shelf->WakeUp();
             shelf->SetVelocity({0, 0.5f, 0});
         }},
        {"the shelf moved by hand", [](Scene& s) { s.shelf->transform()->SetPosition({6, 0.3f, 0}); }},
        {"the crate's parent changed",
         [](Scene& s) { s.crate->transform()->SetParent(nullptr); }},
        {"the crate woken and let fall asleep again",
         [](Scene& s) {
             s.crate->WakeUp();
             // Without this step the waking and the sleeping would fall between two steps, and no
             // step would ever meet the crate awake.
             Steps(1);
             s.crate->Sleep();
         }},
        {"the step length changed", [](Scene&) { Time::fixedDeltaTime = 0.025f; }},
    };
    // Both values are global and some cases overwrite them, so they are saved here and restored
    // around each run.
    const Vector3 gravity = Physics::gravity;
    const float fixedDt = Time::fixedDeltaTime;
    // The reset comes first and the mode is set before the scene is built, so nothing of an
    // earlier run is carried in and the whole run, settling included, happens in one mode. The
    // result holds 3 rows before the change and 40 after it.
    auto run = [&](const Case& c, bool keep) {
        World::Reset();
        physics_detail::PhysicsWorld::Get().KeepBodiesAtRest(keep);
        Physics::gravity = gravity;
        Time::fixedDeltaTime = fixedDt;
        Scene s = MakeScene();
        // Asleep for long enough that a walk over every body would find
        // nothing to do with any of them.
        std::string before = Trace(s, 3);
        c.change(s);
        std::string after = Trace(s, 40);
        Physics::gravity = gravity;
        Time::fixedDeltaTime = fixedDt;
        return before + after;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string walked = run(c, false);
        const std::string kept = run(c, true);
        EXPECT_EQ(kept, walked);
        EXPECT_NE(walked.find("1;"), std::string::npos) << "the scene sleeps before the change";
    }
}


// A body without a collider has no watched collider transform of its own to
// tell that it was moved: its own transform is watched, so a move by hand
// while it rests is still seen at the next step.
TEST_F(RestTest, ABodyWithoutAColliderMovedByHandWhileAtRestFollowsItsTransform) {
    // The returned scene is not needed: it only fills the world with other bodies at rest.
    MakeScene();
    GameObject* go = GameObject::Create("Bare");
    go->transform()->SetPosition({0, 8, 9});
    auto* rb = go->AddComponent<Rigidbody>();
    // Without gravity and with nothing near it, the body has no reason to move until its transform
    // is written.
    rb->SetUseGravity(false);
    Steps(2);
    rb->Sleep();
    Steps(30);
    ASSERT_TRUE(rb->IsSleeping());
    const Vector3 to(3, 8, 9);
    go->transform()->SetPosition(to);
    Steps(1);
    // The comparison is exact on both sides: the body must take over the new place, and the step
    // must not write the old one back to the transform.
    EXPECT_EQ(rb->position(), to);
    EXPECT_EQ(go->transform()->position(), to);
}

// A vehicle at rest whose wheels were last written in another state than the
// scene's (they hold a brake, or its body fell asleep by itself in a step that
// wrote them awake): a change after that is seen as a walk over every body sees it.
TEST_F(RestTest, AVehicleAtRestWithItsWheelsWrittenInAnotherStateSeesALaterChangeAsAWalkDoes) {
    struct Case {
        const char* name;
        std::function<void(Scene&)> before;  // brings the cart to rest again
        std::function<void(Scene&)> change;
    };
    // The brakes go on while the cart can still be stepped, so the wheels take them up before it
    // is put to sleep with them held.
    auto braked = [](Scene& s) {
        for (WheelCollider* w : s.wheels) w->brakeTorque = 150;
        Steps(2);
        s.cart->Sleep();
        Steps(5);
    };
    auto asleepByItself = [](Scene& s) {
        s.cart->WakeUp();
        // Sleep is not called here, because the cart has to fall asleep within a step. The limit
        // of 400 keeps a cart that never rests from hanging the test; the check in the run then
        // reports it.
        for (int i = 0; i < 400 && !s.cart->IsSleeping(); ++i) Steps(1);
        Steps(3);
    };
    const std::vector<Case> cases = {
        {"braked, then the step length changed", braked, [](Scene&) { Time::fixedDeltaTime = 0.025f; }},
        {"braked, then the brakes let go", braked,
         [](Scene& s) {
             for (WheelCollider* w : s.wheels) w->brakeTorque = 0;
         }},
        {"asleep by itself, then a wheel's motor", asleepByItself,
         [](Scene& s) { s.wheels[0]->motorTorque = 300; }},
        {"asleep by itself, then a wheel's travel", asleepByItself,
         [](Scene& s) { s.wheels[1]->suspensionDistance = 0.2f; }},
        {"asleep by itself, then the step length changed", asleepByItself,
         [](Scene&) { Time::fixedDeltaTime = 0.025f; }},
    };
    const float fixedDt = Time::fixedDeltaTime;
    // Gravity is left alone here, as none of these cases changes it.
    auto run = [&](const Case& c, bool keep) {
        World::Reset();
        physics_detail::PhysicsWorld::Get().KeepBodiesAtRest(keep);
        Time::fixedDeltaTime = fixedDt;
        Scene s = MakeScene();
        c.before(s);
        // An EXPECT is used because the lambda returns a string, and a fatal ASSERT may only stand
        // in a function that returns nothing.
        EXPECT_TRUE(s.cart->IsSleeping()) << "the cart sleeps before the change";
        std::string trace = Trace(s, 3);
        c.change(s);
        trace += Trace(s, 40);
        Time::fixedDeltaTime = fixedDt;
        return trace;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string walked = run(c, false);
        EXPECT_EQ(run(c, true), walked);
    }
}

}  // namespace
