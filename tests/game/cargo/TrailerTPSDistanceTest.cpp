/*
 * Checks how the camera distance behind a truck is driven towards one of three targets: 10
 * normally, 15 with a trailer and the camera behind, 6 with a trailer and the camera in front. In
 * each frame the component finds its camera, picks the target from the trailer state and the rig's
 * side of the truck, and moves TPSDistance by at most speed times scaled time. The camera's own
 * field is the only store of the current distance, so the tests write it to choose a starting
 * point and read it after a step. The remaining tests cover the order of the camera lookup, broken
 * numbers and the message for a missing camera.
 */
#include "game/cargo/TrailerTPSDistance.h"

#include <gtest/gtest.h>

#include <limits>

#include "engine/vehicle/Rovan_Camera.h"
#include "tests/support/WorldTest.h"

namespace {

using namespace engine;

// The message says that the camera was not found. It is logged once per failed lookup, so counting
// it counts the lookups.
constexpr const char* kNoCamera = "TrailerTPSDistance: Rovan_Camera پیدا نشد.";

// The distance component on a camera rig whose package camera sits on a child,
// so that the rig's own position (the camera's side of the truck) stays where the test puts it.
class TrailerTPSDistanceTest : public testing_support::WorldTest {
protected:
    void SetUp() override {
        WorldTest::SetUp();
        truck = GameObject::Create("Truck")->transform();
        rig = GameObject::Create("RovanCamera=0");
        camera = GameObject::Create("Camera", rig->transform())->AddComponent<Rovan_Camera>();
        camera->TPSDistance = 10;
        distance = rig->AddComponent<TrailerTPSDistance>();
    }
    // Settles the distance at once and returns it.
    float Settle() {
        // At this speed a single step covers any gap, and because a step never passes the target,
        // the distance lands exactly on it.
        distance->transitionSpeed = 1e6f;
        Step();
        return camera->TPSDistance;
    }
    Transform* truck = nullptr;
    GameObject* rig = nullptr;
    Rovan_Camera* camera = nullptr;
    TrailerTPSDistance* distance = nullptr;
};

TEST_F(TrailerTPSDistanceTest, TargetByTrailerStateAndCameraSide) {
    struct Case {
        const char* what;
        bool trailer;
        bool withTruck;
        Vector3 truckEuler;  // the truck's heading
        Vector3 camera;      // the rig's position; the truck stands at the origin
        float expected;
    };
    // The side is the sign of the dot between the truck's flattened heading and the flattened
    // offset to the camera. For a truck facing +z and a camera at z = -12 it is negative, which
    // means behind and gives 15; zero or more gives 6. Turned by 180 degrees, the truck has the
    // camera at z = 12 behind it. When either flattened vector is too short to give a direction,
    // as with an offset of only 0.02 each way, the result falls back to 15.
    const Case cases[] = {
        {"no trailer", false, true, {0, 0, 0}, {0, 3, -12}, 10},
        {"trailer, camera behind", true, true, {0, 0, 0}, {0, 3, -12}, 15},
        {"trailer, camera in front", true, true, {0, 0, 0}, {0, 3, 12}, 6},
        {"trailer, camera exactly beside (dot 0)", true, true, {0, 0, 0}, {8, 3, 0}, 6},
        {"trailer, truck turned round, camera at +z is behind", true, true, {0, 180, 0}, {0, 3, 12}, 15},
        {"trailer, camera right above the truck", true, true, {0, 0, 0}, {0.02f, 9, 0.02f}, 15},
        {"trailer, truck pointing straight up (no heading)", true, true, {-90, 0, 0}, {0, 3, 12}, 15},
        {"trailer but no truck", true, false, {0, 0, 0}, {0, 3, 12}, 10},
    };
    for (const Case& c : cases) {
        truck->SetRotation(math::Euler(c.truckEuler));
        rig->transform()->SetPosition(c.camera);
        distance->trailerAttached = c.trailer;
        distance->truck = c.withTruck ? truck : nullptr;
        // The start value 1 equals none of the expected distances, so a component that did nothing
        // would fail every case.
        camera->TPSDistance = 1;
        EXPECT_FLOAT_EQ(Settle(), c.expected) << c.what;
    }
}

TEST_F(TrailerTPSDistanceTest, TheSettersDriveTheSameState) {
    rig->transform()->SetPosition({0, 3, 12});
    distance->SetTruck(truck);
    distance->SetTrailerAttached(true);
    EXPECT_FLOAT_EQ(Settle(), 6);
    distance->SetTrailerAttached(false);
    EXPECT_FLOAT_EQ(Settle(), 10);
}

TEST_F(TrailerTPSDistanceTest, EasesAtMostTransitionSpeedPerSecondOfGameTime) {
    rig->transform()->SetPosition({0, 3, -12});
    distance->truck = truck;
    distance->trailerAttached = true;  // towards 15 from 10
    // The default speed is 5 per second, so 0.1 s moves the distance by 0.5.
    Step(1, 0.1f);
    EXPECT_NEAR(camera->TPSDistance, 10.5f, 1e-4f);

    Time::timeScale = 0;
    Step(10, 0.1f);
    EXPECT_NEAR(camera->TPSDistance, 10.5f, 1e-4f);
    Time::timeScale = 1;

    // The gap is 0.2 and the step 0.5. The exact comparison below makes sure that the distance
    // neither overshoots to 15.3 nor stops just short.
    camera->TPSDistance = 14.8f;  // closer than one step: takes the target exactly
    Step(1, 0.1f);
    EXPECT_EQ(camera->TPSDistance, 15.0f);
    distance->trailerAttached = false;  // back down towards 10
    Step(1, 0.1f);
    EXPECT_NEAR(camera->TPSDistance, 14.5f, 1e-4f);
}

TEST_F(TrailerTPSDistanceTest, FindsTheCameraOnItselfOrAParent) {
    auto* own = GameObject::Create("Own");
    auto* ownCamera = own->AddComponent<Rovan_Camera>();
    ownCamera->TPSDistance = 3;
    own->AddComponent<TrailerTPSDistance>();

    // The two cameras start at 3 and 4 and both move up by 0.5 towards 10. The normal distance is
    // therefore not taken from the camera's value at the start, or neither would move.
    auto* parentCamera = GameObject::Create("Parent")->AddComponent<Rovan_Camera>();
    parentCamera->TPSDistance = 4;
    GameObject::Create("Child", parentCamera->transform())->AddComponent<TrailerTPSDistance>();
    Step(1, 0.1f);
    EXPECT_NEAR(ownCamera->TPSDistance, 3.5f, 1e-4f);
    EXPECT_NEAR(parentCamera->TPSDistance, 4.5f, 1e-4f);
    EXPECT_FALSE(log().contains(kNoCamera));
}

TEST_F(TrailerTPSDistanceTest, LookupPrefersItselfThenItsChildrenThenItsParents) {
    struct Case {
        const char* what;
        bool onSelf, onChild, onParent;
        int driven;  // 0 self, 1 child, 2 parent
    };
    const Case cases[] = {
        {"all three", true, true, true, 0},
        {"child and parent", false, true, true, 1},
        {"parent only", false, false, true, 2},
    };
    for (const Case& c : cases) {
        auto* parent = GameObject::Create("Rig");
        auto* self = GameObject::Create("Holder", parent->transform());
        auto* child = GameObject::Create("Lens", self->transform());
        child->SetActive(false);  // inactive children count as well
        Rovan_Camera* cameras[3] = {
            c.onSelf ? self->AddComponent<Rovan_Camera>() : nullptr,
            c.onChild ? child->AddComponent<Rovan_Camera>() : nullptr,
            c.onParent ? parent->AddComponent<Rovan_Camera>() : nullptr,
        };
        for (Rovan_Camera* cam : cameras)
            if (cam) cam->TPSDistance = 3;
        // The component is added after the cameras, since it searches as soon as it is added.
        self->AddComponent<TrailerTPSDistance>();
        Step(1, 0.1f);
        // The driven camera goes from 3 to 3.5 in one step. The others must keep 3 exactly where
        // they are found, which shows that a single camera is chosen and not all in reach.
        for (int i = 0; i < 3; ++i) {
            if (cameras[i]) {
                EXPECT_NEAR(cameras[i]->TPSDistance, i == c.driven ? 3.5f : 3.0f, 1e-4f) << c.what << " " << i;
            }
        }
        // Destroying the top object takes the holder and its child along, so no earlier component
        // runs during the next case.
        DestroyImmediate(parent);
    }
}

TEST_F(TrailerTPSDistanceTest, ABrokenDistanceOrSpeedNeverSpreads) {
    rig->transform()->SetPosition({0, 3, -12});
    camera->TPSDistance = std::numeric_limits<float>::quiet_NaN();  // takes the target instead of staying broken
    Step(1, 0.1f);
    EXPECT_EQ(camera->TPSDistance, 10.0f);
    // The target becomes 15 while the distance is 10. Used as it is, the negative speed would turn
    // each step into -0.5 and carry the distance away from the target.
    distance->transitionSpeed = -5;  // no speed: it stays, never runs away from the target
    distance->truck = truck;
    distance->trailerAttached = true;
    Step(3, 0.1f);
    EXPECT_EQ(camera->TPSDistance, 10.0f);
}

TEST_F(TrailerTPSDistanceTest, MissingCameraIsReportedAtEveryLookup) {
    auto* lonely = GameObject::Create("Lonely");
    auto* d = lonely->AddComponent<TrailerTPSDistance>();  // Awake and OnEnable
    EXPECT_EQ(log().count(kNoCamera), 2u);
    Step(3);  // and every frame while it stays missing
    EXPECT_EQ(log().count(kNoCamera), 5u);
    // A disabled component gets no frame update, so the search and its message stop with it.
    d->SetEnabled(false);
    Step();
    EXPECT_EQ(log().count(kNoCamera), 5u);
}

}  // namespace
