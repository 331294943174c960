/*
 * Drives the game's truck and trailer chassis through the simulated physics and checks how the
 * vehicle controller, its lamps, camera, customiser and scene manager respond. A typical test lays
 * a ground, builds a truck, writes the driver's requests into the controller's inputs, steps
 * frames and reads back speed, pose, gear or the merged inputs. Tests that loop over cases reset
 * the world first in each pass and change the shared Rovan_Settings only after that, before the
 * frames they are meant to affect. Controller speeds are in km/h, rigid-body velocities in m/s.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "content/trucks/Chassis.h"
#include "engine/Engine.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Joint.h"
#include "engine/physics/Physics.h"
#include "engine/physics/Rigidbody.h"
#include "engine/prefs/PlayerPrefs.h"
#include "engine/render/Light.h"
#include "engine/vehicle/Rovan_Camera.h"
#include "engine/vehicle/Rovan_CarControllerV3.h"
#include "engine/vehicle/Rovan_Customizer.h"
#include "engine/vehicle/Rovan_Light.h"
#include "engine/vehicle/Rovan_SceneManager.h"
#include "engine/vehicle/Rovan_Settings.h"
#include "tests/support/WorldTest.h"

using namespace engine;

namespace {

constexpr float kFrame = 1.0f / 50.0f;

class VehicleTest : public testing_support::WorldTest {
protected:
    // Adding a half before the cast rounds to the nearest frame. Without it, a quotient such as
    // 5.9 / 0.02 that comes out a hair under 295 would lose a frame.
    static void Seconds(float s) { Step(static_cast<int>(s / kFrame + 0.5f), kFrame); }
    // The box is 1 m thick and centred half a metre down, so its top lies at y = 0 and heights in
    // the tests can be read directly against zero.
    static void Flat() {
        GameObject* g = GameObject::Create("Ground");
        g->transform()->SetPosition({0, -0.5f, 0});
        g->AddComponent<BoxCollider>()->SetSize({4000, 1, 4000});
    }
    static Rovan_CarControllerV3* Truck(const Vector3& pos = {0, 0, 0}) {
        GameObject* root = GameObject::Create("Truck");
        root->transform()->SetPosition(pos);
        content::trucks::BuildTruckChassis(root);
        return root->GetComponent<Rovan_CarControllerV3>();
    }
    static GameObject* Trailer(const Vector3& pos) {
        GameObject* root = GameObject::Create("Trailer");
        root->transform()->SetPosition(pos);
        return content::trucks::BuildTrailerChassis(root);
    }
    // Writes what the driver asks for, not what the controller makes of it; the merged values are
    // car->throttleInput and car->brakeInput. The request stays in force until it is overwritten.
    // The handbrake is not touched, so a test sets and clears it separately.
    static void Pedals(Rovan_CarControllerV3* car, float throttle, float brake, float steer) {
        car->inputs.throttleInput = throttle;
        car->inputs.brakeInput = brake;
        car->inputs.steerInput = steer;
    }
    // Heading in degrees about y, positive to the right of +z.
    static float Heading(const Transform* t) {
        const Vector3 f = t->forward();
        // With x as the first argument, zero is +z and a forward vector of (1, 0, 0) gives 90. The
        // result jumps from 180 to -180, so a longer turn has to be summed up frame by frame.
        return std::atan2(f.x, f.z) * math::Rad2Deg;
    }
    // Signed, in m/s: negative when rolling backwards. The controller's speed stays positive in
    // reverse, so the direction has to be read from here.
    static float ForwardSpeed(const Rovan_CarControllerV3* car) {
        return glm::dot(car->GetComponent<Rigidbody>()->velocity(), car->transform()->forward());
    }
};

TEST_F(VehicleTest, TruckStandsOnItsWheels) {
    Flat();
    auto* car = Truck();
    Seconds(2);
    EXPECT_NEAR(car->transform()->position().y, 0.0f, 0.05f);
    EXPECT_LT(car->speed, 0.1f);
    for (WheelCollider* w : car->AllWheelColliders()) {
        EXPECT_TRUE(w->isGrounded()) << w->gameObject()->name();
        Vector3 p;
        Quaternion q;
        w->GetWorldPose(p, q);
        // The pose is the wheel's centre after suspension travel, which stands one radius above a
        // ground at y = 0.
        EXPECT_NEAR(p.y, w->radius, 0.02f) << "tyre on the ground";
    }
}

TEST_F(VehicleTest, FullThrottleOnFlatGroundReachesAPlausibleSpeed) {
    Flat();
    auto* car = Truck();
    Seconds(0.5f);
    Pedals(car, 1, 0, 0);
    Seconds(10);
    EXPECT_GT(car->speed, 50.0f);
    EXPECT_LT(car->speed, 110.5f);
    // Ties the controller's figure to the physics body: 20 m/s must read as about 72.
    EXPECT_NEAR(car->speed, glm::length(car->GetComponent<Rigidbody>()->velocity()) * 3.6f, 1.0f) << "km/h";
    EXPECT_GT(car->currentGear, 1) << "the automatic box shifted up";
    EXPECT_EQ(car->direction, 1);
    EXPECT_GT(car->transform()->position().z, 80.0f);
    EXPECT_NEAR(car->transform()->position().x, 0.0f, 0.5f) << "runs straight";
    EXPECT_LT(car->fuelTank, car->fuelTankCapacity) << "fuel is used while driving";
}

TEST_F(VehicleTest, BrakingStopsTheTruck) {
    // With automatic reverse on, a brake held at a standstill could back the truck up instead of
    // holding it.
    Rovan_Settings::Instance()->autoReverse = false;
    Flat();
    auto* car = Truck();
    Pedals(car, 1, 0, 0);
    Seconds(6);
    ASSERT_GT(car->speed, 30.0f);
    Pedals(car, 0, 1, 0);
    Seconds(0.1f);
    EXPECT_FLOAT_EQ(car->brakeInput, 1.0f);
    EXPECT_FLOAT_EQ(car->inputs.brakeInput, 1.0f);
    // Completes six seconds of braking together with the 0.1 s above.
    Seconds(5.9f);
    EXPECT_LT(car->speed, 0.5f);
    const float z = car->transform()->position().z;
    Seconds(2);
    EXPECT_NEAR(car->transform()->position().z, z, 0.05f) << "held by the brakes";
}

TEST_F(VehicleTest, SteeringTurnsTheTruck) {
    for (float steer : {1.0f, -1.0f}) {
        SCOPED_TRACE(steer);
        World::Reset();
        Flat();
        auto* car = Truck();
        Pedals(car, 0.6f, 0, 0);
        Seconds(3);
        // Taken after the straight run, so that only sideways travel from the turn is counted.
        const float x0 = car->transform()->position().x;
        Pedals(car, 0.4f, 0, steer);
        Seconds(2.5f);
        const float heading = Heading(car->transform());
        // Multiplying by the steer sign folds the left turn onto the right one: steer -1 with a
        // heading of -60 gives 60.
        EXPECT_GT(heading * steer, 30.0f) << "positive steering turns right";
        // Staying under 170 keeps the heading clear of the jump at 180, where its sign would flip
        // and the check above would mislead.
        EXPECT_LT(heading * steer, 170.0f);
        EXPECT_GT((car->transform()->position().x - x0) * steer, 2.0f);
        // An up vector with y above 0.95 means a lean of less than about 18 degrees.
        EXPECT_GT(car->transform()->up().y, 0.95f) << "stays on its wheels";
    }
}

TEST_F(VehicleTest, ReverseGearMovesItBackwards) {
    struct Case {
        const char* name;
        bool automatic;
    };
    for (const Case c : {Case{"automatic: brake held at a standstill", true}, Case{"manual reverse gear", false}}) {
        SCOPED_TRACE(c.name);
        World::Reset();
        Rovan_Settings::Instance()->useAutomaticGear = c.automatic;
        Flat();
        auto* car = Truck();
        Seconds(0.5f);
        if (c.automatic) {
            // In automatic, the brake pedal is what backs the truck up once it stands still; the
            // throttle stays at zero.
            Pedals(car, 0, 1, 0);
        } else {
            // The gear is requested while the truck is still at rest, since the manual box refuses
            // a change of direction at speed.
            car->ShiftToReverse();
            Pedals(car, 1, 0, 0);
        }
        Seconds(5);
        EXPECT_EQ(car->direction, -1);
        EXPECT_LT(car->transform()->position().z, -3.0f);
        EXPECT_LT(ForwardSpeed(car), -1.0f);
        EXPECT_LE(car->speed, 26.0f) << "reverse is slow";
    }
}

TEST_F(VehicleTest, TheManualGearboxChangesBetweenForwardAndReverseOnlyAtWalkingPace) {
    struct Case {
        const char* what;
        // A pointer to the controller method under test, so both ways of asking for reverse run
        // through the same drive.
        void (Rovan_CarControllerV3::*request)();
    };
    const Case cases[] = {
        {"the reverse gear", &Rovan_CarControllerV3::ShiftToReverse},
        {"down from first gear", &Rovan_CarControllerV3::ShiftDown},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        World::Reset();
        // The refusals are counted from zero in each case, as the expected totals of 1 and then 2
        // depend on it.
        log().clear();
        Rovan_Settings::Instance()->useAutomaticGear = false;
        Flat();
        auto* car = Truck();
        Seconds(0.5f);
        Pedals(car, 1, 0, 0);
        Seconds(4);
        ASSERT_GT(car->speed, 10.0f);
        // Rolling forward: refused, with one line, and the truck drives on in its gear.
        (car->*c.request)();
        EXPECT_EQ(log().count("no change between forward and reverse"), 1u);
        Seconds(1);
        EXPECT_EQ(car->direction, 1);
        EXPECT_GT(ForwardSpeed(car), 2.0f);
        // Slowed to a crawl: taken.
        Pedals(car, 0, 1, 0);
        // Brakes for at most 500 frames, which is 10 s, and lets go of the loop at the first frame
        // below the limit, so the second request comes while a change of direction is allowed.
        for (int i = 0; i < 500 && car->speed >= Rovan_CarControllerV3::kDirectionChangeSpeed; ++i) Step(1, kFrame);
        (car->*c.request)();
        Pedals(car, 1, 0, 0);
        Seconds(3);
        EXPECT_EQ(car->direction, -1);
        EXPECT_LT(ForwardSpeed(car), -1.0f);
        // Backing up fast, first gear is refused too.
        ASSERT_GT(car->speed, Rovan_CarControllerV3::kDirectionChangeSpeed);
        // Up from reverse would mean a forward gear.
        car->ShiftUp();
        // A total of 2 also shows that the accepted request in between logged no refusal.
        EXPECT_EQ(log().count("no change between forward and reverse"), 2u);
        Seconds(0.5f);
        EXPECT_EQ(car->direction, -1);
    }
}

TEST_F(VehicleTest, WithTheEngineOffTheTruckDoesNotAccelerate) {
    Flat();
    auto* car = Truck();
    Seconds(0.5f);
    Rovan_API::SetEngine(car, false);
    EXPECT_FALSE(car->engineRunning);
    Pedals(car, 1, 0, 0);
    Seconds(5);
    EXPECT_LT(car->speed, 0.3f);
    // The pedal is still fully down; it is the merged throttle that the stopped engine holds at
    // zero.
    EXPECT_FLOAT_EQ(car->throttleInput, 0.0f);
    EXPECT_NEAR(car->transform()->position().z, 0.0f, 0.1f);
    // The throttle request from before is still in force, so starting the engine is enough to set
    // the truck moving.
    car->StartEngine();
    Seconds(2);
    EXPECT_GT(car->speed, 5.0f);
}

TEST_F(VehicleTest, TrailerOnTheCharacterJointFollowsThroughATurn) {
    Flat();
    auto* car = Truck();
    GameObject* trailer = Trailer({0, 0, -12});
    Seconds(0.2f);
    CharacterJoint* joint = content::trucks::HitchTrailer(car->gameObject(), trailer);
    ASSERT_NE(joint, nullptr);
    // These two transforms are the truck's and the trailer's halves of the hitch, and the distance
    // between them measures how well the joint holds.
    Transform* at = car->transform()->FindDeep("AT");
    Transform* tap = trailer->transform()->FindDeep("TrailerAttachPoint");
    Seconds(1);
    EXPECT_LT(math::Distance(at->position(), tap->position()), 0.1f);
    EXPECT_GT(trailer->transform()->position().y, -0.1f) << "stands on its wheels and the hitch";

    Pedals(car, 0.6f, 0, 0);
    Seconds(4);
    Pedals(car, 0.3f, 0, 0.7f);
    // The gap and the swing keep their worst value over all frames, so a brief separation in
    // mid-turn is caught even if the hitch closes again.
    float worst = 0, truckTurn = 0, trailerTurn = 0, widest = 0;
    float truckHeading = Heading(car->transform()), trailerHeading = Heading(trailer->transform());
    for (int i = 0; i < 8 * 50; ++i) {
        Step(1, kFrame);
        worst = std::max(worst, math::Distance(at->position(), tap->position()));
        const float th = Heading(car->transform()), rh = Heading(trailer->transform());
        // Sums the shortest difference from frame to frame: going from 179 to -179 adds 2 degrees,
        // where plain subtraction would give -358. The previous headings must be updated after
        // both sums.
        truckTurn += math::DeltaAngle(truckHeading, th);
        trailerTurn += math::DeltaAngle(trailerHeading, rh);
        truckHeading = th;
        trailerHeading = rh;
        widest = std::max(widest, std::abs(math::DeltaAngle(rh, th)));
    }
    EXPECT_LT(worst, 0.2f) << "the hitch points stay together";
    EXPECT_GT(truckTurn, 90.0f) << "turned right";
    // The trailer may lag: if the truck has turned 120 degrees, the trailer must have turned more
    // than 75.
    EXPECT_GT(trailerTurn, truckTurn - 45.0f) << "the trailer follows round the turn";
    EXPECT_GT(widest, 5.0f) << "the trailer swings on the hitch";
    EXPECT_LT(widest, 112.2f + 2.0f);
    EXPECT_GT(trailer->transform()->up().y, 0.95f) << "upright";
    EXPECT_GT(car->transform()->up().y, 0.95f);
    EXPECT_GT(car->speed, 5.0f);
}

// A scripted drive with a trailer: throttle, a turn, braking.
std::vector<float> ScriptedDrive() {
    // This is a free function outside the fixture, so it lays its own ground and advances the
    // world itself. Resetting first is what lets two calls start from the same state.
    World::Reset();
    GameObject* g = GameObject::Create("Ground");
    g->transform()->SetPosition({0, -0.5f, 0});
    g->AddComponent<BoxCollider>()->SetSize({4000, 1, 4000});
    GameObject* root = GameObject::Create("Truck");
    content::trucks::BuildTruckChassis(root);
    auto* car = root->GetComponent<Rovan_CarControllerV3>();
    GameObject* trailer = GameObject::Create("Trailer");
    trailer->transform()->SetPosition({0, 0, -12});
    content::trucks::BuildTrailerChassis(trailer);
    World::Get().Frame(kFrame);
    content::trucks::HitchTrailer(root, trailer);
    struct Leg {
        int frames;
        float throttle, brake, steer;
    };
    // The legs add up to 600 frames, or 12 s: 3 s of full throttle, 4 s turning left, 2 s turning
    // gently right and 3 s of full braking.
    for (const Leg& leg : {Leg{150, 1, 0, 0}, Leg{200, 0.5f, 0, -0.6f}, Leg{100, 0.8f, 0, 0.3f}, Leg{150, 0, 1, 0}}) {
        car->inputs.throttleInput = leg.throttle;
        car->inputs.brakeInput = leg.brake;
        car->inputs.steerInput = leg.steer;
        for (int i = 0; i < leg.frames; ++i) World::Get().Frame(kFrame);
    }
    std::vector<float> pose;
    for (Transform* t : {root->transform(), trailer->transform()}) {
        const Vector3 p = t->position();
        const Quaternion q = t->rotation();
        // Seven numbers for each body, the truck first, so elements 0 and 2 are the truck's x and
        // z.
        pose.insert(pose.end(), {p.x, p.y, p.z, q.w, q.x, q.y, q.z});
    }
    return pose;
}

TEST_F(VehicleTest, TheSameScriptedDriveEndsInTheSamePose) {
    const std::vector<float> first = ScriptedDrive();
    const std::vector<float> second = ScriptedDrive();
    // Exact equality of floats, with no tolerance: state that outlived the reset, or an unstable
    // order of updates, could show up in the last bit. A NaN in the pose fails too, as it never
    // equals itself.
    EXPECT_EQ(first, second);
    // Two trucks that never moved would also match, so the drive must have covered some distance.
    EXPECT_GT(std::abs(first[0]) + std::abs(first[2]), 20.0f) << "the drive went somewhere";
}

TEST_F(VehicleTest, IndicatorTimerRunsWithAOneSecondPeriodAndLampsFollowTheController) {
    Flat();
    auto* car = Truck();
    GameObject* lamp = GameObject::Create("BrakeLamp", car->transform());
    auto* light = lamp->AddComponent<Light>();
    auto* rl = lamp->AddComponent<Rovan_Light>();
    rl->lightType = Rovan_Light::LightType::BrakeLight;
    rl->defaultIntensity = 2.5f;
    car->indicatorsOn = Rovan_CarControllerV3::IndicatorsOn::Left;
    float most = 0;
    // 150 frames are 3 s, long enough for the timer to wrap several times while staying within 0
    // and 1.
    for (int i = 0; i < 150; ++i) {
        Step(1, kFrame);
        most = std::max(most, car->indicatorTimer);
        ASSERT_GE(car->indicatorTimer, 0.0f);
        ASSERT_LT(car->indicatorTimer, 1.0f);
    }
    // In steps of 0.02 the timer should get close to 0.98 before it wraps; a shorter period would
    // not come this high.
    EXPECT_GT(most, 0.95f);
    car->indicatorsOn = Rovan_CarControllerV3::IndicatorsOn::Off;
    Step(1, kFrame);
    EXPECT_FLOAT_EQ(car->indicatorTimer, 0.0f);
    EXPECT_FLOAT_EQ(light->intensity, 0.0f);
    Pedals(car, 0, 1, 0);
    Step(1, kFrame);
    // One frame is enough: the lamp goes straight to its default intensity without fading in.
    EXPECT_FLOAT_EQ(light->intensity, 2.5f);
    rl->SetEnabled(false);  // a disabled package lamp leaves its light alone
    // The brake is still held and 0.7 is neither the lit nor the dark value, so a write by the
    // lamp would be noticed.
    light->intensity = 0.7f;
    Step(1, kFrame);
    EXPECT_FLOAT_EQ(light->intensity, 0.7f);
}

TEST_F(VehicleTest, SceneManagerKnowsThePlayerVehicleAndAnnouncesIt) {
    Tags::Define("CarPlayer");
    GameObject::Create("Manager")->AddComponent<Rovan_SceneManager>();
    std::vector<Rovan_CarControllerV3*> announced;
    // The listener captures a local vector by reference and the event is static, so it has to be
    // removed before the test ends. An ASSERT added in between could return early and leave it
    // attached.
    const auto token = Rovan_SceneManager::OnPlayerSpawned.AddListener(
        [&](Rovan_CarControllerV3* c) { announced.push_back(c); });
    auto* other = Truck({10, 0, 0});
    Step(1, kFrame);
    EXPECT_EQ(Rovan_SceneManager::Instance()->activePlayerVehicle.get(), nullptr) << "untagged";
    auto* car = Truck();
    car->gameObject()->SetTag("CarPlayer");
    Seconds(0.5f);
    EXPECT_EQ(Rovan_SceneManager::Instance()->activePlayerVehicle.get(), car) << "the tagged truck is adopted";
    // An explicit registration replaces the adopted truck and does not need the tag.
    Rovan_API::RegisterPlayerVehicle(other);
    EXPECT_EQ(Rovan_SceneManager::Instance()->activePlayerVehicle.get(), other);
    // One announcement for each change of player vehicle, in order, and none for the untagged
    // truck when it was built.
    EXPECT_EQ(announced, (std::vector<Rovan_CarControllerV3*>{car, other}));
    Rovan_SceneManager::OnPlayerSpawned.RemoveListener(token);
}

TEST_F(VehicleTest, CustomiserStoresAndRestoresThePlayerSuspension) {
    GameObject::Create("Manager")->AddComponent<Rovan_SceneManager>();
    auto* car = Truck();
    // The customiser is given no vehicle directly, so the player vehicle has to be registered
    // before it is used.
    Rovan_API::RegisterPlayerVehicle(car);
    auto* cr = GameObject::Create("Customizer")->AddComponent<Rovan_Customizer>();
    Step(1, kFrame);
    EXPECT_FLOAT_EQ(cr->frontSuspensionDistance(), 0.3f);
    cr->SetFrontSuspensionDistance(0.45f);
    cr->SetRearSuspensionDistance(0.2f);
    cr->Save();
    // Moves the value away from the saved one, so that Load has something to restore.
    cr->SetFrontSuspensionDistance(0.1f);
    EXPECT_FLOAT_EQ(car->wheels[0].collider->suspensionDistance, 0.1f) << "edits show on the vehicle";
    cr->Load();
    EXPECT_FLOAT_EQ(cr->frontSuspensionDistance(), 0.45f);
    EXPECT_FLOAT_EQ(car->wheels[0].collider->suspensionDistance, 0.45f);
    // Wheels 0 and 1 are the front pair and 2 and 3 the rear, so this reads the rear setting.
    EXPECT_FLOAT_EQ(car->wheels[2].collider->suspensionDistance, 0.2f);
    EXPECT_TRUE(PlayerPrefs::HasKey(Rovan_Customizer::StoreKey(*car)));
    // A damaged record is ignored.
    PlayerPrefs::SetString(Rovan_Customizer::StoreKey(*car), "tall");
    cr->Load();
    // The bad record must leave the 0.45 from the previous Load in place, not fall back to a
    // default.
    EXPECT_FLOAT_EQ(car->wheels[0].collider->suspensionDistance, 0.45f);
}

TEST_F(VehicleTest, ControllerStatesThatWithholdOrLimitTheDrive) {
    struct Case {
        const char* name;
        void (*setup)(Rovan_CarControllerV3*);
        float maxKmh;  // after 6 s of full throttle
        // Zero for the states that withhold the drive. The speed cap asks for at least 27 km/h, so
        // a truck that fails to move cannot pass as one that is limited.
        float minKmh;
    };
    const Case cases[] = {
        {"driver not in control", [](Rovan_CarControllerV3* c) { c->canControl = false; }, 0.3f, 0.0f},
        {"driven from outside: the driver's pedals are not taken",
         [](Rovan_CarControllerV3* c) { c->externalController = true; }, 0.3f, 0.0f},
        {"empty tank", [](Rovan_CarControllerV3* c) { c->fuelTank = 0; }, 0.3f, 0.0f},
        {"handbrake held", [](Rovan_CarControllerV3* c) { c->inputs.handbrakeInput = 1; }, 0.5f, 0.0f},
        {"neutral", [](Rovan_CarControllerV3* c) {
             // Neutral is selected by hand here, so the automatic box is switched off first.
             Rovan_Settings::Instance()->useAutomaticGear = false;
             c->ShiftToNeutral();
         }, 0.3f, 0.0f},
        {"top speed capped at 30 km/h", [](Rovan_CarControllerV3* c) { c->maxspeed = 30; }, 32.0f, 27.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        World::Reset();
        Flat();
        auto* car = Truck();
        Seconds(0.5f);
        // Runs before the throttle goes down, so the state is in force from the first driven
        // frame. Pedals leaves the handbrake alone, which keeps that case's setup intact.
        c.setup(car);
        Pedals(car, 1, 0, 0);
        Seconds(6);
        EXPECT_LE(car->speed, c.maxKmh);
        EXPECT_GE(car->speed, c.minKmh);
    }
}

TEST_F(VehicleTest, HandbrakeStopsAMovingTruck) {
    Flat();
    auto* car = Truck();
    Pedals(car, 1, 0, 0);
    Seconds(5);
    ASSERT_GT(car->speed, 25.0f);
    // Throttle and foot brake are both released, so the handbrake alone has to stop the truck.
    Pedals(car, 0, 0, 0);
    car->inputs.handbrakeInput = 1;
    Seconds(8);
    EXPECT_FLOAT_EQ(car->handbrakeInput, 1.0f);
    EXPECT_LT(car->speed, 0.5f);
}

TEST_F(VehicleTest, ChaseCameraSitsBehindThePlayerVehicleAtItsDistance) {
    GameObject::Create("Manager")->AddComponent<Rovan_SceneManager>();
    Flat();
    // Off the centre line, so a camera that ignored the truck's x would miss by 3 m.
    auto* car = Truck({3, 0, 0});
    Rovan_API::RegisterPlayerVehicle(car);
    auto* cam = GameObject::Create("Camera")->AddComponent<Rovan_Camera>();
    cam->TPSDistance = 10;
    cam->TPSHeight = 3;
    // A single frame: the camera must take its place at once, not drift towards it.
    Step(1, kFrame);
    const Vector3 p = cam->transform()->position();
    const Vector3 t = car->transform()->position();
    EXPECT_NEAR(p.x, t.x, 0.05f);
    EXPECT_NEAR(p.z, t.z - 10.0f, 0.05f) << "behind the truck, which faces +z";
    EXPECT_NEAR(p.y, t.y + 3.0f, 0.05f);
    // Allows about 26 degrees off +z. Looking down from 3 m up and 10 m back takes about 17
    // degrees, which gives roughly 0.96.
    EXPECT_GT(glm::dot(cam->transform()->forward(), Vector3{0, 0, 1}), 0.9f) << "looks at the truck";
}

TEST_F(VehicleTest, EachPackageLampFollowsItsOwnControllerState) {
    using LT = Rovan_Light::LightType;
    using Ind = Rovan_CarControllerV3::IndicatorsOn;
    struct Case {
        const char* name;
        LT type;
        float x;  // lamp side on the truck, negative to the left
        void (*set)(Rovan_CarControllerV3*);
        bool lit;
    };
    // The cases come in lit and dark pairs. A head lamp lights on either beam, while a high-beam
    // lamp needs the high beam itself.
    const Case cases[] = {
        {"head lamp, all off", LT::HeadLight, 0, [](Rovan_CarControllerV3*) {}, false},
        {"head lamp on low beam", LT::HeadLight, 0, [](Rovan_CarControllerV3* c) { c->lowBeamHeadLightsOn = true; }, true},
        {"head lamp on high beam", LT::HeadLight, 0, [](Rovan_CarControllerV3* c) { c->highBeamHeadLightsOn = true; }, true},
        {"high-beam lamp on low beam", LT::HighBeamHeadLight, 0,
         [](Rovan_CarControllerV3* c) { c->lowBeamHeadLightsOn = true; }, false},
        {"high-beam lamp on high beam", LT::HighBeamHeadLight, 0,
         [](Rovan_CarControllerV3* c) { c->highBeamHeadLightsOn = true; }, true},
        {"left indicator, left blinking", LT::Indicator, -1, [](Rovan_CarControllerV3* c) { c->indicatorsOn = Ind::Left; }, true},
        {"right indicator, left blinking", LT::Indicator, 1, [](Rovan_CarControllerV3* c) { c->indicatorsOn = Ind::Left; }, false},
        {"right indicator, hazards", LT::Indicator, 1, [](Rovan_CarControllerV3* c) { c->indicatorsOn = Ind::All; }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        World::Reset();
        Flat();
        auto* car = Truck();
        GameObject* lamp = GameObject::Create("Lamp", car->transform());
        // Both indicator lamps have the same type, so the sign of x is the only thing that tells
        // left from right.
        lamp->transform()->SetLocalPosition({c.x, 1, 3});
        auto* light = lamp->AddComponent<Light>();
        auto* rl = lamp->AddComponent<Rovan_Light>();
        rl->lightType = c.type;
        rl->defaultIntensity = 1.5f;
        c.set(car);
        Step(5, kFrame);  // 0.1 s: inside the lit half of a blink
        EXPECT_FLOAT_EQ(light->intensity, c.lit ? 1.5f : 0.0f);
    }
}

TEST_F(VehicleTest, WheelsInTheAirHangAtFullTravelAndAreNotGrounded) {
    Flat();
    auto* car = Truck({0, 6, 0});
    // After 0.04 s the truck has fallen less than a centimetre, so its wheels are still far above
    // the ground.
    Step(2, kFrame);
    for (WheelCollider* w : car->AllWheelColliders()) {
        SCOPED_TRACE(w->gameObject()->name());
        EXPECT_FALSE(w->isGrounded());
        WheelHit hit;
        EXPECT_FALSE(w->GetGroundHit(hit));
        Vector3 p;
        Quaternion q;
        w->GetWorldPose(p, q);
        // The collider's own centre marks the top of the travel and the pose gives where the wheel
        // hangs, so the drop between them is the suspension's extension.
        const Vector3 top = w->transform()->TransformPoint(w->center);
        EXPECT_NEAR(top.y - p.y, w->suspensionDistance, 0.02f) << "hangs a full suspension travel below";
    }
    // The fall of 6 m takes a little over a second; the rest lets the truck settle.
    Seconds(3);
    for (WheelCollider* w : car->AllWheelColliders()) {
        SCOPED_TRACE(w->gameObject()->name());
        WheelHit hit;
        // Fatal on failure, because the hit's collider is read next and would not have been filled
        // in.
        ASSERT_TRUE(w->GetGroundHit(hit));
        EXPECT_EQ(hit.collider->gameObject()->name(), "Ground");
        EXPECT_GT(hit.force, 1000.0f) << "carries its share of the truck";
    }
}

}  // namespace

namespace {

class CruiseMergeTest : public testing_support::WorldTest {};

// A wheel found when the controller was created and then set up again by the
// chassis counts once: listed twice it got half the drive.
TEST_F(CruiseMergeTest, EachWheelColliderIsDrivenOnce) {
    GameObject* root = GameObject::Create("Truck");
    content::trucks::BuildTruckChassis(root);
    auto* car = root->GetComponent<Rovan_CarControllerV3>();
    Step(1);
    ASSERT_EQ(car->wheels.size(), 4u);
    // Compares each pair once, which makes six comparisons for four wheels.
    for (std::size_t i = 0; i < car->wheels.size(); ++i)
        for (std::size_t j = i + 1; j < car->wheels.size(); ++j)
            EXPECT_NE(car->wheels[i].collider.get(), car->wheels[j].collider.get());
    int powered = 0;
    for (auto& w : car->wheels) powered += w.power ? 1 : 0;
    EXPECT_EQ(powered, 2) << "the rear wheels drive";
}

// The cruise requests are merged after the driver's pedals are mapped, and
// before the fuel, gear and clamp rules.
TEST_F(CruiseMergeTest, CruiseRequestsMergeIntoTheDriversInputs) {
    struct Case {
        const char* what;
        bool active;
        // What the driver asks for, then what cruise asks for. The merge takes the larger throttle
        // and the larger brake, but a cruise brake zeroes the throttle: driver 0.8 against cruise
        // brake 0.4 gives 0 and 0.4.
        float driverThrottle, driverBrake, cruiseThrottle, cruiseBrake;
        void (*setup)(Rovan_CarControllerV3*);
        float throttle, brake;  // merged
        bool activeAfter;
    };
    auto none = [](Rovan_CarControllerV3*) {};
    const Case cases[] = {
        {"off: the driver's pedals alone", false, 0.2f, 0, 0.7f, 0, none, 0.2f, 0, false},
        {"cruise throttle above the driver's", true, 0.2f, 0, 0.7f, 0, none, 0.7f, 0, true},
        {"driver's throttle above cruise's", true, 0.9f, 0, 0.3f, 0, none, 0.9f, 0, true},
        {"cruise brake cuts the throttle", true, 0.8f, 0, 0.5f, 0.4f, none, 0, 0.4f, true},
        {"cruise brake below the driver's", true, 0, 0.08f, 0, 0.05f, none, 0, 0.08f, true},
        {"driver's brake above 0.1 ends cruise", true, 0, 0.3f, 0.9f, 0.6f, none, 0, 0.3f, false},
        {"driver's brake of exactly 0.1 does not", true, 0, 0.1f, 0.9f, 0, none, 0.9f, 0.1f, true},
        {"no fuel: no throttle after the merge", true, 0, 0, 0.9f, 0, [](Rovan_CarControllerV3* c) { c->fuelTank = 0; },
         0, 0, true},
        {"engine off: no throttle after the merge", true, 0, 0, 0.9f, 0,
         [](Rovan_CarControllerV3* c) { c->KillEngine(); }, 0, 0, true},
        {"requests above 1 are clamped", true, 0, 0, 3.0f, 0, none, 1, 0, true},
        {"not in the driver's control: nothing merged", true, 0.5f, 0, 0.9f, 0,
         [](Rovan_CarControllerV3* c) { c->canControl = false; }, 0, 0, true},
        {"driven from outside: nothing merged", true, 0, 0, 0.9f, 0.5f,
         [](Rovan_CarControllerV3* c) { c->externalController = true; }, 0, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        World::Reset();
        Rovan_Settings::Instance()->autoReverse = false;  // the brake at a standstill keeps the forward gear
        GameObject* g = GameObject::Create("Ground");
        g->transform()->SetPosition({0, -0.5f, 0});
        g->AddComponent<BoxCollider>()->SetSize({100, 1, 100});
        GameObject* root = GameObject::Create("Truck");
        content::trucks::BuildTruckChassis(root);
        auto* car = root->GetComponent<Rovan_CarControllerV3>();
        Step(5);
        c.setup(car);
        car->inputs.throttleInput = c.driverThrottle;
        car->inputs.brakeInput = c.driverBrake;
        // The cruise fields are written directly, with no cruise component in the world to
        // overwrite them before the merge.
        car->cruiseControlActive = c.active;
        car->cruiseThrottleInput = c.cruiseThrottle;
        car->cruiseBrakeInput = c.cruiseBrake;
        // One frame only: the merge, the end of cruise and the later limits must all show in the
        // same frame.
        Step(1);
        EXPECT_NEAR(car->throttleInput, c.throttle, 1e-5f);
        EXPECT_NEAR(car->brakeInput, c.brake, 1e-5f);
        EXPECT_EQ(car->cruiseControlActive, c.activeAfter);
        // When the driver's brake ends cruise, its requests must be cleared as well, so that old
        // values cannot act if cruise is switched on again. A case that began with cruise off is
        // not held to this.
        if (!c.activeAfter && c.active) {
            EXPECT_EQ(car->cruiseThrottleInput, 0.0f);
            EXPECT_EQ(car->cruiseBrakeInput, 0.0f);
        }
    }
}

// An empty tank stops the pulling: the truck burns fuel as it drives and coasts once it is gone.
TEST_F(CruiseMergeTest, ATruckThatRunsDryStopsPulling) {
    GameObject* g = GameObject::Create("Ground");
    g->transform()->SetPosition({0, -0.5f, 0});
    g->AddComponent<BoxCollider>()->SetSize({100, 1, 4000});
    GameObject* root = GameObject::Create("Truck");
    content::trucks::BuildTruckChassis(root);
    auto* car = root->GetComponent<Rovan_CarControllerV3>();
    car->fuelTank = 0.3f;
    car->inputs.throttleInput = 1;
    float top = 0;
    // At most 1800 frames, which is 30 s at 60 frames a second, and it ends in the frame the tank
    // runs dry.
    for (int i = 0; i < 60 * 30 && car->fuelTank > 0; ++i) {
        Step(1);
        top = std::max(top, car->speed);
    }
    // Exact zero is expected, so the last burn has to stop at empty and not dip below it.
    ASSERT_EQ(car->fuelTank, 0.0f) << "burnt within 30 s of full throttle";
    EXPECT_GT(top, 20.0f);
    // Read in the first dry frame with the pedal still down; the speed 120 frames later must be
    // lower, so the truck is coasting.
    const float atEmpty = car->speed;
    Step(120);
    EXPECT_EQ(car->throttleInput, 0.0f);
    EXPECT_LT(car->speed, atEmpty) << "no more drive: it slows down";
    EXPECT_EQ(car->fuelTank, 0.0f) << "never below empty";
}

}  // namespace
