// The world around the road: the road boundary builder, the camera switch and
// height pin, the minimap cameras and icon, the wheel follower, the trigger
// animation, the spinning prop and the panel zones.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/Engine.h"
#include "engine/anim/Animator.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Rigidbody.h"
#include "engine/physics/WheelCollider.h"
#include "engine/render/CameraRig.h"
#include "game/truck/CustomLockCameraY.h"
#include "game/truck/Enter.h"
#include "game/truck/Enter1.h"
#include "game/truck/EnterShow.h"
#include "game/truck/KRVWHEEL.h"
#include "game/truck/Mine1.h"
#include "game/truck/MinimapFollow.h"
#include "game/truck/MiniMap.h"
#include "game/truck/PlayAnimationOnTrigger.h"
#include "game/truck/RoadBoundaryPath.h"
#include "game/truck/RotationWindTurbine.h"
#include "game/truck/ScriptSwitchCamera.h"
#include "game/truck/StayInside1.h"
#include "tests/support/WorldTest.h"

namespace {

using namespace engine;

// Shared by the tests that need a world. The helpers only build or look things up; checking is
// left to the tests.
class WorldHelpersTest : public testing_support::WorldTest {
protected:
    void SetUp() override {
        // The base class sets up first, then the tags are defined, so that a test can give them to
        // its objects from its first line on.
        WorldTest::SetUp();
        for (const char* t : {"CarPlayer", "TruckPlayer", "MiniMapCamera"}) Tags::Define(t);
    }
    // The two minimap cameras: the top one (MiniMap) and the tilted one (Mine1).
    struct MinimapCameras {
        GameObject* top;
        GameObject* tilted;
    };
    // Neither camera is placed or turned, so both start at the origin without rotation. The tests
    // that use this helper compare rotations only.
    static MinimapCameras MakeMinimapCameras() {
        GameObject* top = GameObject::Create("Top");
        top->AddComponent<MiniMap>();
        GameObject* tilted = GameObject::Create("Tilted");
        tilted->AddComponent<Mine1>();
        return {top, tilted};
    }
    // The road object stays at the origin, so world points and the stored local points are the
    // same numbers here. The default width of 8 puts the walls 4 m from the middle line.
    static RoadBoundaryPath* Path(std::initializer_list<Vector3> points, float width = 8) {
        auto* p = GameObject::Create("Road")->AddComponent<RoadBoundaryPath>();
        p->allowedRoadWidth = width;
        for (const Vector3& v : points) p->AddWorldPoint(v);
        return p;
    }
    // Gives null both when nothing was built and when the holder lacks that wall, so the callers
    // assert the result or build a road known to have it. The number in a name is that of the road
    // segment, counted from 0.
    static Transform* Wall(RoadBoundaryPath* p, const std::string& name) {
        Transform* holder = p->transform()->Find(RoadBoundaryPath::GeneratedHolderName);
        return holder ? holder->Find(name) : nullptr;
    }
    static bool Near(const Vector3& a, const Vector3& b, float eps = 1e-3f) { return math::Distance(a, b) <= eps; }
};

// ---------------------------------------------------------------- road boundary

TEST_F(WorldHelpersTest, AStraightRoadGetsOneWallEachSide) {
    // One segment of 10 m along z. The middles of its walls lie at z = 5, 4 m to either side, and
    // at half the wall height, 2.5 / 2 = 1.25. For a road running towards +z, LeftWall is the one
    // at +x; the other tests depend on this sign too.
    RoadBoundaryPath* p = Path({{0, 0, 0}, {0, 0, 10}});
    p->BuildBoundary();
    Transform* left = Wall(p, "LeftWall_0");
    Transform* right = Wall(p, "RightWall_0");
    ASSERT_NE(left, nullptr);
    ASSERT_NE(right, nullptr);
    EXPECT_TRUE(Near(left->position(), {4, 1.25f, 5}));
    EXPECT_TRUE(Near(right->position(), {-4, 1.25f, 5}));
    for (Transform* w : {left, right}) {
        auto* box = w->gameObject()->GetComponent<BoxCollider>();
        ASSERT_NE(box, nullptr);
        EXPECT_FALSE(box->isTrigger());
        // Thickness, height and length. The length is the segment's 10 m plus 0.45 m, and the
        // corner tests take off the same 0.45 to get back to the true ends.
        EXPECT_TRUE(Near(box->size(), {0.3f, 2.5f, 10.45f}));
        EXPECT_EQ(w->gameObject()->GetComponents<Component>().size(), 2u);  // its transform and the box
    }
    EXPECT_TRUE(log().contains("RoadBoundaryPath: Connected vertical boundary walls rebuilt."));
}

TEST_F(WorldHelpersTest, CornersAreMitredOrCappedAndNearDuplicatesDropped) {
    struct Case {
        const char* what;
        std::vector<Vector3> points;
        float width;
        const char* wall;    // the wall whose start is checked
        Vector3 wallStart;   // world point of its start end (at the points' height)
    };
    // In the U-turn the way out runs towards -z, so the left side changes from +x to -x and the
    // wall starts at (-4, 0, 10). A width of 0.2 would give a half width of 0.1, which is raised
    // to 0.25. In the last row only the distance on the ground counts, so 3 cm is too near even
    // with 2 m of height between the points.
    const Case cases[] = {
        // The corner point moves half x root 2 (5.657 m) along the mitre: to (4, 0, 6).
        {"right-angle corner: offset half times root 2", {{0, 0, 0}, {0, 0, 10}, {10, 0, 10}}, 8, "LeftWall_1",
         {4, 0, 6}},
        {"U-turn: the outgoing side, factor 1", {{0, 0, 0}, {0, 0, 10}, {0, 0, 0.5f}}, 8, "LeftWall_1",
         {-4, 0, 10}},
        {"minimum half width", {{0, 0, 0}, {0, 0, 10}}, 0.2f, "LeftWall_0", {0.25f, 0, 0}},
        {"a point 3 cm off, 2 m higher, is dropped", {{0, 0, 0}, {0.03f, 2, 0}, {0, 0, 10}}, 8, "LeftWall_0",
         {4, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        World::Reset();
        RoadBoundaryPath* p = GameObject::Create("Road")->AddComponent<RoadBoundaryPath>();
        p->allowedRoadWidth = c.width;
        for (const Vector3& v : c.points) p->AddWorldPoint(v);
        p->BuildBoundary();
        Transform* w = Wall(p, c.wall);
        ASSERT_NE(w, nullptr);
        auto* box = w->gameObject()->GetComponent<BoxCollider>();
        const float len = box->size().z - 0.45f;
        // Goes back from the box's middle to its start on the ground. On the straight road that is
        // (4, 1.25, 5) less 5 m along the wall and 1.25 m of height, which gives (4, 0, 0).
        const Vector3 start = w->position() - w->forward() * (len * 0.5f) - Vector3(0, 1.25f, 0);
        EXPECT_TRUE(Near(start, c.wallStart, 2e-3f)) << fmt::Vec(start, 3);
    }
    // A hairpin sharper than the cap: factor 4.
    World::Reset();
    // The road nearly doubles back, and a full mitre would be about 20 times the half width, some
    // 80 m away from the corner. The cap of 4 holds it to 4 x 4 = 16 m.
    RoadBoundaryPath* p = Path({{0, 0, 0}, {0, 0, 10}, {1, 0, 0}});
    p->BuildBoundary();
    Transform* w = Wall(p, "LeftWall_0");
    const float len = w->gameObject()->GetComponent<BoxCollider>()->size().z - 0.45f;
    // The first wall ends at the corner, so here half the length is added, where the start of a
    // wall needed it taken off.
    const Vector3 end = w->position() + w->forward() * (len * 0.5f) - Vector3(0, 1.25f, 0);
    EXPECT_NEAR(math::Distance(end, {0, 0, 10}), 16.0f, 0.01f);
}

TEST_F(WorldHelpersTest, TooFewPointsLeaveNoWallsAndThePathCanBeUndoneAndCleared) {
    RoadBoundaryPath* p = Path({{0, 0, 0}, {0, 0, 10}});
    p->BuildBoundary();
    p->UndoLastPoint();
    p->BuildBoundary();  // the old walls go first
    // The holder is looked up only after a frame, so the test does not depend on whether the old
    // walls go at once or at the end of the frame.
    Step();
    EXPECT_EQ(p->transform()->Find(RoadBoundaryPath::GeneratedHolderName), nullptr);
    EXPECT_TRUE(log().contains("RoadBoundaryPath: Draw at least two points first."));
    // There are two points again, but they lie only about 1.4 cm apart and count as one. Building
    // must then stop with the other message, not the one about too few points.
    p->AddWorldPoint({0.01f, 0, 0.01f});
    p->BuildBoundary();
    EXPECT_TRUE(log().contains("RoadBoundaryPath: Add points farther apart."));
    p->ClearPath();
    // Undoing on an empty path must do nothing, rather than remove from an empty list.
    p->UndoLastPoint();  // nothing left to undo
    EXPECT_TRUE(p->Points().empty());
    // Points live in local space: moving the object moves the path.
    p->transform()->SetPosition({100, 0, 0});
    p->AddWorldPoint({100, 0, 5});
    // The object stands at x = 100, so the world point (100, 0, 5) is kept as (0, 0, 5).
    EXPECT_EQ(p->Points().back(), Vector3(0, 0, 5));
}

// ---------------------------------------------------------------- cameras

TEST_F(WorldHelpersTest, TheCameraSwitchShowsOneCameraAtATime) {
    auto* sw = GameObject::Create("Switch")->AddComponent<ScriptSwitchCamera>();
    // Called before either camera is set: this must log the message and return, without touching a
    // null camera.
    sw->SwitchToNoise();
    EXPECT_TRUE(log().contains("ScriptSwitchCamera: دوربینها در Inspector تنظیم نشدهاند."));
    GameObject* main = GameObject::Create("Main");
    GameObject* ring = GameObject::Create("Ring");
    sw->MainCamera = main;
    sw->RingCamera = ring;
    // Both objects are active at first, so this shows that one is switched off and not merely that
    // the other is switched on. Switching back below needs both to change.
    sw->SwitchToNoise();
    EXPECT_FALSE(main->activeSelf());
    EXPECT_TRUE(ring->activeSelf());
    EXPECT_TRUE(log().contains("RingCamera فعال شد."));
    sw->SwitchTOMain();
    EXPECT_TRUE(main->activeSelf());
    EXPECT_FALSE(ring->activeSelf());
    EXPECT_TRUE(log().contains("MainCamera فعال شد."));
}

TEST_F(WorldHelpersTest, TheHeightPinActsOnlyAtTheLastStage) {
    GameObject* go = GameObject::Create("Rig");
    go->transform()->SetPosition({1, 2, 3});
    auto* vcam = go->AddComponent<VirtualCamera>();
    auto* pin = go->AddComponent<CustomLockCameraY>();
    // A full update passes through the stages, and the pin replaces the height only: y goes from 2
    // to 10, its value when nothing is set, while x and z stay at 1 and 3.
    EXPECT_TRUE(Near(vcam->UpdateCameraState(0.02f).RawPosition, {1, 10, 3}));
    CameraState s;
    s.RawPosition = {4, 5, 6};
    // Calls the callback by hand for three stages, on a state whose height of 5 differs from the
    // pin's 10, so that acting in one of them would show at once.
    for (CameraStage stage : {CameraStage::Body, CameraStage::Aim, CameraStage::Noise}) {
        pin->PostPipelineStageCallback(*vcam, stage, s, 0.02f);
        EXPECT_EQ(s.RawPosition, Vector3(4, 5, 6));
    }
}

TEST_F(WorldHelpersTest, MinimapCamerasFollowTheTruckFromAbove) {
    GameObject* top = GameObject::Create("Top");
    top->transform()->SetPosition({0, 120, 0});
    top->AddComponent<MiniMap>();
    GameObject* tilted = GameObject::Create("Tilted");
    tilted->transform()->SetPosition({0, 60, 0});
    tilted->AddComponent<Mine1>();
    Step();  // no truck: nothing moves
    EXPECT_EQ(top->transform()->position(), Vector3(0, 120, 0));
    GameObject* truck = GameObject::Create("Truck");
    truck->SetTag("CarPlayer");
    // The truck gets a height and a turn as well as a place, to show what the cameras take over:
    // x, z and the heading, but not the height of 2.
    truck->transform()->SetPositionAndRotation({30, 2, -40}, math::Euler(0, 75, 0));
    Step();
    EXPECT_TRUE(Near(top->transform()->position(), {30, 120, -40}));
    // The tilted camera also stands straight above the truck. Only its pitch of 30 degrees sets it
    // apart from the top one with 90; it is not moved back to make up for the tilt.
    EXPECT_TRUE(Near(tilted->transform()->position(), {30, 60, -40}));
    EXPECT_LT(math::Angle(top->transform()->rotation(), math::Euler(90, 75, 0)), 0.01f);
    EXPECT_LT(math::Angle(tilted->transform()->rotation(), math::Euler(30, 75, 0)), 0.01f);
}

TEST_F(WorldHelpersTest, MinimapCamerasTurnWithTheTruckAfterEachTurn) {
    const auto [top, tilted] = MakeMinimapCameras();
    // Gives the truck a parent, so that its heading in the world can change while its own local
    // rotation stays as it was.
    GameObject* yard = GameObject::Create("Yard");
    GameObject* truck = GameObject::Create("Truck", yard->transform());
    truck->SetTag("CarPlayer");
    struct Case {
        const char* what;
        std::function<void()> turn;
        float yaw;
    };
    // The truck stands at 200 degrees when its parent turns by 30, hence 230. A camera that
    // watches only the truck's local rotation would stay at 200. In the last case the tag moves to
    // an object without a parent, so a remembered truck would be the wrong one.
    const Case cases[] = {
        {"the truck turned", [&] { truck->transform()->SetRotation(math::Euler(0, 75, 0)); }, 75},
        {"the truck turned again", [&] { truck->transform()->SetRotation(math::Euler(0, 200, 0)); }, 200},
        {"the truck's parent turned", [&] { yard->transform()->SetRotation(math::Euler(0, 30, 0)); }, 230},
        {"another truck tagged in its place", [&] {
             truck->SetTag("Untagged");
             GameObject* other = GameObject::Create("Other");
             other->SetTag("CarPlayer");
             other->transform()->SetRotation(math::Euler(0, 310, 0));
         }, 310},
    };
    for (const Case& c : cases) {
        c.turn();
        Step();
        EXPECT_LT(math::Angle(top->transform()->rotation(), math::Euler(90, c.yaw, 0)), 0.01f) << c.what;
        EXPECT_LT(math::Angle(tilted->transform()->rotation(), math::Euler(30, c.yaw, 0)), 0.01f) << c.what;
    }
}

TEST_F(WorldHelpersTest, MinimapCamerasTurnExactlyAsTheEnginesEulerTurn) {
    const auto [top, tilted] = MakeMinimapCameras();
    GameObject* truck = GameObject::Create("Truck");
    truck->SetTag("CarPlayer");
    // Some turns include pitch and roll, and two lie near or beyond the ends of the 0 to 360
    // range, where a heading worked out by another route could round differently.
    const Vector3 turns[] = {{0, 0, 0}, {0, 75, 0}, {0, 200, 0}, {0, -30, 0}, {10, 120, 5}, {-4, 359.9f, 2}};
    for (const Vector3& e : turns) {
        truck->transform()->SetRotation(math::Euler(e));
        Step();
        // Read back from the truck, because the angles that come out of a rotation need not be the
        // ones put in; -30, for example, may return as 330.
        const float yaw = truck->transform()->eulerAngles().y;
        for (auto [camera, pitch] : {std::pair{top, 90.0f}, std::pair{tilted, 30.0f}}) {
            Transform* twin = GameObject::Create("Twin")->transform();  // turned by hand, as the Euler turn says
            // The twin is turned through the same setter as the camera, so whatever that setter
            // does to a rotation happens to both and only the calculation is compared.
            twin->SetRotation(math::Euler(pitch, yaw, 0));
            const Quaternion got = camera->transform()->rotation(), want = twin->rotation();
            // Compares the raw bytes. This is stricter than comparing numbers: it tells 0 from -0,
            // and a difference in the last digit fails as well.
            EXPECT_EQ(std::memcmp(&got, &want, sizeof got), 0)
                << "truck at (" << e.x << ", " << e.y << ", " << e.z << "), pitch " << pitch << ": bit for bit";
        }
    }
}

TEST(MinimapHeadingTest, TheHeadingIsBitForBitTheYOfTheEnginesEulerAngles) {
    // Plain headings, headings with pitch and roll, the wrap at 360 and below
    // 0, the gimbal lock either way (the roll folded into the heading), and a
    // rotation not of unit length.
    const Quaternion turns[] = {
        Quaternion(1, 0, 0, 0),       math::Euler(0, 75, 0),     math::Euler(0, -30, 0),
        math::Euler(10, 120, 5),      math::Euler(-4, 359.9f, 2), math::Euler(0, 359.99999f, 0),
        math::Euler(0, 180, 0),       math::Euler(170, 20, -60),  math::Euler(90, 40, 10),
        math::Euler(-90, 200, 30),    math::Euler(89.99999f, 15, 3),
        math::Euler(25, 250, 0) * 2.0f,
    };
    // No world is needed, as `HeadingDegrees` takes only a rotation. It must agree with the y of
    // the engine's full conversion in every bit, so a change to either one has to keep the same
    // rounding, also near straight up and straight down.
    for (const Quaternion& q : turns) {
        const float got = minimap::HeadingDegrees(q), want = math::EulerAngles(q).y;
        EXPECT_EQ(std::memcmp(&got, &want, sizeof got), 0)
            << "(" << q.w << ", " << q.x << ", " << q.y << ", " << q.z << "): " << got << " against " << want;
    }
}

TEST_F(WorldHelpersTest, TheMinimapIconStaysWithinItsRadius) {
    struct Case {
        const char* what;
        Vector3 icon;
        Vector3 expected;
    };
    // Camera at (0, 10.5, 0): the centre is (0, 10, 0).
    const Case cases[] = {
        {"12 away is pulled to 10 along the same direction", {12, 10, 0}, {10, 10, 0}},
        {"height counts in the distance", {0, 22, 0}, {0, 20, 0}},
        {"inside stays", {3, 10, 4}, {3, 10, 4}},
        {"at the centre stays", {0, 10, 0}, {0, 10, 0}},
    };
    GameObject* cam = GameObject::Create("MinimapCam");
    cam->SetTag("MiniMapCamera");
    cam->transform()->SetPosition({0, 10.5f, 0});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GameObject* icon = GameObject::Create("Icon");  // no parent: it stays where it is put
        icon->transform()->SetPosition(c.icon);
        icon->AddComponent<StayInside1>()->MiniMapSize = 10;
        Step();
        EXPECT_TRUE(Near(icon->transform()->position(), c.expected)) << fmt::Vec(icon->transform()->position(), 3);
        // Removes the icon at once, so only the icon of the current row is in the world during a
        // step.
        DestroyImmediate(icon);
    }
    // Under a truck it follows the truck's x and z at its own height.
    GameObject* truck = GameObject::Create("Truck");
    GameObject* icon = GameObject::Create("Icon", truck->transform());
    icon->transform()->SetLocalPosition({0, 10, 0});
    icon->AddComponent<StayInside1>()->MiniMapSize = 10;
    // The truck moves, not the icon. The icon ends up at (5, 10, 0), 5 m from the centre and so
    // within the radius, which shows its place before any pull.
    truck->transform()->SetPosition({5, 0, 0});
    Step();
    EXPECT_TRUE(Near(icon->transform()->position(), {5, 10, 0}));
}

// ---------------------------------------------------------------- wheel follower

TEST_F(WorldHelpersTest, TheWheelModelFollowsItsColliderWithItsOffset) {
    GameObject* car = GameObject::Create("Car");
    car->AddComponent<Rigidbody>()->SetUseGravity(false);
    GameObject* wheel = GameObject::Create("Wheel", car->transform());
    wheel->transform()->SetLocalPosition({1, 0, 2});
    auto* wc = wheel->AddComponent<WheelCollider>();
    // The model is not a child of the wheel or the car, so it can only reach the wheel's pose
    // through the follower.
    GameObject* model = GameObject::Create("Model");
    auto* follow = wheel->AddComponent<KRVWHEEL>();
    follow->model = model->transform();
    Step(2, 0.02f);
    Vector3 p;
    Quaternion r;
    // The expected pose is asked from the collider after the step, so the test needs no figures of
    // its own for suspension or wheel spin.
    wc->GetWorldPose(p, r);
    EXPECT_TRUE(Near(model->transform()->position(), p));
    EXPECT_LT(math::Angle(model->transform()->rotation(), r), 0.01f);
    follow->elur = {0, 90, 0};  // takes effect in the next step
    Step(1, 0.02f);
    wc->GetWorldPose(p, r);
    // The offset is multiplied on the right, which means it turns about the wheel's own axes. On
    // the left it would turn about the world's.
    EXPECT_LT(math::Angle(model->transform()->rotation(), r * math::Euler(0, 90, 0)), 0.01f);
}

// ---------------------------------------------------------------- trigger animation

TEST_F(WorldHelpersTest, TheTriggerAnimationScrubsWhileAPlayerVehicleIsInside) {
    GameObject* gate = GameObject::Create("Gate");
    GameObject* arm = GameObject::Create("Arm", gate->transform());
    auto* anim = arm->AddComponent<Animator>();
    auto controller = std::make_shared<AnimatorController>();
    controller->AddState("Open", 1.0f);
    anim->runtimeAnimatorController = controller;
    auto* scrub = gate->AddComponent<PlayAnimationOnTrigger>();
    scrub->animationName = "Open";
    scrub->animationDuration = 1.0f;
    // Adding the component has to switch the animator off straight away, before any frame, or the
    // clip would play by itself.
    EXPECT_FALSE(anim->enabled());

    GameObject* truck = GameObject::Create("Truck");
    truck->SetTag("CarPlayer");
    // The tag is on the truck only, and its two colliders are on child objects. The trigger
    // therefore has to look above the collider it is given, and count both as the same vehicle.
    auto* body = GameObject::Create("Body", truck->transform())->AddComponent<BoxCollider>();
    auto* trailer = GameObject::Create("Trailer", truck->transform())->AddComponent<BoxCollider>();
    GameObject* stranger = GameObject::Create("Stranger");
    auto* other = stranger->AddComponent<BoxCollider>();

    scrub->OnTriggerEnter(*other);  // another tag: nothing
    Step(5, 0.1f);
    EXPECT_EQ(scrub->scrubPosition(), 0.0f);
    scrub->OnTriggerEnter(*body);
    scrub->OnTriggerEnter(*trailer);  // the same vehicle: no second start
    Step(5, 0.1f);  // 0.1 of a run a frame
    // With a duration of 1 s each frame of 0.1 s adds 0.1, so five frames give 0.5. A second start
    // by the trailer's collider would show up as another value.
    EXPECT_NEAR(scrub->scrubPosition(), 0.5f, 1e-4f);
    EXPECT_TRUE(anim->enabled());
    scrub->OnTriggerExit(*body);  // the trailer is still inside
    scrub->OnTriggerExit(*other);
    Step(3, 0.1f);
    // Still running forward, 0.5 + 3 x 0.1 = 0.8, since one collider of the vehicle is left
    // inside. The stranger's exit must not count as the truck leaving.
    EXPECT_NEAR(scrub->scrubPosition(), 0.8f, 1e-4f);
    scrub->OnTriggerExit(*trailer);  // the last one out: back from where it stands
    Step(4, 0.1f);
    // Runs back from 0.8, not from 1: four frames take off 0.4. The ten frames after that would
    // pass below 0, so the position has to stop there, and the animator goes off again.
    EXPECT_NEAR(scrub->scrubPosition(), 0.4f, 1e-4f);
    Step(10, 0.1f);
    EXPECT_EQ(scrub->scrubPosition(), 0.0f);
    EXPECT_FALSE(anim->enabled());

    scrub->animationDuration = 0;  // a full run in one frame
    scrub->OnTriggerEnter(*body);
    // With a duration of 0 there is nothing to divide by; the first frame already reaches the end
    // and the second must not go past 1.
    Step(2, 0.1f);
    EXPECT_EQ(scrub->scrubPosition(), 1.0f);
}

TEST_F(WorldHelpersTest, WithoutAnAnimatorTheTriggerAnimationSaysSoOnceAndStaysIdle) {
    GameObject* gate = GameObject::Create("Gate");
    auto* scrub = gate->AddComponent<PlayAnimationOnTrigger>();
    GameObject* truck = GameObject::Create("Truck");
    truck->SetTag("CarPlayer");
    scrub->OnTriggerEnter(*truck->AddComponent<BoxCollider>());
    Step(3);
    // One entry and three frames must give a single message, so the report must not come again on
    // each frame.
    EXPECT_EQ(log().count("Animator پیدا نشد!"), 1u);
    EXPECT_EQ(scrub->scrubPosition(), 0.0f);
}

// ---------------------------------------------------------------- props and zones

TEST_F(WorldHelpersTest, TheTurbineSpinsAboutItsOwnAxisEitherWay) {
    for (bool up : {true, false}) {
        GameObject* rotor = GameObject::Create("Rotor");
        rotor->transform()->SetRotation(math::Euler(90, 0, 0));
        auto* spin = rotor->AddComponent<RotationWindTurbine>();
        spin->RotateDirection = up;
        Step(1, 0.25f);  // 12.5 degrees
        // The speed is not set, and 12.5 degrees in 0.25 s means 50 degrees a second. The rotor is
        // tipped by 90 degrees, so its own axis and the world's up differ; the factor on the right
        // stands for a turn about its own.
        const Quaternion expected = math::Euler(90, 0, 0) * math::AngleAxis(up ? 12.5f : -12.5f, math::up());
        EXPECT_LT(math::Angle(rotor->transform()->rotation(), expected), 0.01f);
    }
}

TEST_F(WorldHelpersTest, ASpinningPropTurnsExactlyAsTheEnginesOwnTurnInOwnSpace) {
    struct Case {
        float speed;
        bool up;
    };
    // A negative speed downwards equals a positive one upwards, as both signs are multiplied
    // together. A speed of 0 is included because even an empty turn must give the same bits as the
    // engine's.
    const Case cases[] = {{50, true}, {50, false}, {37.3f, true}, {-20, true}, {-20, false}, {0, true}};
    for (const Case& c : cases) {
        const Quaternion start = math::Euler(90, 20, 0) * math::Euler(0, 33, 0);
        GameObject* rotor = GameObject::Create("Rotor");
        rotor->transform()->SetRotation(start);
        auto* spin = rotor->AddComponent<RotationWindTurbine>();
        spin->Speed = c.speed;
        spin->RotateDirection = c.up;
        GameObject* twin = GameObject::Create("Twin");
        twin->transform()->SetRotation(start);
        Step(1, 0.25f);
        // Runs after the step, while `Time::deltaTime` still holds the time of that frame. The
        // factors are multiplied in a fixed order, since another order could round differently and
        // break the exact comparison.
        twin->transform()->Rotate({0, c.speed * Time::deltaTime * (c.up ? 1.0f : -1.0f), 0}, false);
        const Quaternion got = rotor->transform()->localRotation(), want = twin->transform()->localRotation();
        EXPECT_EQ(std::memcmp(&got, &want, sizeof got), 0)
            << "speed " << c.speed << (c.up ? " up" : " down") << ": bit for bit";
    }
}

TEST_F(WorldHelpersTest, ASpinningPropTurnsExactlyAsTheEnginesTurnAfterEachChangeOfItsAngle) {
    // Frame after frame, with the rate, the direction and the frame time
    // changed between some of them (and changed back): each frame's turn is
    // the engine's own for that frame's angle.
    struct Frame {
        float speed;
        bool up;
        float dt;
    };
    // The angles in turn are 12.5 twice, -12.5 twice, -9.325, -3.73, 0, -2, -2 and 12.5. The two
    // turns of -2 come from different settings, and the last frame returns to the first angle. A
    // turn that is kept between frames must be renewed whenever speed, direction or frame time
    // changes, not just one of them.
    const Frame frames[] = {{50, true, 0.25f},  {50, true, 0.25f},  {50, false, 0.25f}, {50, false, 0.25f},
                            {37.3f, false, 0.25f}, {37.3f, false, 0.1f}, {0, true, 0.1f},   {-20, true, 0.1f},
                            {20, false, 0.1f},  {50, true, 0.25f}};
    const Quaternion start = math::Euler(90, 20, 0);
    GameObject* rotor = GameObject::Create("Rotor");
    rotor->transform()->SetRotation(start);
    auto* spin = rotor->AddComponent<RotationWindTurbine>();
    GameObject* twin = GameObject::Create("Twin");
    twin->transform()->SetRotation(start);
    int i = 0;
    for (const Frame& f : frames) {
        spin->Speed = f.speed;
        spin->RotateDirection = f.up;
        Step(1, f.dt);
        twin->transform()->Rotate({0, f.speed * Time::deltaTime * (f.up ? 1.0f : -1.0f), 0}, false);
        const Quaternion got = rotor->transform()->localRotation(), want = twin->transform()->localRotation();
        // Neither object is set back between frames, so a difference in one frame is carried into
        // the later ones; the frame number printed with the first failure shows where it began.
        EXPECT_EQ(std::memcmp(&got, &want, sizeof got), 0) << "frame " << i << ": bit for bit";
        ++i;
    }
}

TEST_F(WorldHelpersTest, PanelZonesShowAndHideTheirPanelOnAnyCollider) {
    struct Case {
        const char* what;
        // `Enter` and `enter` are two different classes whose names differ only in case, and they
        // do opposite things when something comes in.
        int kind;  // 0 Enter, 1 Enter1, 2 enter
        bool afterEnter, afterExit;
    };
    const Case cases[] = {
        {"Enter hides on both", 0, false, false},
        {"Enter1 hides on enter, shows on exit", 1, false, true},
        {"enter shows on enter, hides on exit", 2, true, false},
    };
    // This collider has no tag, unlike the vehicles in the gate test: the zones must react to
    // whatever enters.
    auto* anyone = GameObject::Create("Anyone")->AddComponent<BoxCollider>();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GameObject* panel = GameObject::Create("Panel");
        // The panel starts in the opposite state to the one expected after entering, so a zone
        // that does nothing fails the first check.
        panel->SetActive(!c.afterEnter);
        GameObject* zone = GameObject::Create("Zone");
        Behaviour* b = nullptr;
        // The comma joins both assignments into one statement, so the `if` covers the two of them
        // and `b` stays null unless one of the three kinds matches.
        if (c.kind == 0) zone->AddComponent<Enter>()->Panel = panel, b = zone->GetComponent<Enter>();
        if (c.kind == 1) zone->AddComponent<Enter1>()->Panel = panel, b = zone->GetComponent<Enter1>();
        if (c.kind == 2) zone->AddComponent<enter>()->Panel = panel, b = zone->GetComponent<enter>();
        // Called through the base class, so the zone's own method must override it with the same
        // signature in order to be reached.
        b->OnTriggerEnter(*anyone);
        EXPECT_EQ(panel->activeSelf(), c.afterEnter);
        b->OnTriggerExit(*anyone);
        EXPECT_EQ(panel->activeSelf(), c.afterExit);
    }
}

}  // namespace
