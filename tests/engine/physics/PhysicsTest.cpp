/*
 * Builds small scenes out of game objects, colliders, bodies and joints, runs them frame by frame
 * and compares poses, speeds, ray hits and trigger messages with figures worked out by hand.
 * Helpers in the fixture make the pieces; a scene is laid out first, Steps then carries it
 * forward, and the checks read the result from the transform, the Rigidbody or a TriggerLog. Tests
 * that walk a table of cases call World::Reset at the top of each case, so pointers from the case
 * before must not be used again. Layer collisions and Time::fixedDeltaTime are shared state, which
 * the tests changing them put back at their end.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "engine/physics/Collider.h"
#include "engine/physics/Joint.h"
#include "engine/physics/Physics.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/physics/Rigidbody.h"
#include "tests/engine/physics/TriggerLog.h"
#include "tests/support/CoreWorldTest.h"

using namespace engine;
using physics_tests::TriggerLog;

namespace {

// Step counts translate into time through this: Steps(50) is 50 * 0.02 = 1 s. The heights and
// speeds expected below rest on it, so a change here means working them out again.
constexpr float kStep = 0.02f;  // one fixed step per frame

class PhysicsTest : public testing_support::CoreWorldTest {
protected:
    // Hides the fixture's general Step behind a fixed frame length. Tests that need several fixed
    // steps in one frame, or another step length, call Step themselves.
    static void Steps(int n) { Step(n, kStep); }

    // Scenery, since it has a collider and no Rigidbody. The box is 1 m thick and centred at -0.5,
    // so its top face lies at y = 0 and a unit box at rest on it has its centre at 0.5. It reaches
    // 100 m each way from the origin.
    static GameObject* Ground() {
        GameObject* g = GameObject::Create("Ground");
        g->transform()->SetPosition({0, -0.5f, 0});
        g->AddComponent<BoxCollider>()->SetSize({200, 1, 200});
        return g;
    }
    // Makes a dynamic body: gravity acts on it unless the caller switches that off or makes it
    // kinematic. Size is in metres edge to edge, so a face lies half of it from `pos`.
    static GameObject* Box(const std::string& name, const Vector3& pos, float mass = 1, Vector3 size = {1, 1, 1}) {
        GameObject* go = GameObject::Create(name);
        go->transform()->SetPosition(pos);
        go->AddComponent<BoxCollider>()->SetSize(size);
        go->AddComponent<Rigidbody>()->SetMass(mass);
        return go;
    }
    // A kinematic anchor and a free arm hanging 1.8 m behind the anchor's pivot
    // at (0, 2, -0.2), turned by `rot` about that pivot, joined by a character joint
    // on the arm (twist about x, swing 1 about y) with the given limits, in degrees.
    struct ArmRig {
        GameObject* anchor;
        GameObject* arm;
        Rigidbody* rb;
        CharacterJoint* joint;
    };
    static ArmRig MakeArm(const Quaternion& rot, float lowTwist, float highTwist, float swing1, float swing2) {
        ArmRig r;
        // The anchor's own body is kinematic, so the load on the arm can't drag it away and the
        // arm's angles are measured against something that stands still.
        r.anchor = Box("Anchor", {0, 2, 0}, 100);
        r.anchor->GetComponent<Rigidbody>()->SetIsKinematic(true);
        // The offset of -1.8 along the arm's own z undoes the joint anchor of +1.8 set below:
        // pivot + rot * (0, 0, -1.8) + rot * (0, 0, 1.8) is the pivot again. The two anchors
        // therefore coincide from the start at any `rot`, and the joint has no gap to close.
        r.arm = Box("Arm", Vector3(0, 2, -0.2f) + rot * Vector3(0, 0, -1.8f), 50, {1, 1, 3});
        r.arm->transform()->SetRotation(rot);
        r.rb = r.arm->GetComponent<Rigidbody>();
        // Without gravity the torque a test applies is the one load on the arm, so the limit it
        // reaches depends on that torque's direction alone.
        r.rb->SetUseGravity(false);
        r.rb->SetMaxAngularVelocity(50);
        r.joint = r.arm->AddComponent<CharacterJoint>();
        r.joint->SetAxis({1, 0, 0});
        r.joint->SetSwingAxis({0, 1, 0});
        // Switched off because the connected anchor is given by hand below; left automatic, it
        // would be worked out from where the joint's own anchor lies. The given (0, 0, -0.2) on an
        // anchor body at (0, 2, 0) is the pivot at (0, 2, -0.2).
        r.joint->SetAutoConfigureConnectedAnchor(false);
        r.joint->SetAnchor({0, 0, 1.8f});
        r.joint->SetConnectedAnchor({0, 0, -0.2f});
        r.joint->SetConnectedBody(r.anchor->GetComponent<Rigidbody>());
        r.joint->SetLowTwistLimit({lowTwist, 0, 0});
        r.joint->SetHighTwistLimit({highTwist, 0, 0});
        r.joint->SetSwing1Limit({swing1, 0, 0});
        r.joint->SetSwing2Limit({swing2, 0, 0});
        return r;
    }
    // A static trigger volume with a log of what it reports.
    static TriggerLog* Volume(const std::string& name, const Vector3& pos, const Vector3& size,
                              const Quaternion& rot = math::identity()) {
        // No Rigidbody is added, so the volume stays where it is put and doesn't fall. The
        // returned log is also the handle tests use to reach the object, through gameObject().
        GameObject* go = GameObject::Create(name);
        go->transform()->SetPositionAndRotation(pos, rot);
        auto* c = go->AddComponent<BoxCollider>();
        c->SetSize(size);
        c->SetIsTrigger(true);
        return go->AddComponent<TriggerLog>();
    }
    // A body without gravity moving at `v`.
    static GameObject* Mover(const std::string& name, const Vector3& pos, const Vector3& v) {
        // Starts as a plain Box of 1 kg. With gravity off and no drag set it keeps its velocity,
        // so its place after n steps is pos + v * n * 0.02; a zero `v` gives a body that floats
        // where it is.
        GameObject* go = Box(name, pos);
        auto* rb = go->GetComponent<Rigidbody>();
        rb->SetUseGravity(false);
        rb->SetVelocity(v);
        return go;
    }
};

// After 25 steps, 0.5 s, free fall has covered about 0.5 * 9.81 * 0.25 = 1.2 m, from 5 to about
// 3.8, and the speed is near -4.9. Reaching the ground from 5 takes just under 1 s, so the 150
// further steps leave about 2.5 s to settle at half the box's height.
TEST_F(PhysicsTest, BoxFallsAndRestsOnTheGround) {
    Ground();
    GameObject* box = Box("Box", {0, 5, 0}, 10);
    auto* rb = box->GetComponent<Rigidbody>();
    Steps(25);
    EXPECT_LT(box->transform()->position().y, 4.0f) << "falls under gravity";
    EXPECT_LT(rb->velocity().y, -1.0f);
    Steps(150);
    EXPECT_NEAR(box->transform()->position().y, 0.5f, 0.05f);
    EXPECT_LT(glm::length(rb->velocity()), 0.05f);
    // The body and the transform each give a position; they must agree once the step has written
    // the pose back.
    EXPECT_NEAR(rb->position().y, box->transform()->position().y, 1e-4f);
}

TEST_F(PhysicsTest, EachShapeRestsOnTheGroundAtItsOwnHeight) {
    struct Case {
        const char* name;
        void (*add)(GameObject*);
        // Worked out from the lowest point of the shape: that point ends at y = 0, so the origin
        // rests at minus the point's local height.
        float restY;  // of the object's origin
    };
    const Case cases[] = {
        {"sphere", [](GameObject* g) { g->AddComponent<SphereCollider>()->SetRadius(0.75f); }, 0.75f},
        {"capsule lying along x",
         [](GameObject* g) {
             auto* c = g->AddComponent<CapsuleCollider>();
             c->SetRadius(0.4f);
             c->SetHeight(2.0f);
             // Direction 0 lays the capsule along x, so the height that counts is its radius of
             // 0.4 and not half its length of 2.
             c->SetDirection(0);
         },
         0.4f},
        {"box with an offset centre",
         [](GameObject* g) {
             auto* b = g->AddComponent<BoxCollider>();
             b->SetSize({2, 1, 2});
             // The box reaches from 0.5 to 1.5 above the object's origin. With its underside on
             // the ground at 0, the origin itself ends half a metre below ground, at -0.5.
             b->SetCenter({0, 1, 0});
         },
         -0.5f},
        {"convex hull (a flat pyramid)",
         [](GameObject* g) {
             // The four base corners lie at local y = 0, so the origin rests level with the
             // ground. The fifth point is the tip, 0.5 above.
             g->AddComponent<MeshCollider>()->SetConvexHull(
                 {{-1, 0, -1}, {1, 0, -1}, {1, 0, 1}, {-1, 0, 1}, {0, 0.5f, 0}});
         },
         0.0f},
        {"mesh given as a box",
         [](GameObject* g) { g->AddComponent<MeshCollider>()->SetBox({0, 0.25f, 0}, {3, 0.5f, 3}); }, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        World::Reset();
        Ground();
        GameObject* go = GameObject::Create(c.name);
        go->transform()->SetPosition({0, 3, 0});
        // The collider goes on before the Rigidbody, so the body has its shape when it is made.
        // The fall from 3 m takes under 0.9 s of the 4 s that follow; the rest is time to settle.
        c.add(go);
        go->AddComponent<Rigidbody>()->SetMass(5);
        Steps(200);
        EXPECT_NEAR(go->transform()->position().y, c.restY, 0.06f);
    }
}

TEST_F(PhysicsTest, BodiesComeAndGoAtRunTime) {
    Ground();
    GameObject* crate = GameObject::Create("Crate");
    crate->transform()->SetPosition({0, 4, 0});
    // A collider without a body doesn't move by itself. The same object is then given a body and
    // loses it again, and each time it must change sides without being made anew.
    crate->AddComponent<BoxCollider>();
    Steps(20);
    EXPECT_FLOAT_EQ(crate->transform()->position().y, 4.0f) << "scenery does not fall";
    auto* rb = crate->AddComponent<Rigidbody>();
    Steps(20);
    EXPECT_LT(crate->transform()->position().y, 4.0f) << "with a body it falls";
    // Takes away the Rigidbody component and leaves the object and its collider. After 0.4 s of
    // falling the crate is about 0.8 m down and still well clear of the ground, so standing still
    // from here on can't be mistaken for having landed.
    engine::DestroyImmediate(rb);
    const float y = crate->transform()->position().y;
    Steps(20);
    EXPECT_FLOAT_EQ(crate->transform()->position().y, y) << "scenery again";
    RaycastHit hit;
    // The crate must also still be found by rays after both changes. Coming from above, the ray
    // meets it before the ground, and a hit on scenery carries no rigidbody.
    ASSERT_TRUE(Physics::Raycast({0, 10, 0}, {0, -1, 0}, hit));
    EXPECT_EQ(hit.gameObject(), crate);
    EXPECT_EQ(hit.rigidbody, nullptr);
}

TEST_F(PhysicsTest, TriggerReportsEnterStayEachStepAndExitToBothSides) {
    TriggerLog* gate = Volume("Gate", {0, 0, 0}, {2, 2, 2});
    // At 5 m/s the crate covers 0.1 m a step, so the 100 steps below take it from x = -3 to about
    // 7, right through the gate and out on the other side.
    GameObject* body = Mover("Crate", {-3, 0, 0}, {5, 0, 0});
    auto* bodyLog = body->AddComponent<TriggerLog>();

    // The value -1 means that no enter has been seen yet. From the step of the enter onwards it is
    // 0 or more.
    int stepsInside = 0, stepsAfterEnter = -1;
    for (int i = 0; i < 100; ++i) {
        // Read before the step, so that the stay count can be checked for a growth of exactly one
        // by that step.
        const int staysBefore = gate->stays;
        Steps(1);
        const float x = body->transform()->position().x;
        // The boxes overlap while |x| < 1.5. The bound of 1.45 leaves out steps so near the edge
        // that either answer would do.
        if (std::abs(x) < 1.45f) ++stepsInside;  // clearly overlapping (half sizes 1 + 0.5)
        // The step that brings the enter just starts the count and is not checked for a stay. Once
        // the exit is logged there are two events, so neither branch runs and the leaving step
        // isn't checked here either.
        if (gate->events.size() == 1 && stepsAfterEnter < 0) stepsAfterEnter = 0;
        else if (stepsAfterEnter >= 0 && gate->events.size() == 1) {
            EXPECT_EQ(gate->stays, staysBefore + 1) << "one stay per fixed step while inside";
            ++stepsAfterEnter;
        }
    }
    ASSERT_EQ(gate->events, (std::vector<std::string>{"enter Crate", "exit Crate"}));
    EXPECT_EQ(bodyLog->events, (std::vector<std::string>{"enter Gate", "exit Gate"}));
    // Allows two steps without a stay, one for the step that brings the enter and one for rounding
    // at the far edge.
    EXPECT_GE(gate->stays, stepsInside - 2);
    // Both objects hear of the same pair, so their stay counts must match as well as their events.
    EXPECT_EQ(gate->stays, bodyLog->stays);
}

TEST_F(PhysicsTest, TriggerUsesTheRealShapeNotItsBounds) {
    Ground();
    // A volume turned 45 degrees: the corners of its bounding box lie outside it.
    TriggerLog* gate = Volume("Gate", {0, 1, 0}, {4, 2, 4}, math::Euler(0, 45, 0));
    // Turned by 45 degrees, the 4 m square reaches 2.83 along x and z, and its sides run along |x|
    // + |z| = 2.83. This box spans 2.2 to 2.7 on both axes, so it is within the bounds, but its
    // nearest corner has 2.2 + 2.2 = 4.4 and is outside the shape. Kinematic bodies keep these
    // places without falling.
    Box("Corner", {2.45f, 1, 2.45f}, 1, {0.5f, 0.5f, 0.5f})->GetComponent<Rigidbody>()->SetIsKinematic(true);
    Steps(5);
    EXPECT_TRUE(gate->events.empty()) << "neither the ground it rests on nor a body in its bounds' corner";
    // Here |x| + |z| is 1 at the centre, well inside the turned square. It shows that the silence
    // before came from the shape and not from a volume that never reports.
    Box("Inside", {1.0f, 1, 0}, 1, {0.5f, 0.5f, 0.5f})->GetComponent<Rigidbody>()->SetIsKinematic(true);
    Steps(1);
    EXPECT_EQ(gate->events, (std::vector<std::string>{"enter Inside"}));
}

TEST_F(PhysicsTest, TriggerVolumeMovedByHandFindsWhatItNowCovers) {
    Box("Crate", {10, 0, 0})->GetComponent<Rigidbody>()->SetIsKinematic(true);
    TriggerLog* gate = Volume("Gate", {0, 0, 0}, {2, 2, 2});
    Steps(2);
    EXPECT_TRUE(gate->events.empty());
    // The volume moves while the crate stands still. The overlap has to be found from the volume's
    // new pose, as no body has moved to bring it about.
    gate->transform()->SetPosition({10, 0, 0});
    Steps(1);
    EXPECT_EQ(gate->events, (std::vector<std::string>{"enter Crate"}));
    // Now 20 m from the crate, the volume must end the old pair although, again, the crate itself
    // did nothing.
    gate->transform()->SetPosition({-10, 0, 0});
    Steps(1);
    EXPECT_EQ(gate->events, (std::vector<std::string>{"enter Crate", "exit Crate"}));
}

TEST_F(PhysicsTest, TriggerExitWhenTheBodyInsideGoesAway) {
    struct Case {
        const char* name;
        void (*leave)(GameObject*);
        // The fixed steps of a frame run before its deferred destroys, so a crate destroyed with
        // Destroy gets one more step inside the volume and adds one stay. The other ways take it
        // out at once and add none.
        int lastStays;  // a deferred destroy leaves the object in place until the end of the frame
    };
    const Case cases[] = {
        {"destroyed", [](GameObject* go) { engine::Destroy(go); }, 1},
        {"destroyed at once", [](GameObject* go) { engine::DestroyImmediate(go); }, 0},
        {"collider disabled", [](GameObject* go) { go->GetComponent<BoxCollider>()->SetEnabled(false); }, 0},
        {"deactivated", [](GameObject* go) { go->SetActive(false); }, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        World::Reset();
        TriggerLog* gate = Volume("Gate", {0, 0, 0}, {4, 4, 4});
        // With no velocity and no gravity the crate stays in the middle of the volume, so an exit
        // can come from nothing but the way it leaves.
        GameObject* body = Mover("Crate", {0, 0, 0}, {0, 0, 0});
        Steps(3);
        ASSERT_EQ(gate->events, (std::vector<std::string>{"enter Crate"}));
        const int stays = gate->stays;
        // Runs between two frames. `body` may be destroyed by this call and must not be touched
        // after it; the checks read the gate's log, where the exit must still carry the crate's
        // name.
        c.leave(body);
        Steps(3);
        EXPECT_EQ(gate->events, (std::vector<std::string>{"enter Crate", "exit Crate"}));
        EXPECT_EQ(gate->stays, stays + c.lastStays) << "no stay after the exit";
    }
}

TEST_F(PhysicsTest, RayFindsNearestSolidColliderAndSkipsMaskedLayers) {
    // The layer needs its name before GetMask can find it by that name further down.
    LayerMask::DefineLayer(8, "Props");
    GameObject* near = Box("Near", {5, 0, 0});
    near->SetLayer(8);
    // A Box would fall off the ray's line in the step below; kinematic, it stays at x = 5 and
    // still has a rigidbody for the hit to report.
    near->GetComponent<Rigidbody>()->SetIsKinematic(true);
    GameObject* far = GameObject::Create("Far");
    far->transform()->SetPosition({10, 0, 0});
    far->AddComponent<BoxCollider>();
    // Stands in front of both boxes, from x = 1.5 to 2.5, so whether triggers count decides what
    // the ray meets first.
    Volume("Sensor", {2, 0, 0}, {1, 1, 1});
    Steps(1);

    RaycastHit hit;
    // The near face is at 5 - 0.5 = 4.5, which is both the distance and the x of the hit point.
    // Its normal points back along the ray, towards -x.
    ASSERT_TRUE(Physics::Raycast({0, 0, 0}, {1, 0, 0}, hit, 100, Physics::AllLayers, QueryTriggerInteraction::Ignore));
    EXPECT_EQ(hit.gameObject(), near);
    EXPECT_NEAR(hit.distance, 4.5f, 1e-3f);
    EXPECT_NEAR(hit.point.x, 4.5f, 1e-3f);
    EXPECT_NEAR(hit.normal.x, -1.0f, 1e-3f);
    EXPECT_EQ(hit.rigidbody, near->GetComponent<Rigidbody>());

    // The complement of the mask leaves out the near box's layer alone, so the ray passes through
    // it to the far one, which is scenery and has no rigidbody.
    ASSERT_TRUE(Physics::Raycast({0, 0, 0}, {1, 0, 0}, hit, 100, ~LayerMask::GetMask({"Props"}),
                                 QueryTriggerInteraction::Ignore));
    EXPECT_EQ(hit.gameObject(), far);
    EXPECT_EQ(hit.rigidbody, nullptr);

    ASSERT_TRUE(Physics::Raycast({0, 0, 0}, {1, 0, 0}, hit, 100, Physics::AllLayers, QueryTriggerInteraction::Collide));
    EXPECT_EQ(hit.gameObject()->name(), "Sensor");
    // The reach of 4 m ends before the near face at 4.5, and the sensor at 1.5 is ignored, so
    // there is nothing to hit.
    EXPECT_FALSE(Physics::Raycast({0, 0, 0}, {1, 0, 0}, 4.0f, Physics::AllLayers, QueryTriggerInteraction::Ignore))
        << "out of reach";

    auto all = Physics::RaycastAll({0, 0, 0}, {1, 0, 0}, 100, Physics::AllLayers, QueryTriggerInteraction::Collide);
    // The order checked is by distance: sensor, near, far. The sensor was made last, so a list in
    // order of creation would not pass.
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[0].gameObject()->name(), "Sensor");
    EXPECT_EQ(all[1].gameObject(), near);
    EXPECT_EQ(all[2].gameObject(), far);
}

TEST_F(PhysicsTest, RayFollowsAPoseSetByHandAndIgnoresDisabledColliders) {
    GameObject* wall = GameObject::Create("Wall");
    auto* box = wall->AddComponent<BoxCollider>();
    wall->transform()->SetPosition({0, 0, 5});
    Steps(1);
    // The query has to take up the new pose by itself, since no step comes between: 8 - 0.5 = 7.5
    // m to the face, where the old pose would give 4.5.
    wall->transform()->SetPosition({0, 0, 8});  // no step in between
    RaycastHit hit;
    ASSERT_TRUE(Physics::Raycast({0, 0, 0}, {0, 0, 1}, hit));
    EXPECT_NEAR(hit.distance, 7.5f, 1e-3f);
    box->SetEnabled(false);
    // Disabling counts at once too, again without a step before the query.
    EXPECT_FALSE(Physics::Raycast({0, 0, 0}, {0, 0, 1}, hit));
}

// The step's own writes of moving bodies' poses happen every step; a collider
// moved by hand among them, after quiet steps, is still where the next query
// and step find it: scenery, and colliders of a sleeping and of a falling body.
TEST_F(PhysicsTest, ACollidersPoseSetByHandAmongTheStepsOwnMovesIsSeen) {
    struct Case {
        const char* name;
        bool body;      // the collider is a child of a body
        float bodyY;    // where the body starts (it rests on the ground at 0.5)
        bool scale;     // scaled by hand rather than moved
    };
    const Case cases[] = {
        {"scenery moved", false, 0, false},
        {"scenery scaled", false, 0, true},
        {"a sleeping body's child moved", true, 0.5f, false},
        {"a falling body's child moved", true, 40.0f, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        World::Reset();
        Ground();
        // Written back from Bullet every step while it falls.
        Box("Runner", {-30, 60, 0});
        Rigidbody* rb = nullptr;
        GameObject* part = GameObject::Create("Part");
        part->AddComponent<BoxCollider>();
        if (c.body) {
            GameObject* cart = Box("Cart", {0, c.bodyY, 0});
            rb = cart->GetComponent<Rigidbody>();
            part->transform()->SetParent(cart->transform(), false);
            // Two metres above the cart's centre, so the part is clear of the cart's own box and
            // the ray from above meets the part first.
            part->transform()->SetLocalPosition({0, 2, 0});
        } else {
            part->transform()->SetPosition({0, 2, 0});
        }
        // The falling cart gets 0.1 s, enough to be under way and still high up. The other cases
        // get 3 s to come to rest, in which the runner drops about 44 m from 60, so it is still
        // falling when the part is changed by hand.
        Steps(c.bodyY > 1 ? 5 : 150);
        if (c.body && c.bodyY < 1) {
            // The cart may or may not have fallen asleep on its own. Sending it to sleep here
            // makes the case certain, and the three steps after check that it stays asleep before
            // its child is moved.
            if (!rb->IsSleeping()) rb->Sleep();
            Steps(3);
            ASSERT_TRUE(rb->IsSleeping());
        }
        // Scaling the unit box by 7 gives it a half length of 3.5 along z, so a ray at z = 3 hits
        // only if the new scale has been taken up.
        if (c.scale) part->transform()->SetLocalScale({1, 1, 7});
        else part->transform()->SetLocalPosition(part->transform()->localPosition() + Vector3(0, 0, 3));
        Steps(1);
        // Straight down onto where the collider now is, 3 m along z from its
        // old place (the scaled one reaches 3.5 m each way).
        const Vector3 top = part->transform()->position() + Vector3(0, 0, c.scale ? 3.0f : 0.0f);
        RaycastHit hit;
        ASSERT_TRUE(Physics::Raycast(top + Vector3(0, 10, 0), {0, -1, 0}, hit));
        EXPECT_EQ(hit.collider, part->GetComponent<BoxCollider>());
        // The ray starts 10 m above the centre and the top face is 0.5 above it, which leaves 9.5.
        // A collider left at its old pose would be missed altogether, as the ray passes 3 m to the
        // side.
        EXPECT_NEAR(hit.distance, 9.5f, 0.05f);
    }
}

// What a collider is can change while the world runs: the steps after treat it
// as what it now is.
TEST_F(PhysicsTest, AColliderMadeATriggerOrGivenABodyIsTreatedAsWhatItNowIs) {
    // A kinematic crate at the origin, inside or below what changes.
    auto crate = [] { Box("Crate", {0, 0, 0})->GetComponent<Rigidbody>()->SetIsKinematic(true); };
    {
        SCOPED_TRACE("a solid box made a trigger");
        World::Reset();
        crate();
        GameObject* gate = GameObject::Create("Gate");
        // The box surrounds the crate from the start, so the overlap is there before and after the
        // change. What the log hears depends on the collider being solid or a trigger, and not on
        // anything moving.
        gate->AddComponent<BoxCollider>()->SetSize({3, 3, 3});
        auto* log = gate->AddComponent<TriggerLog>();
        Steps(2);
        EXPECT_TRUE(log->events.empty());
        gate->GetComponent<BoxCollider>()->SetIsTrigger(true);
        Steps(1);
        EXPECT_EQ(log->events, (std::vector<std::string>{"enter Crate"}));
    }
    {
        SCOPED_TRACE("a trigger given a body");
        World::Reset();
        crate();
        TriggerLog* log = Volume("Gate", {0, 5, 0}, {1, 1, 1});
        Steps(2);
        EXPECT_TRUE(log->events.empty());
        log->gameObject()->AddComponent<Rigidbody>();  // falls through everything
        // The gap from the gate's underside at 4.5 to the crate's top at 0.5 is 4 m, about 0.9 s
        // or 45 steps of falling. The loop ends at the first event, before the gate can fall out
        // again and log an exit; 100 is just the upper bound.
        for (int i = 0; i < 100 && log->events.empty(); ++i) Steps(1);
        EXPECT_EQ(log->events, (std::vector<std::string>{"enter Crate"}));
    }
    {
        SCOPED_TRACE("scenery given a body");
        World::Reset();
        Ground();
        GameObject* part = GameObject::Create("Part");
        part->transform()->SetPosition({0, 5, 0});
        part->AddComponent<BoxCollider>();
        Steps(2);
        part->AddComponent<Rigidbody>();
        // In 0.8 s the part drops about 3.1 m, from 5 to about 1.9, so it is still in the air. The
        // ray below is aimed from where it is now and must find the collider there and not at its
        // place as scenery.
        Steps(40);
        const Vector3 at = part->transform()->position();
        EXPECT_LT(at.y, 4.0f);
        RaycastHit hit;
        ASSERT_TRUE(Physics::Raycast(at + Vector3(0, 10, 0), {0, -1, 0}, hit));
        EXPECT_EQ(hit.collider, part->GetComponent<BoxCollider>());
        EXPECT_NEAR(hit.distance, 9.5f, 0.05f);
    }
}

// Angles of the joined body relative to its anchor body, in the joint's frame:
// twist about the axis, swing 1 about the swing axis, swing 2 about the third axis.
struct JointAngles {
    float twist, swing1, swing2;
};
// Takes the relative rotation apart into the swing that carries the twist axis and the twist left
// over. `axis` and `swing` must be unit vectors at right angles, given in the anchor body's frame.
JointAngles Measure(const Quaternion& anchorRot, const Quaternion& bodyRot, const Vector3& axis, const Vector3& swing) {
    const Quaternion rel = math::Inverse(anchorRot) * bodyRot;
    const Vector3 third = glm::normalize(glm::cross(axis, swing));
    const Vector3 a = rel * axis;  // where the joined body's axis points now
    JointAngles out{};
    // Positive for a positive turn about the swing axis. With axis x and swing y, 15 degrees takes
    // the axis to (0.966, 0, -0.259); the third axis is z, so this is atan2(0.259, 0.966), 15
    // degrees again. As atan2 covers the full circle, limits beyond 90 degrees such as 112.2 can
    // be measured.
    out.swing1 = std::atan2(glm::dot(a, -third), glm::dot(a, axis)) * math::Rad2Deg;
    // How far the axis has risen towards the swing axis. Rounding can push the dot product
    // slightly past 1, where asin has no value, hence the clamp.
    out.swing2 = std::asin(std::clamp(glm::dot(a, swing), -1.0f, 1.0f)) * math::Rad2Deg;
    // Twist: the rotation left once the swing that carries the axis is taken out.
    const Quaternion swingRot = math::FromToRotation(axis, a);
    const Quaternion twist = math::Inverse(swingRot) * rel;
    // A pure twist by t takes the swing axis to cos t of itself plus sin t of the third axis, and
    // the atan2 below reads t back from those two parts.
    const Vector3 s = twist * swing;
    out.twist = std::atan2(glm::dot(s, third), glm::dot(s, swing)) * math::Rad2Deg;
    return out;
}

TEST_F(PhysicsTest, CharacterJointHoldsItsLimitsUnderLoad) {
    // Torque directions that drive each limit; the load would turn the body far past them.
    struct Case {
        Vector3 torque;
        const char* name;
        // Also the index into `most` below, so the numbers here and the order in which the angles
        // are stored there must stay the same.
        int angle;    // 0 twist, 1 swing 1, 2 swing 2
        float limit;  // the limit the load ends on
    };
    const Case cases[] = {
        {{1, 0, 0}, "twist up", 0, 38.3f},         {{-1, 0, 0}, "twist down", 0, 7.8f},
        {{0, 1, 0}, "swing 1 left", 1, 112.2f},    {{0, -1, 0}, "swing 1 right", 1, 112.2f},
        {{0, 0, 1}, "swing 2 one way", 2, 3.0f},   {{0, 0, -1}, "swing 2 other way", 2, 3.0f},
    };
    const Vector3 axis{1, 0, 0}, swing{0, 1, 0};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        World::Reset();
        const ArmRig rig = MakeArm(math::identity(), -7.8f, 38.3f, 112.2f, 3.0f);
        GameObject* anchor = rig.anchor;
        GameObject* arm = rig.arm;
        Rigidbody* rb = rig.rb;
        // Keeps the largest size of each angle without its sign. The downward twist ends at -7.8
        // and is recorded as 7.8, which is why the table gives that limit as a positive number.
        float most[3] = {0, 0, 0};
        for (int i = 0; i < 200; ++i) {
            // Turning the torque by the arm's rotation keeps it about the arm's own axis as the
            // arm moves. It is added afresh each time round, because a force acts in one step
            // only.
            rb->AddTorque(arm->transform()->rotation() * c.torque * 20000.0f);
            Steps(1);
            const JointAngles a = Measure(anchor->transform()->rotation(), arm->transform()->rotation(), axis, swing);
            // All the limits are checked after each step, not just the one under load, so a torque
            // about one axis must not force the arm past a limit on another.
            EXPECT_GE(a.twist, -7.8f - 2.0f);
            EXPECT_LE(a.twist, 38.3f + 2.0f);
            EXPECT_LE(std::abs(a.swing1), 112.2f + 2.0f);
            EXPECT_LE(std::abs(a.swing2), 3.0f + 1.0f);
            most[0] = std::max(most[0], std::abs(a.twist));
            most[1] = std::max(most[1], std::abs(a.swing1));
            most[2] = std::max(most[2], std::abs(a.swing2));
        }
        // The load drove the body onto its limit and no further.
        EXPECT_NEAR(most[c.angle], c.limit, 1.0f);
        // The anchors stay together.
        const Vector3 pa = arm->transform()->TransformPoint({0, 0, 1.8f});
        // Both points are the pivot, once seen from the arm and once from the anchor. Their
        // distance shows whether the load has pulled the joint apart while its angles still looked
        // right.
        const Vector3 pb = anchor->transform()->TransformPoint({0, 0, -0.2f});
        EXPECT_LT(math::Distance(pa, pb), 0.05f);
    }
}

// A joint made at an angle: by default its range is centred on that angle; with a
// zero rotation it is centred on the given alignment, whatever the angle it was made at.
TEST_F(PhysicsTest, JointMadeAtAnAngleCentresItsRangeOnItsZeroRotation) {
    struct Case {
        const char* name;
        bool straightZero;  // zero rotation: the arm straight behind the anchor
        float push;         // torque about the swing axis
        // Measured against the anchor, not against the angle the joint was made at. Made at 15
        // with 20 either way, the range runs from -5 to 35; centred straight, it runs from -20 to
        // 20.
        float reached;      // the swing the load ends on
    };
    // Made at +15 degrees with a 20-degree swing range.
    const Case cases[] = {
        {"centred on the angle it was made at, pushed right", false, -1, 15 - 20},
        {"centred on the angle it was made at, pushed left", false, 1, 15 + 20},
        {"centred straight, pushed right", true, -1, -20},
        {"centred straight, pushed left", true, 1, 20},
    };
    const Vector3 axis{1, 0, 0}, swing{0, 1, 0};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        World::Reset();
        const ArmRig rig = MakeArm(math::AngleAxis(15.0f, swing), -5, 5, 20, 3);
        GameObject* anchor = rig.anchor;
        GameObject* arm = rig.arm;
        Rigidbody* rb = rig.rb;
        // Set after the joint is made and before the first step. The arm still starts at 15
        // degrees; what changes is the middle of the range it may swing through.
        if (c.straightZero) rig.joint->SetZeroRotation(math::identity());
        // Starts from the swing the arm is made at, so that the largest or smallest value found
        // includes the starting pose.
        float extreme = 15;
        for (int i = 0; i < 150; ++i) {
            // The anchor stands unturned, so its swing axis is the world's y axis and the torque
            // needs no turning here.
            rb->AddTorque(swing * (c.push * 20000.0f));
            Steps(1);
            const float s1 = Measure(anchor->transform()->rotation(), arm->transform()->rotation(), axis, swing).swing1;
            // Follows the push: the largest swing when pushed left, the smallest when pushed
            // right. A rebound off the limit doesn't lower the figure.
            extreme = c.push > 0 ? std::max(extreme, s1) : std::min(extreme, s1);
        }
        EXPECT_NEAR(extreme, c.reached, 1.5f);
    }
}

TEST_F(PhysicsTest, DestroyingAJointFreesTheBodies) {
    GameObject* anchor = Box("Anchor", {0, 5, 0});
    anchor->GetComponent<Rigidbody>()->SetIsKinematic(true);
    GameObject* weight = Box("Weight", {0, 3, 0});
    auto* j = weight->AddComponent<CharacterJoint>();
    j->SetConnectedBody(anchor->GetComponent<Rigidbody>());
    // There is no ground in this test. A free box would fall about 4.9 m in this second, so
    // staying at 3 can come from the joint alone.
    Steps(50);
    EXPECT_NEAR(weight->transform()->position().y, 3.0f, 0.1f) << "held by the joint";
    // Deferred, so the joint still holds during the next frame and is gone at its end. The 49
    // steps left take the weight about 4.7 m down, from 3 to below 0.
    engine::Destroy(j);
    Steps(50);
    EXPECT_LT(weight->transform()->position().y, 0.0f) << "falls once the joint is gone";
}

TEST_F(PhysicsTest, JointWithoutConnectedBodyHoldsToTheWorldAndLosingItsBodyFreesIt) {
    GameObject* lamp = Box("Lamp", {0, 3, 0});
    // No connected body is set, which ties the joint to the world. The anchor is the middle of the
    // lamp's top face.
    lamp->AddComponent<CharacterJoint>()->SetAnchor({0, 0.5f, 0});
    GameObject* anchor = Box("Anchor", {5, 5, 0});
    anchor->GetComponent<Rigidbody>()->SetIsKinematic(true);
    GameObject* weight = Box("Weight", {5, 3, 0});
    weight->AddComponent<CharacterJoint>()->SetConnectedBody(anchor->GetComponent<Rigidbody>());
    Steps(50);
    EXPECT_NEAR(lamp->transform()->position().y, 3.0f, 0.1f) << "hangs from the world";
    EXPECT_NEAR(weight->transform()->position().y, 3.0f, 0.1f);
    // Destroys the anchor's object and its body with it, while the joint component stays on the
    // weight. The joint must let go because its other side is gone.
    engine::Destroy(anchor);
    Steps(50);
    EXPECT_LT(weight->transform()->position().y, 0.0f) << "the connected body is gone: nothing holds it";
}

TEST_F(PhysicsTest, KinematicBodyFollowsItsPoseAndNotGravity) {
    GameObject* lift = Box("Lift", {0, 5, 0});
    auto* rb = lift->GetComponent<Rigidbody>();
    rb->SetIsKinematic(true);
    Steps(50);
    EXPECT_FLOAT_EQ(lift->transform()->position().y, 5.0f);
    // MovePosition is carried out by the step, unlike the move of the transform further down.
    // After that one step the lift is at the new height.
    rb->MovePosition({0, 7, 0});
    Steps(1);
    EXPECT_NEAR(lift->transform()->position().y, 7.0f, 1e-4f);
    lift->transform()->SetPosition({3, 2, 0});
    Steps(10);
    // Moving the transform by hand must reach the body too, so the position is asked of the
    // Rigidbody.
    EXPECT_NEAR(rb->position().x, 3.0f, 1e-4f);
    EXPECT_NEAR(rb->position().y, 2.0f, 1e-4f);
    // A dynamic box dropped on it rests on it.
    GameObject* box = Box("Box", {3, 4, 0});
    Steps(100);
    // The lift's top is at 2 + 0.5, and half the box on top of that makes 3. The next check shows
    // that the load doesn't press a kinematic body down.
    EXPECT_NEAR(box->transform()->position().y, 3.0f, 0.05f);
    EXPECT_NEAR(lift->transform()->position().y, 2.0f, 1e-4f);
}

TEST_F(PhysicsTest, DynamicBodyMovedByHandIsTeleported) {
    Ground();
    GameObject* box = Box("Box", {0, 0.5f, 0});
    Steps(20);
    // Far from the old place, yet still over the ground, which reaches 100 m each way. After a
    // single step the body must be there, neither pulled back to its old pose nor on its way.
    box->transform()->SetPosition({20, 0.5f, 0});
    Steps(1);
    EXPECT_NEAR(box->transform()->position().x, 20.0f, 0.01f);
    EXPECT_NEAR(box->GetComponent<Rigidbody>()->position().x, box->transform()->position().x, 1e-4f);
}

TEST_F(PhysicsTest, ResetFreesALiveWorld) {
    Ground();
    GameObject* a = Box("A", {0, 3, 0});
    // A joint between two bodies and a trigger volume around one of them give the reset something
    // of each kind to take down while it is in use.
    Box("B", {0, 1, 0})->AddComponent<CharacterJoint>()->SetConnectedBody(a->GetComponent<Rigidbody>());
    Volume("Gate", {0, 1, 0}, {3, 3, 3});
    Steps(10);
    World::Reset();
    // Steps the emptied world before anything new is added, so whatever was left of the old
    // bodies, joint or pairs would be met here. `a` is not used after the reset.
    Steps(10);
    GameObject* c = Box("C", {0, 5, 0});
    Steps(10);
    EXPECT_LT(c->transform()->position().y, 5.0f);
}

TEST_F(PhysicsTest, CollidersOnChildrenMakeUpTheBodysShape) {
    Ground();
    GameObject* cart = GameObject::Create("Cart");
    cart->transform()->SetPosition({0, 3, 0});
    // The body has no collider of its own and is made before its children, so the skids have to
    // join a body that already exists.
    auto* rb = cart->AddComponent<Rigidbody>();
    rb->SetMass(20);
    GameObject* left = GameObject::Create("LeftSkid", cart->transform());
    left->transform()->SetLocalPosition({-1, 0, 0});
    left->AddComponent<BoxCollider>()->SetSize({0.5f, 0.5f, 2});
    GameObject* right = GameObject::Create("RightSkid", cart->transform());
    right->transform()->SetLocalPosition({1, 0, 0});
    right->AddComponent<BoxCollider>()->SetSize({0.5f, 0.5f, 2});
    Steps(150);
    EXPECT_NEAR(cart->transform()->position().y, 0.25f, 0.05f) << "rests on both skids";
    EXPECT_GT(cart->transform()->up().y, 0.99f);
    EXPECT_NEAR(left->transform()->position().x, -1.0f, 0.01f) << "children move with the body";
    RaycastHit hit;
    // Aimed at the right skid alone, which spans x from 0.75 to 1.25. The hit names the child as
    // its object and the parent's body as its rigidbody.
    ASSERT_TRUE(Physics::Raycast({1, 5, 0}, {0, -1, 0}, hit));
    EXPECT_EQ(hit.gameObject(), right);
    EXPECT_EQ(hit.rigidbody, rb);
    EXPECT_EQ(right->GetComponent<BoxCollider>()->attachedRigidbody(), rb);
    // The ray runs down the gap between the skids and ends at y = 0.1, short of the ground, so a
    // hit could only come from a shape filling the space between them.
    EXPECT_FALSE(Physics::Raycast({0, 5, 0}, {0, -1, 0}, hit, 4.9f)) << "nothing between the skids";
}

TEST_F(PhysicsTest, TriggerOnAMovingBodyMeetsATriggerVolume) {
    TriggerLog* gate = Volume("Gate", {0, 0, 0}, {2, 2, 2});
    GameObject* body = Mover("Trailer", {-4, 0, 0}, {6, 0, 0});
    GameObject* sensor = GameObject::Create("Sensor", body->transform());
    auto* c = sensor->AddComponent<BoxCollider>();
    // Sits at the body's centre and is smaller than its solid box, so it enters the gate later and
    // leaves it earlier. At 6 m/s the 100 steps cover 12 m, from x = -4 to about 8, so both have
    // come out again by the end.
    c->SetIsTrigger(true);
    c->SetSize({0.5f, 0.5f, 0.5f});
    auto* bodyLog = body->AddComponent<TriggerLog>();
    Steps(100);
    // The gate sees the body's solid box and its sensor; the body's own object hears of both pairs.
    EXPECT_EQ(std::count(gate->events.begin(), gate->events.end(), "enter Sensor"), 1);
    EXPECT_EQ(std::count(gate->events.begin(), gate->events.end(), "exit Sensor"), 1);
    EXPECT_EQ(std::count(gate->events.begin(), gate->events.end(), "enter Trailer"), 1);
    EXPECT_EQ(std::count(bodyLog->events.begin(), bodyLog->events.end(), "enter Gate"), 2);
    EXPECT_EQ(std::count(bodyLog->events.begin(), bodyLog->events.end(), "exit Gate"), 2);
}

TEST_F(PhysicsTest, IgnoredLayersPassThroughEachOther) {
    // Acts on the pair of layers and not on an object. The last line turns the pair's collisions
    // on again for later tests, and because the checks between are EXPECTs, it's reached even when
    // one of them fails.
    Physics::IgnoreLayerCollision(9, 10);
    GameObject* floor = Ground();
    floor->SetLayer(9);
    GameObject* ghost = Box("Ghost", {0, 2, 0});
    ghost->SetLayer(10);
    GameObject* solid = Box("Solid", {5, 2, 0});
    Steps(100);
    // In 2 s a free fall covers almost 20 m, so a ghost that the floor doesn't stop is far below
    // -5. The box on the default layer shows that the same floor still carries others.
    EXPECT_LT(ghost->transform()->position().y, -5.0f);
    EXPECT_NEAR(solid->transform()->position().y, 0.5f, 0.05f);
    Physics::IgnoreLayerCollision(9, 10, false);
}

TEST_F(PhysicsTest, TriggerStaysOncePerFixedStepWhenAFrameHoldsSeveral) {
    TriggerLog* gate = Volume("Gate", {0, 0, 0}, {4, 4, 4});
    Mover("Crate", {0, 0, 0}, {0, 0, 0});
    Steps(2);
    ASSERT_EQ(gate->events, (std::vector<std::string>{"enter Crate"}));
    const int stays = gate->stays;
    // Stays follow the fixed steps and not the frames: this one frame has to add three.
    Step(1, 3 * Time::fixedDeltaTime);  // one frame, three fixed steps
    EXPECT_EQ(gate->stays, stays + 3);
}

TEST_F(PhysicsTest, TriggerVolumeItselfTurnedOffSendsExit) {
    struct Case {
        const char* name;
        void (*leave)(TriggerLog*);
    };
    const Case cases[] = {
        {"volume collider disabled", [](TriggerLog* g) { g->GetComponent<BoxCollider>()->SetEnabled(false); }},
        {"volume deactivated", [](TriggerLog* g) { g->gameObject()->SetActive(false); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        World::Reset();
        TriggerLog* gate = Volume("Gate", {0, 0, 0}, {4, 4, 4});
        GameObject* body = Mover("Crate", {0, 0, 0}, {0, 0, 0});
        auto* bodyLog = body->AddComponent<TriggerLog>();
        Steps(2);
        // Read from the crate's log, since the volume is the side being switched off and the crate
        // must still be told.
        ASSERT_EQ(bodyLog->events, (std::vector<std::string>{"enter Gate"}));
        c.leave(gate);
        Steps(2);
        EXPECT_EQ(bodyLog->events, (std::vector<std::string>{"enter Gate", "exit Gate"}));
        // Taken after the exit, so the further steps show that the crate hears nothing more while
        // it still floats where the volume was.
        const int stays = bodyLog->stays;
        Steps(2);
        EXPECT_EQ(bodyLog->stays, stays) << "no stay once the volume is off";
    }
}

TEST_F(PhysicsTest, BodySettingsActOnTheMotion) {
    struct Case {
        const char* name;
        // Called on a body at a height of 5 before the second of simulation, and `check` after it.
        // Both are plain function pointers, so a case can use nothing from the test around it but
        // what it is handed.
        void (*setup)(Rigidbody*);
        void (*check)(GameObject*, Rigidbody*);
    };
    const Case cases[] = {
        {"drag slows a moving body",
         [](Rigidbody* rb) {
             rb->SetUseGravity(false);
             rb->SetDrag(2);
             rb->SetVelocity({10, 0, 0});
         },
         [](GameObject*, Rigidbody* rb) {
             // A decay at a rate of 2 per second would leave about 10 * e^-2 = 1.4 after one
             // second. The wide bounds ask for a clear slowdown that doesn't reverse the motion.
             EXPECT_LT(rb->velocity().x, 3.0f);
             EXPECT_GT(rb->velocity().x, 0.0f);
         }},
        {"without drag it keeps its speed",
         [](Rigidbody* rb) {
             rb->SetUseGravity(false);
             rb->SetVelocity({10, 0, 0});
         },
         [](GameObject* go, Rigidbody* rb) {
             EXPECT_NEAR(rb->velocity().x, 10.0f, 1e-3f);
             EXPECT_NEAR(go->transform()->position().x, 10.0f, 0.05f);
         }},
        {"angular drag slows a spin",
         [](Rigidbody* rb) {
             rb->SetUseGravity(false);
             rb->SetAngularDrag(3);
             rb->SetAngularVelocity({0, 5, 0});
         },
         [](GameObject*, Rigidbody* rb) { EXPECT_LT(rb->angularVelocity().y, 1.0f); }},
        {"a spin turns the body",
         [](Rigidbody* rb) {
             rb->SetUseGravity(false);
             // With no angular drag the spin lasts the whole second: 1 radian per second for 1 s
             // is 57.3 degrees, the angle checked below.
             rb->SetAngularDrag(0);
             rb->SetAngularVelocity({0, 1, 0});
         },
         [](GameObject* go, Rigidbody*) { EXPECT_NEAR(go->transform()->eulerAngles().y, 57.3f, 1.0f); }},
        {"max angular velocity caps a spin",
         [](Rigidbody* rb) {
             rb->SetUseGravity(false);
             rb->SetAngularDrag(0);
             // The cap is in place before a spin far above it is asked for, and the speed read a
             // second later must be the cap.
             rb->SetMaxAngularVelocity(3);
             rb->SetAngularVelocity({0, 20, 0});
         },
         [](GameObject*, Rigidbody* rb) { EXPECT_NEAR(glm::length(rb->angularVelocity()), 3.0f, 0.05f); }},
        {"frozen height does not fall",
         [](Rigidbody* rb) { rb->SetConstraints(RigidbodyConstraints::FreezePositionY); },
         [](GameObject* go, Rigidbody*) { EXPECT_NEAR(go->transform()->position().y, 5.0f, 1e-3f); }},
        {"frozen rotation does not turn under a torque",
         [](Rigidbody* rb) {
             rb->SetUseGravity(false);
             rb->SetConstraints(RigidbodyConstraints::FreezeRotation);
             rb->AddTorque({0, 500, 0}, ForceMode::Impulse);
         },
         [](GameObject* go, Rigidbody* rb) {
             EXPECT_LT(glm::length(rb->angularVelocity()), 1e-3f);
             EXPECT_GT(glm::dot(go->transform()->forward(), Vector3{0, 0, 1}), 0.9999f);
         }},
        {"without collisions it falls through the ground and rays miss it",
         [](Rigidbody* rb) { rb->SetDetectCollisions(false); },
         [](GameObject* go, Rigidbody* rb) {
             EXPECT_LT(go->transform()->position().y, 0.0f) << "a colliding box rests at 0.5";
             // Brings the body back into the path of the ray, which runs through (0, 5, 0). Left
             // where it has fallen to, it would be missed for being elsewhere and the check would
             // say nothing.
             rb->SetPosition({0, 5, 0});
             EXPECT_FALSE(Physics::Raycast({0, 5, -5}, {0, 0, 1}, 10.0f));
         }},
        {"a sleeping body waits until woken",
         [](Rigidbody* rb) {
             // Setup runs before the first step, so this frame puts the body into the simulation
             // first, where it can then be sent to sleep.
             World::Get().Frame(kStep);  // in the simulation (it falls a few millimetres)
             rb->Sleep();
         },
         [](GameObject* go, Rigidbody* rb) {
             EXPECT_TRUE(rb->IsSleeping());
             // Awake, it would have dropped about 4.9 m in the second that has passed; the small
             // allowance covers the frame run in setup.
             EXPECT_NEAR(go->transform()->position().y, 5.0f, 0.01f);
             rb->WakeUp();
             EXPECT_FALSE(rb->IsSleeping());
             World::Get().Frame(0.2f);
             EXPECT_LT(go->transform()->position().y, 5.0f);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        World::Reset();
        Ground();
        GameObject* go = Box("Body", {0, 5, 0});
        auto* rb = go->GetComponent<Rigidbody>();
        c.setup(rb);
        Steps(50);  // one second
        c.check(go, rb);
    }
}

TEST_F(PhysicsTest, AForceActsInTheNextStepOnlyAndOnItsOwnBody) {
    // Two boxes of 2 kg floating free; a case gives the first forces and
    // torques (or the body's state changes around them) before one step, and
    // reads both bodies' speeds after it and after another.
    struct Case {
        const char* name;
        void (*act)(Rigidbody* rb);
        // Force over mass times the step: 100 / 2 * 0.02 = 1 m/s. For the torque, a unit cube of 2
        // kg has an inertia of 2 / 6, so 3 / (2 / 6) * 0.02 = 0.18 radians per second.
        Vector3 speed;  // of the first box after the step (the other stays still)
        Vector3 spin;
    };
    constexpr float dt = kStep;
    const Case cases[] = {
        {"a force", [](Rigidbody* rb) { rb->AddForce({100, 0, 0}); }, {100 / 2.0f * dt, 0, 0}, {0, 0, 0}},
        {"two forces add up", [](Rigidbody* rb) {
             rb->AddForce({100, 0, 0});
             rb->AddForce({0, 0, 50});
         }, {100 / 2.0f * dt, 0, 50 / 2.0f * dt}, {0, 0, 0}},
        {"an acceleration", [](Rigidbody* rb) { rb->AddForce({0, 10, 0}, ForceMode::Acceleration); },
         {0, 10 * dt, 0}, {0, 0, 0}},
        {"a force added while out of the simulation, acting once back in", [](Rigidbody* rb) {
             // The force arrives while the body is out of the simulation. It has to be kept and
             // then act in full, once, in the first step after the return.
             rb->gameObject()->SetActive(false);
             rb->AddForce({100, 0, 0});
             rb->gameObject()->SetActive(true);
         }, {100 / 2.0f * dt, 0, 0}, {0, 0, 0}},
        {"a force on a kinematic body, gone when it is dynamic again", [](Rigidbody* rb) {
             rb->SetIsKinematic(true);
             rb->AddForce({100, 0, 0});
             // This step runs while the body is kinematic and uses the force up without moving it,
             // so nothing is left to act when the body is dynamic again.
             World::Get().Frame(kStep);
             rb->SetIsKinematic(false);
         }, {0, 0, 0}, {0, 0, 0}},
        {"a torque", [](Rigidbody* rb) { rb->AddTorque({0, 3, 0}); }, {0, 0, 0}, {0, 3 / (2 / 6.0f) * dt, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        World::Reset();
        Rigidbody* bodies[2];
        for (int i = 0; i < 2; ++i) {
            bodies[i] = Box(i ? "Other" : "Pushed", {4.0f * static_cast<float>(i), 5, 0}, 2)->GetComponent<Rigidbody>();
            // Gravity and both kinds of drag are off, so a speed changes through the case's own
            // push alone and then holds, which lets it be compared closely after both steps.
            bodies[i]->SetUseGravity(false);
            bodies[i]->SetDrag(0);
            bodies[i]->SetAngularDrag(0);
        }
        // One step with no push, so that both bodies are in the simulation and at rest before the
        // case acts.
        Steps(1);
        c.act(bodies[0]);
        for (int step = 0; step < 2; ++step) {
            Steps(1);
            SCOPED_TRACE(step == 0 ? "the step after" : "one more step: the same speed, nothing added");
            for (int k = 0; k < 3; ++k) {
                EXPECT_NEAR(bodies[0]->velocity()[k], c.speed[k], 1e-4f);
                EXPECT_NEAR(bodies[0]->angularVelocity()[k], c.spin[k], 1e-3f);
                // Compared exactly with zero, because nothing at all should reach the other box,
                // which floats 4 m away.
                EXPECT_EQ(bodies[1]->velocity()[k], 0.0f);
            }
        }
    }
}

TEST_F(PhysicsTest, PoseSettersCentreOfMassAndBounds) {
    GameObject* go = GameObject::Create("Body");
    go->transform()->SetPosition({1, 2, 3});
    auto* box = go->AddComponent<BoxCollider>();
    box->SetSize({2, 2, 2});
    box->SetCenter({0, 1, 0});
    auto* rb = go->AddComponent<Rigidbody>();
    rb->SetUseGravity(false);
    Steps(1);
    // Without a centre given by hand it comes from the box, whose centre is 1 above the origin:
    // (1, 2, 3) + (0, 1, 0). Setting one replaces it, in the body's own frame, and gives (1, 2 -
    // 1, 3) next.
    EXPECT_NEAR(math::Distance(rb->worldCenterOfMass(), Vector3{1, 3, 3}), 0.0f, 1e-3f) << "from the collider";
    rb->SetCenterOfMass({0, -1, 0});
    EXPECT_NEAR(math::Distance(rb->worldCenterOfMass(), Vector3{1, 1, 3}), 0.0f, 1e-3f);
    rb->SetPosition({5, 5, 5});
    rb->SetRotation(math::Euler(0, 90, 0));
    EXPECT_NEAR(math::Distance(go->transform()->position(), Vector3{5, 5, 5}), 0.0f, 1e-4f) << "at once";
    EXPECT_NEAR(go->transform()->eulerAngles().y, 90.0f, 0.01f);
    // The centre lies on the axis the body is turned about, so the quarter turn leaves it straight
    // below the new position: 5 - 1 = 4.
    EXPECT_NEAR(math::Distance(rb->worldCenterOfMass(), Vector3{5, 4, 5}), 0.0f, 1e-3f);
    Steps(5);
    EXPECT_NEAR(math::Distance(go->transform()->position(), Vector3{5, 5, 5}), 0.0f, 1e-3f) << "and stays";
    const Bounds b = box->bounds();
    EXPECT_NEAR(math::Distance(b.center, Vector3{5, 6, 5}), 0.0f, 1e-3f);
    EXPECT_NEAR(math::Distance(b.extents, Vector3{1, 1, 1}), 0.0f, 1e-3f);
    // Turned 45 degrees about y the box's bounds widen.
    rb->SetRotation(math::Euler(0, 45, 0));
    // A square of half width 1 turned by 45 degrees reaches cos 45 + sin 45 = 1.414 along x. The
    // height is untouched by a turn about y.
    EXPECT_NEAR(box->bounds().extents.x, std::sqrt(2.0f), 1e-3f);
    EXPECT_NEAR(box->bounds().extents.y, 1.0f, 1e-3f);
}

TEST_F(PhysicsTest, AChildCollidersBoundsFollowItsBodyRightAfterEachWayItMoves) {
    // A body with a collider on a child object of its own; each change moves
    // the body (or leaves it still), one after the other in one world, and
    // the child's bounds are asked at once and again after a step: they are
    // where the body holds the child (where the child's object is, but for a
    // move towards a pose, which the body makes before its object follows).
    Ground();
    GameObject* root = Box("Cart", {0, 1, 0}, 50, {2, 0.5f, 3});
    auto* rb = root->GetComponent<Rigidbody>();
    GameObject* part = GameObject::Create("Part", root->transform());
    part->transform()->SetLocalPosition({0, 0.5f, 1});
    auto* box = part->AddComponent<BoxCollider>();
    box->SetSize({1, 0.5f, 0.5f});
    struct Change {
        const char* name;
        std::function<void()> change;
    };
    // The order matters, since each change starts from where the one before left the body: the
    // sleeping body is the one moved by hand, and the collider added later is still there when it
    // is woken.
    const Change changes[] = {
        {"resting as it fell", [] {}},
        {"its object moved by hand", [&] { root->transform()->SetPosition({5, 1, 0}); }},
        {"its body put elsewhere", [&] { rb->SetPosition({-3, 1, 2}); }},
        {"its body turned", [&] { rb->SetRotation(math::Euler(0, 90, 0)); }},
        {"moved towards a pose", [&] { rb->MovePosition({-3, 1.5f, 6}); }},
        {"pushed and rolling", [&] {
             rb->SetVelocity({0, 0, 4});
             Steps(5);
         }},
        {"put to sleep as it moves", [&] { rb->Sleep(); }},
        {"asleep and moved by hand", [&] { root->transform()->SetPosition({8, 1, 8}); }},
        {"given another collider", [&] {
             GameObject* more = GameObject::Create("More", root->transform());
             more->transform()->SetLocalPosition({0, 0, -1});
             more->AddComponent<BoxCollider>()->SetSize({1, 0.5f, 0.5f});
         }},
        {"woken where it sleeps", [&] { rb->WakeUp(); }},
        {"left to fall asleep", [&] { Steps(400); }},
    };
    // Where the child's box should be according to the body's own pose. The offset repeats the
    // child's local position set above, and the two must be changed together.
    auto held = [&] { return rb->position() + rb->rotation() * Vector3(0, 0.5f, 1); };
    Steps(200);
    for (const Change& c : changes) {
        SCOPED_TRACE(c.name);
        c.change();
        const Vector3 now = box->bounds().center;  // the question brings the body up to date first
        EXPECT_NEAR(math::Distance(now, held()), 0.0f, 1e-3f) << "at once";
        Steps(1);
        const Vector3 later = box->bounds().center;
        EXPECT_NEAR(math::Distance(later, held()), 0.0f, 1e-3f) << "a step on";
        // After a step the child's transform has caught up with the body in all the cases, the
        // move towards a pose included, so now the bounds must agree with it too.
        EXPECT_NEAR(math::Distance(later, part->transform()->position()), 0.0f, 1e-3f);
    }
    EXPECT_TRUE(rb->IsSleeping()) << "the walk ends with the body asleep";
}

TEST_F(PhysicsTest, SyncTransformsMovesBodiesToPosesSetByHand) {
    GameObject* go = Box("Crate", {0, 0, 0});
    auto* rb = go->GetComponent<Rigidbody>();
    rb->SetIsKinematic(true);
    Steps(1);
    go->transform()->SetPosition({0, 0, 9});
    // Stands in for a step: the body takes over the pose set by hand with no time passing.
    Physics::SyncTransforms();
    EXPECT_NEAR(rb->position().z, 9.0f, 1e-4f);
}

TEST_F(PhysicsTest, EverythingLeavesTheSimulationWhenItGoes) {
    struct Case {
        const char* name;
        void (*teardown)(std::vector<GameObject*>&);
    };
    // The pieces: ground, a compound body joined to another, a trigger volume holding a body.
    const Case cases[] = {
        {"destroyed in creation order",
         [](std::vector<GameObject*>& all) {
             for (GameObject* go : all) engine::DestroyImmediate(go);
         }},
        {"destroyed in reverse order",
         [](std::vector<GameObject*>& all) {
             for (auto it = all.rbegin(); it != all.rend(); ++it) engine::DestroyImmediate(*it);
         }},
        {"components first, then the objects",
         [](std::vector<GameObject*>& all) {
             for (GameObject* go : all) {
                 // The joint goes before the bodies, and the load's joint hangs on the cart's
                 // body. The orders above do it the other way about or leave it to the objects, so
                 // the joint has to cope with losing either side first.
                 if (auto* j = go->GetComponent<CharacterJoint>()) engine::DestroyImmediate(j);
                 if (auto* rb = go->GetComponent<Rigidbody>()) engine::DestroyImmediate(rb);
             }
             for (GameObject* go : all) engine::DestroyImmediate(go);
         }},
        {"deactivated", [](std::vector<GameObject*>& all) {
             // The objects live on here and are just inactive, yet the simulation must hold
             // nothing of them.
             for (GameObject* go : all) go->SetActive(false);
         }},
        {"destroyed at the end of the frame",
         [](std::vector<GameObject*>& all) {
             for (GameObject* go : all) engine::Destroy(go);
         }},
        {"the world reset", [](std::vector<GameObject*>&) { World::Reset(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        World::Reset();
        std::vector<GameObject*> all{Ground()};
        GameObject* cart = Box("Cart", {0, 3, 0}, 5);
        GameObject* skid = GameObject::Create("Skid", cart->transform());
        skid->transform()->SetLocalPosition({1, 0, 0});
        skid->AddComponent<SphereCollider>();
        GameObject* load = Box("Load", {0, 3, -2});
        load->AddComponent<CharacterJoint>()->SetConnectedBody(cart->GetComponent<Rigidbody>());
        TriggerLog* gate = Volume("Gate", {0, 3, -2}, {3, 3, 3});
        // The skid is left out, as it is a child of the cart and goes with it.
        all.insert(all.end(), {cart, load, gate->gameObject()});
        Steps(3);
        auto& pw = physics_detail::PhysicsWorld::Get();
        // The simulation is made on demand: none at all holds nothing.
        auto objects = [&] { return pw.world() ? pw.world()->getNumCollisionObjects() : 0; };
        auto constraints = [&] { return pw.world() ? pw.world()->getNumConstraints() : 0; };
        // Makes sure that there is something to remove. Without these three checks the zeros below
        // would also pass for a scene that never got into the simulation.
        ASSERT_GT(objects(), 0);
        ASSERT_EQ(constraints(), 1);
        ASSERT_GT(pw.triggerPairCount(), 0u);
        c.teardown(all);
        // The deferred destroy takes effect at the end of the first of these frames, so the counts
        // are read after a second one has run without the objects.
        Steps(2);
        EXPECT_EQ(objects(), 0);
        EXPECT_EQ(constraints(), 0);
        EXPECT_EQ(pw.triggerPairCount(), 0u);
        // The simulation carries on with new bodies.
        GameObject* fresh = Box("Fresh", {0, 5, 0});
        Steps(10);
        EXPECT_LT(fresh->transform()->position().y, 5.0f);
    }
}

TEST_F(PhysicsTest, JointAnchorsMeetWhereTheyAreMadeOrWhereTheyAreGiven) {
    GameObject* anchor = Box("Anchor", {0, 5, 0});
    anchor->GetComponent<Rigidbody>()->SetIsKinematic(true);
    GameObject* weight = Box("Weight", {0, 3, 0});
    weight->GetComponent<Rigidbody>()->SetUseGravity(false);
    auto* j = weight->AddComponent<CharacterJoint>();
    j->SetAnchor({0, 0.5f, 0});
    j->SetConnectedBody(anchor->GetComponent<Rigidbody>());
    Steps(20);
    // The anchor point is (0, 3, 0) + (0, 0.5, 0) = (0, 3.5, 0) in the world; seen from the
    // connected body at (0, 5, 0) that is -1.5 along y.
    EXPECT_NEAR(math::Distance(j->connectedAnchor(), Vector3{0, -1.5f, 0}), 0.0f, 1e-3f)
        << "automatic: where the anchor lay, in the connected body's frame";
    EXPECT_NEAR(weight->transform()->position().y, 3.0f, 0.01f) << "nothing pulls it";

    // Given by hand, the connected anchor draws the body to it.
    j->SetAutoConfigureConnectedAnchor(false);
    // Moves the meeting point to (2, 3.5, 0), 2 m to the side. With gravity off, it's the joint
    // that has to bring the weight over.
    j->SetConnectedAnchor({2, -1.5f, 0});
    Steps(100);
    EXPECT_NEAR(math::Distance(j->connectedAnchor(), Vector3{2, -1.5f, 0}), 0.0f, 1e-4f);
    const Vector3 pa = weight->transform()->TransformPoint(j->anchor());
    const Vector3 pb = anchor->transform()->TransformPoint(j->connectedAnchor());
    EXPECT_LT(math::Distance(pa, pb), 0.05f);
    // Half a metre short of the full 2 m, since the weight may hang turned about its anchor and
    // its centre need not lie right below that point.
    EXPECT_GT(weight->transform()->position().x, 1.5f);
}

TEST_F(PhysicsTest, TheSimulationFollowsTheFixedStepLength) {
    const float saved = Time::fixedDeltaTime;
    for (float fixed : {0.01f, 0.02f, 0.05f, 0.1f}) {
        SCOPED_TRACE(fixed);
        World::Reset();
        Time::fixedDeltaTime = fixed;
        Ground();
        GameObject* box = Box("Box", {0, 20, 0});
        auto* rb = box->GetComponent<Rigidbody>();
        // Rounded rather than cut off, because a quotient such as 0.4f / 0.1f may fall just under
        // the whole number and lose a step. It gives 40, 20, 8 and 4 steps, 0.4 s each time and a
        // speed of about -3.92.
        Step(static_cast<int>(std::lround(0.4f / fixed)), fixed);
        EXPECT_NEAR(rb->velocity().y, -9.81f * 0.4f, 0.1f) << "free fall over 0.4 s whatever the step";
        // The fall of 19.5 m takes about 2 s in all, so these 4 s cover the landing and leave time
        // to settle.
        Step(static_cast<int>(std::lround(4.0f / fixed)), fixed);
        EXPECT_NEAR(box->transform()->position().y, 0.5f, 0.06f) << "lands and rests, long steps too";
    }
    // The step length is shared by all tests, so it goes back to what it was. The checks above are
    // EXPECTs and don't leave the test early.
    Time::fixedDeltaTime = saved;
}

TEST_F(PhysicsTest, TriggerVolumeOnTheGroundReportsOnlyBodies) {
    // Scenery never reports to scenery: only a pair with a body is an overlap worth a message.
    for (float bottom : {0.0f, 0.01f, -0.05f, -0.5f}) {
        SCOPED_TRACE(bottom);
        World::Reset();
        Ground();
        // The gate is 2 m high, so its underside lies at `bottom`: touching the ground, 1 cm clear
        // of it, and sunk into it by 5 cm and by half a metre.
        TriggerLog* gate = Volume("Gate", {0, bottom + 1, 0}, {4, 2, 4});
        Steps(5);
        EXPECT_TRUE(gate->events.empty());
        EXPECT_EQ(gate->stays, 0);
        Box("Crate", {0, bottom + 1, 0}, 1, {0.5f, 0.5f, 0.5f})->GetComponent<Rigidbody>()->SetIsKinematic(true);
        // One a centimetre clear of its side stays outside, though the margins of both would touch.
        Box("Clear", {2.26f, bottom + 1, 0}, 1, {0.5f, 0.5f, 0.5f})->GetComponent<Rigidbody>()->SetIsKinematic(true);
        // The clear box starts at 2.26 - 0.25 = 2.01 and the gate's side is at 2. One step is
        // enough for both answers, the enter of the one and the silence of the other.
        Steps(1);
        EXPECT_EQ(gate->events, (std::vector<std::string>{"enter Crate"}));
    }
}

}  // namespace
