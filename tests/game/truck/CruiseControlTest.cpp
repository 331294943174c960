/*
 * Runs a cruise control component against a vehicle controller in a stepped physics world and
 * checks what it leaves on the controller: a throttle request, a brake request and an active flag.
 * Tests build a truck too heavy to be pushed around, write its velocity, step one frame and read
 * the result, so the speed error is chosen and not driven. Whether cruise is on is held twice, in
 * the component and in the controller's flag, and several tests check that both drop. Where each
 * case needs a fresh truck, World::Reset comes before the truck is built.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

#include "engine/Engine.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Rigidbody.h"
#include "engine/ui/Text.h"
#include "engine/vehicle/Rovan_CarControllerV3.h"
#include "engine/vehicle/Rovan_Settings.h"
#include "game/truck/RovanV3CruiseControl.h"
#include "tests/support/WorldTest.h"

using namespace engine;

namespace {

constexpr float kFrame = 1.0f / 50.0f;  // one physics step per frame

class CruiseControlTest : public testing_support::WorldTest {
protected:
    // Rounds to the nearest whole number of frames: 1.1 s gives 55 + 0.5, cut to 55. Without the
    // added half, a quotient landing just under a whole number would lose a frame.
    static void Seconds(float s) { Step(static_cast<int>(s / kFrame + 0.5f), kFrame); }

    // A controller on a heavy floating body with no wheels: its speed is the
    // velocity the test gives it, and nothing the controller does moves it.
    struct Rig {
        Rovan_CarControllerV3* car;
        Rigidbody* body;
        RovanV3CruiseControl* cruise;
        // Takes km/h and writes m/s, so 36 becomes 10. The velocity lies along world +z, which is
        // the truck's forward axis only while the truck is not turned; a negative speed rolls it
        // backwards.
        void Speed(float kmh) const { body->SetVelocity({0, 0, kmh / 3.6f}); }
    };
    // The cruise component sits on an object of its own and is handed no truck, so it has to find
    // the controller itself. Tests step a frame before switching cruise on, which gives that
    // search time to run.
    static Rig Floating() {
        GameObject* truck = GameObject::Create("Truck");
        truck->transform()->SetPosition({0, 1, 0});
        auto* rb = truck->AddComponent<Rigidbody>();
        // With gravity off and this mass, even a force of 1e5 N would change the speed by only
        // 0.01 m/s in a whole second.
        rb->SetMass(1e7f);
        rb->SetUseGravity(false);
        // Puts the centre of mass at the object's origin, at y 1 in the world. The obstacle tests
        // count the height of the ray from this point.
        rb->SetCenterOfMass({0, 0, 0});
        auto* box = truck->AddComponent<BoxCollider>();
        box->SetSize({2, 1, 4});
        auto* car = truck->AddComponent<Rovan_CarControllerV3>();
        auto* cruise = GameObject::Create("Hud")->AddComponent<RovanV3CruiseControl>();
        return {car, rb, cruise};
    }
    // The requests after one frame at `kmh`.
    static void FrameAt(const Rig& r, float kmh) {
        // The speed must be written before the step, because the components read it while the step
        // runs; written afterwards, the requests would belong to the speed before.
        r.Speed(kmh);
        Step(1, kFrame);
    }
};

TEST_F(CruiseControlTest, RunsAfterTheVehicleControllerInEveryPhase) {
    Rig r = Floating();
    // A higher order runs later. Both the exact value and the comparison are checked, so a
    // controller moved past 10000 fails too, even if cruise keeps its own number.
    EXPECT_EQ(r.cruise->executionOrder(), 10000);
    EXPECT_GT(r.cruise->executionOrder(), r.car->executionOrder());
}

TEST_F(CruiseControlTest, ThrottleAndBrakeRequestsFollowTheSpeedError) {
    struct Case {
        float set, speed;
        float throttle, brake;
    };
    // Both requests rise by 0.05 per km/h of error and are held at 1: 45 against 60 gives 15 x
    // 0.05 = 0.75, while 30 would give 1.5 and becomes 1. The dead band is a step and not a ramp:
    // 0.9 below asks for nothing, although 0.9 x 0.05 is 0.045. No row asks for throttle and brake
    // together.
    const Case cases[] = {
        {60, 59.5f, 0, 0},     // inside the dead band
        {60, 60.9f, 0, 0},     // just inside 1 above
        {60, 59.1f, 0, 0},     // just inside 1 below
        {60, 58.0f, 0.1f, 0},  // 2 below: 2 x 0.05
        {60, 45.0f, 0.75f, 0},
        {60, 30.0f, 1, 0},     // full throttle from 20 below
        {60, 70.0f, 0, 0.5f},  // 10 above: 10 / 20
        {60, 90.0f, 0, 1},     // full brake from 20 above
    };
    Rig r = Floating();
    Step(1, kFrame);
    // Switching on replaces cruiseSpeed with the truck's present speed, so a case's set speed is
    // assigned only afterwards. Cruise is switched on once for the whole table, so a request left
    // over from one row would show in the next.
    r.cruise->EnableCruise();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.speed) + " km/h against " + std::to_string(c.set));
        r.cruise->cruiseSpeed = c.set;
        FrameAt(r, c.speed);
        // An error of 0.01 km/h in the speed reading moves a request by 0.0005, which stays within
        // the 1e-3 allowed below.
        EXPECT_NEAR(r.cruise->CurrentSpeed(), c.speed, 0.01f);
        EXPECT_TRUE(r.car->cruiseControlActive);
        EXPECT_NEAR(r.car->cruiseThrottleInput, c.throttle, 1e-3f);
        EXPECT_NEAR(r.car->cruiseBrakeInput, c.brake, 1e-3f);
    }
}

TEST_F(CruiseControlTest, SetSpeedIsClampedToItsRange) {
    struct Case {
        const char* what;
        float speed;           // truck speed when switched on
        // A plain function pointer is enough because the lambdas capture nothing; a press acts
        // only on the component passed in.
        void (*press)(RovanV3CruiseControl&);
        float start, expected;  // set speed before the press, and after it
    };
    // The range is 0 to 180 and a press moves the set speed by 5: 178 + 5 = 183 is held at 180,
    // and 3 - 5 = -2 at 0. Switching on sends the truck's speed through the same limits, so 200
    // becomes 180. Cruise is never switched on in the increase and decrease rows, so these presses
    // work on the set speed while it is off.
    const Case cases[] = {
        {"switched on at 63.4", 63.4f, [](RovanV3CruiseControl& c) { c.EnableCruise(); }, 80, 63.4f},
        {"switched on at 200", 200, [](RovanV3CruiseControl& c) { c.EnableCruise(); }, 80, 180},
        {"toggled on at 40", 40, [](RovanV3CruiseControl& c) { c.ToggleCruise(); }, 80, 40},
        {"increase at 178", 0, [](RovanV3CruiseControl& c) { c.IncreaseSpeed(); }, 178, 180},
        {"increase at 60", 0, [](RovanV3CruiseControl& c) { c.IncreaseSpeed(); }, 60, 65},
        {"decrease at 3", 0, [](RovanV3CruiseControl& c) { c.DecreaseSpeed(); }, 3, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        World::Reset();
        Rig r = Floating();
        FrameAt(r, c.speed);
        r.cruise->cruiseSpeed = c.start;
        c.press(*r.cruise);
        EXPECT_NEAR(r.cruise->cruiseSpeed, c.expected, 1e-3f);
    }
    // Switched off, the set speed stays; switched on again, the current speed replaces it.
    World::Reset();
    Rig r = Floating();
    FrameAt(r, 50);
    r.cruise->EnableCruise();
    // Moves the set speed to 55, away from the truck's 50, so the check after switching off can
    // tell a kept set speed from one read from the truck again.
    r.cruise->IncreaseSpeed();
    r.cruise->ToggleCruise();
    EXPECT_FALSE(r.cruise->CruiseEnabled());
    EXPECT_NEAR(r.cruise->cruiseSpeed, 55, 1e-3f);
    FrameAt(r, 42);
    r.cruise->EnableCruise();
    EXPECT_NEAR(r.cruise->cruiseSpeed, 42, 0.01f);
}

// Both pedals must go above 0.1 to count, but they act differently: the throttle only holds back
// cruise's own request, while the brake switches cruise off.
TEST_F(CruiseControlTest, DriverPedalsOverrideOrEndCruise) {
    struct Case {
        const char* what;
        float throttle, brake;
        bool stillOn;
        float cruiseThrottle;  // request after the frame (set 60, truck at 50)
    };
    // At 50 against 60 cruise asks for 10 x 0.05 = 0.5, so 0.5 means that it is driving and 0 that
    // it has given way.
    const Case cases[] = {
        {"no pedal", 0, 0, true, 0.5f},
        {"throttle of exactly 0.1 does not override", 0.1f, 0, true, 0.5f},
        {"throttle above 0.1 overrides, cruise stays on", 0.3f, 0, true, 0},
        {"brake of exactly 0.1 does not switch off", 0, 0.1f, true, 0.5f},
        {"brake above 0.1 switches off", 0, 0.2f, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        World::Reset();
        Rig r = Floating();
        FrameAt(r, 50);
        r.cruise->EnableCruise();
        r.cruise->cruiseSpeed = 60;
        // Cruise runs for one frame before a pedal is touched, so each case starts with a standing
        // request, and a 0 later means that it was withdrawn.
        FrameAt(r, 50);
        r.car->inputs.throttleInput = c.throttle;
        r.car->inputs.brakeInput = c.brake;
        FrameAt(r, 50);
        EXPECT_EQ(r.cruise->CruiseEnabled(), c.stillOn);
        // Under a throttle override the flag stays set although the request is 0: it tells whether
        // cruise is on, not whether it is asking for anything.
        EXPECT_EQ(r.car->cruiseControlActive, c.stillOn);
        EXPECT_NEAR(r.car->cruiseThrottleInput, c.cruiseThrottle, 1e-3f);
        EXPECT_EQ(r.car->cruiseBrakeInput, 0.0f);
    }
    // Released, the held throttle gives way to cruise's own request again.
    World::Reset();
    Rig r = Floating();
    FrameAt(r, 50);
    r.cruise->EnableCruise();
    r.cruise->cruiseSpeed = 60;
    r.car->inputs.throttleInput = 0.8f;
    FrameAt(r, 50);
    EXPECT_EQ(r.car->cruiseThrottleInput, 0.0f);
    r.car->inputs.throttleInput = 0;
    FrameAt(r, 50);
    EXPECT_NEAR(r.car->cruiseThrottleInput, 0.5f, 1e-3f);
}

TEST_F(CruiseControlTest, CruiseHoldsForwardSpeedsOnly) {
    struct Case {
        const char* what;
        int direction;
        float kmh;  // along the truck's forward axis
        bool engages;
    };
    // Engaging needs direction 1 and a speed no lower than about -0.5 km/h: 0 and -0.4 pass, -3
    // does not. In reverse the gear alone refuses it, whichever way the truck moves, so both -12
    // and 2 fail.
    const Case cases[] = {
        {"forward", 1, 40, true},
        {"at a standstill", 1, 0, true},
        {"creeping back no faster than 0.5 km/h", 1, -0.4f, true},
        {"rolling backwards in a forward gear", 1, -3, false},
        {"in reverse, backing up", -1, -12, false},
        {"in reverse, still rolling forward", -1, 2, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        World::Reset();
        // The check below looks for the message anywhere in the log, so a line left by an earlier
        // refusal would count against a case that engages.
        log().clear();
        Rig r = Floating();
        r.car->direction = c.direction;
        FrameAt(r, c.kmh);
        r.cruise->EnableCruise();
        EXPECT_EQ(r.cruise->CruiseEnabled(), c.engages);
        EXPECT_EQ(log().contains("cruise control holds forward speeds only"), !c.engages);
        // The second frame shows that a refusal lasts: the cruise step that follows does not raise
        // the flag or the requests.
        FrameAt(r, c.kmh);
        EXPECT_EQ(r.car->cruiseControlActive, c.engages);
        if (!c.engages) {
            EXPECT_EQ(r.car->cruiseThrottleInput, 0.0f);
            EXPECT_EQ(r.car->cruiseBrakeInput, 0.0f);
        }
    }
    // On at 40 km/h, then reverse is engaged, or the truck rolls back: switched off in the next step.
    for (const bool reverse : {true, false}) {
        SCOPED_TRACE(reverse ? "reverse engaged" : "rolling back");
        World::Reset();
        Rig r = Floating();
        FrameAt(r, 40);
        r.cruise->EnableCruise();
        FrameAt(r, 40);
        // Stops the test if cruise never engaged, since the checks for "off" below would then pass
        // without any switching off.
        ASSERT_TRUE(r.cruise->CruiseEnabled());
        if (reverse) r.car->direction = -1;
        // In the reverse case the truck still rolls forward at 3, so the gear alone ends cruise.
        // In the other the gear stays forward and -2, past the 0.5 km/h allowance, ends it.
        FrameAt(r, reverse ? 3 : -2);
        EXPECT_FALSE(r.cruise->CruiseEnabled());
        EXPECT_FALSE(r.car->cruiseControlActive);
        EXPECT_EQ(r.car->cruiseThrottleInput, 0.0f);
        EXPECT_EQ(r.car->cruiseBrakeInput, 0.0f);
    }
}

// Looks at the controller between its update and the cruise component's.
class MidFrameProbe : public Behaviour {
public:
    Ref<Rovan_CarControllerV3> car;
    Ref<RovanV3CruiseControl> cruise;
    // The state it records lasts only part of a frame and is gone once Step returns, so it is kept
    // here and never cleared.
    bool sawControllerOffWhileCruiseOn = false;
    void Update() override {
        // The refs are tested first because the probe is added to the world before they are
        // assigned.
        if (car && cruise && !car->cruiseControlActive && cruise->CruiseEnabled()) sawControllerOffWhileCruiseOn = true;
    }
};

TEST_F(CruiseControlTest, TheControllerDropsCruiseInTheFrameTheDriverBrakes) {
    Rig r = Floating();
    auto* probe = GameObject::Create("Probe")->AddComponent<MidFrameProbe>();
    probe->car = r.car;
    probe->cruise = r.cruise;
    FrameAt(r, 80);
    r.cruise->EnableCruise();
    // 20 km/h above the truck asks for full throttle, so a request merged into the braking frame
    // would show clearly in the controller's throttleInput.
    r.cruise->cruiseSpeed = 100;
    FrameAt(r, 80);
    ASSERT_GT(r.car->cruiseThrottleInput, 0.0f);
    r.car->inputs.brakeInput = 0.5f;
    FrameAt(r, 80);
    EXPECT_TRUE(probe->sawControllerOffWhileCruiseOn) << "the controller cleared its flag before the cruise step";
    EXPECT_FALSE(r.cruise->CruiseEnabled());
    // inputs.brakeInput is what the driver gives, while brakeInput on the controller is the value
    // after any merging, so 0.5 here means that the pedal came through unchanged.
    EXPECT_FLOAT_EQ(r.car->brakeInput, 0.5f) << "the driver's brake, with no cruise throttle merged";
    EXPECT_FLOAT_EQ(r.car->throttleInput, 0.0f);
}

TEST_F(CruiseControlTest, ObstacleRaySkipsTheTruckItselfAndTriggers) {
    // The ray starts 0.5 m above the body's centre of mass (y 1.5) and looks along +z.
    struct Case {
        const char* what;
        float nearFace;  // z of the obstacle's near face
        bool trigger;
        bool onTruckBody;  // a collider of the truck's own body, on a separate object
        bool found;
        float brake;
    };
    // The expected brakes fit (25 - distance) / 21, held at 1: 14.5 m gives 10.5 / 21 = 0.5, 4 m
    // gives 21 / 21 = 1, 3 m would give 22 / 21 and is capped, and 24 m gives 1 / 21.
    const Case cases[] = {
        {"a wall at 14.5 m", 14.5f, false, false, true, 0.5f},
        {"a wall at 4 m", 4.0f, false, false, true, 1.0f},
        {"a wall at 3 m", 3.0f, false, false, true, 1.0f},
        {"a wall at 24 m", 24.0f, false, false, true, 1.0f / 21.0f},
        {"a wall beyond the ray", 26.0f, false, false, false, 0},
        {"a trigger volume at 10 m", 10.0f, true, false, false, 0},
        {"a collider on the truck's own body at 10 m", 10.0f, false, true, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        World::Reset();
        // The controller sits on a child of the body, so the body's other colliders lie outside it.
        GameObject* truck = GameObject::Create("Truck");
        truck->transform()->SetPosition({0, 1, 0});
        auto* rb = truck->AddComponent<Rigidbody>();
        rb->SetMass(1e7f);
        rb->SetUseGravity(false);
        rb->SetCenterOfMass({0, 0, 0});
        truck->AddComponent<BoxCollider>()->SetSize({2, 1, 4});
        GameObject* cab = GameObject::Create("Cab", truck->transform());
        auto* car = cab->AddComponent<Rovan_CarControllerV3>();
        // Assigned by hand because the controller's own object carries no Rigidbody; the body is
        // on the parent.
        car->rigid = rb;
        GameObject* wall = GameObject::Create("Wall", c.onTruckBody ? truck->transform() : nullptr);
        // The box is 1 m deep, so its centre lies 0.5 m behind the near face. It is 2 m high and
        // reaches from y 0.5 to 2.5, with the ray at its middle. The position is in world space,
        // so a wall parented to the truck stands at the same height.
        wall->transform()->SetPosition({0, 1.5f, c.nearFace + 0.5f});
        auto* box = wall->AddComponent<BoxCollider>();
        box->SetSize({4, 2, 1});
        box->SetIsTrigger(c.trigger);
        auto* cruise = GameObject::Create("Hud")->AddComponent<RovanV3CruiseControl>();
        Step(1, kFrame);
        cruise->EnableCruise();  // at rest: set speed 0, so nothing but an obstacle asks for anything
        Step(1, kFrame);
        EXPECT_EQ(cruise->ObstacleDetected(), c.found);
        // 0.002 of brake is about 4 cm of distance, since 0.002 x 21 = 0.042.
        EXPECT_NEAR(car->cruiseBrakeInput, c.brake, 2e-3f);
        EXPECT_EQ(car->cruiseThrottleInput, 0.0f);
    }
}

TEST_F(CruiseControlTest, TheObstacleCheckKeepsSeeingATrailerDeckWhileTheNoseDips) {
    // A parked trailer 20 m ahead: its deck's underside lies 0.1 m below the
    // ray's height when the truck stands level (centre of mass at y 1, ray at 1.5).
    for (const float pitch : {0.0f, 0.5f, 1.0f, 2.0f, 3.0f}) {
        SCOPED_TRACE(pitch);
        World::Reset();
        Rig r = Floating();
        r.body->transform()->SetRotation(math::Euler(pitch, 0, 0));  // nose down
        // Confirms the sign of the angle: a positive pitch must tip the forward axis down, or the
        // cases would test a raised nose.
        ASSERT_LE(r.body->transform()->forward().y, 0.0f);
        GameObject* ground = GameObject::Create("Ground");
        ground->transform()->SetPosition({0, -0.5f, 0});
        ground->AddComponent<BoxCollider>()->SetSize({50, 1, 200});
        GameObject* deck = GameObject::Create("TrailerDeck");
        // 1.4 + 1.25 puts the underside of the 2.5 m high box at y 1.4, and 20 + 6 puts the near
        // face of the 12 m long box at z 20.
        deck->transform()->SetPosition({0, 1.4f + 1.25f, 20 + 6});
        deck->AddComponent<BoxCollider>()->SetSize({2.5f, 2.5f, 12});
        // The truck was turned and the boxes were placed through their transforms; this hands the
        // new poses to the physics scene before the ray is cast.
        Physics::SyncTransforms();
        FrameAt(r, 0);
        r.cruise->EnableCruise();  // at rest: set speed 0, so only an obstacle asks for anything
        FrameAt(r, 0);
        EXPECT_TRUE(r.cruise->ObstacleDetected());
        // By the same formula 20 m gives 5 / 21, about 0.24. The 0.02 allowed here stands for some
        // 0.4 m of distance.
        EXPECT_NEAR(r.car->cruiseBrakeInput, r.cruise->ObstacleBrake(20), 0.02f);
        EXPECT_EQ(r.car->cruiseThrottleInput, 0.0f);
    }
}

TEST_F(CruiseControlTest, SpeedLabelRoundsHalvesToEven) {
    struct Case {
        float kmh;
        const char* text;
    };
    // 80.5 goes down to 80 and 81.5 up to 82; rounding halves up would print 81 for the first.
    // Both values are exact in a float, so they are true halves.
    const Case cases[] = {{0, "0 km/h"}, {63.4f, "63 km/h"}, {80.5f, "80 km/h"}, {81.5f, "82 km/h"}, {99.6f, "100 km/h"}};
    for (const Case& c : cases) EXPECT_EQ(RovanV3CruiseControl::SpeedLabel(c.kmh), c.text) << c.kmh;
    // In the scene the label follows the truck every frame.
    Rig r = Floating();
    Text* label = GameObject::Create("SpeedText")->AddComponent<Text>();
    r.cruise->speedText = label;
    FrameAt(r, 36);
    EXPECT_EQ(label->text, "36 km/h");
}

TEST_F(CruiseControlTest, TheSpeedLabelIsRightAfterEachChange) {
    Rig r = Floating();
    Text* label = GameObject::Create("SpeedText")->AddComponent<Text>();
    Text* other = GameObject::Create("OtherSpeedText")->AddComponent<Text>();
    r.cruise->speedText = label;
    FrameAt(r, 36);
    ASSERT_EQ(label->text, "36 km/h");
    struct Case {
        const char* what;
        // Some changes capture the labels and the rig by reference, which a plain function pointer
        // could not hold.
        std::function<void()> change;
        float kmh;
        Text* shows;
        const char* text;
    };
    // The rows run in order on one truck and build on each other. In the last three the speed
    // stays at 37.2, so a component that only compared the new number with its last one would
    // leave the foreign, empty or old text standing.
    const Case cases[] = {
        {"the same speed", [] {}, 36, label, "36 km/h"},
        {"a speed that shows the same", [] {}, 36.3f, label, "36 km/h"},
        {"a faster truck", [] {}, 37.2f, label, "37 km/h"},
        {"the label written by someone else", [&] { label->text = "?"; }, 37.2f, label, "37 km/h"},
        {"another label", [&] { r.cruise->speedText = other; }, 37.2f, other, "37 km/h"},
        {"the first label again, holding an old text", [&] {
             label->text = "36 km/h";
             r.cruise->speedText = label;
         }, 37.2f, label, "37 km/h"},
    };
    for (const Case& c : cases) {
        c.change();
        FrameAt(r, c.kmh);
        EXPECT_EQ(c.shows->text, c.text) << c.what;
    }
}

TEST_F(CruiseControlTest, SearchesAgainWhileNoTruckIsUsableAndStopsWhenControlIsLost) {
    auto* cruise = GameObject::Create("Hud")->AddComponent<RovanV3CruiseControl>();
    Step(1, kFrame);
    cruise->ToggleCruise();
    EXPECT_FALSE(cruise->CruiseEnabled()) << "no truck: nothing happens";
    Rig r = Floating();
    // r.cruise must not be used after this, as its object is gone; the test goes on with the
    // component made before the truck.
    DestroyImmediate(r.cruise->gameObject());  // only the first cruise control drives this truck
    // Set before the next step, so the searching component does not meet this truck in a usable
    // state until the test allows it.
    r.car->canControl = false;
    Seconds(1.2f);
    EXPECT_EQ(cruise->car(), nullptr) << "a truck that cannot be controlled is not taken";
    r.car->canControl = true;
    // The search runs at intervals, so the test waits 55 frames for the next one to come round
    // instead of stepping once.
    Seconds(1.1f);
    EXPECT_EQ(cruise->car(), r.car) << "found again within the search interval";
    FrameAt(r, 50);
    cruise->EnableCruise();
    FrameAt(r, 50);
    ASSERT_TRUE(cruise->CruiseEnabled());
    // Handing the truck to an external controller counts as losing control, so cruise has to end
    // although no pedal was touched.
    r.car->externalController = true;
    FrameAt(r, 50);
    EXPECT_FALSE(cruise->CruiseEnabled());
    EXPECT_FALSE(r.car->cruiseControlActive);
    EXPECT_EQ(r.car->cruiseThrottleInput, 0.0f);
    // Disabling the component clears the requests too.
    r.car->externalController = false;
    cruise->EnableCruise();
    // 40 km/h above the truck, so a full request is standing when the component is disabled. At
    // the set speed the request would be 0 and clearing it would not show.
    cruise->cruiseSpeed = 90;
    FrameAt(r, 50);
    ASSERT_GT(r.car->cruiseThrottleInput, 0.0f);
    // No step follows, so the clearing has to happen inside this call; a disabled component gets
    // no later update to do it in.
    cruise->SetEnabled(false);
    EXPECT_FALSE(cruise->CruiseEnabled());
    EXPECT_FALSE(r.car->cruiseControlActive);
    EXPECT_EQ(r.car->cruiseThrottleInput, 0.0f);
}

}  // namespace
