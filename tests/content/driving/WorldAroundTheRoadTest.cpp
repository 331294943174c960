// The driving scene's walled roads, cameras and pick-up job, in the scene as
// the game loads it and through the `tollvane` program.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include <unistd.h>

#include "content/Game.h"
#include "content/driving/Driving.h"
#include "engine/Engine.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Physics.h"
#include "engine/physics/WheelCollider.h"
#include "engine/physics/Rigidbody.h"
#include "engine/vehicle/Rovan_CarControllerV3.h"
#include "game/cargo/TruckAttach.h"
#include "game/truck/RoadBoundaryPath.h"
#include "tests/support/Tollvane.h"
#include "tests/support/WorldTest.h"

namespace {

using namespace engine;
namespace fs = std::filesystem;

class WorldAroundTheRoad : public testing_support::WorldTest {
protected:
    void SetUp() override {
        WorldTest::SetUp();
        content::RegisterGame();
        SceneManager::LoadSceneNow(content::driving::kSceneName);
        Step(30);
    }
};

TEST_F(WorldAroundTheRoad, TheRoadsGetTheirWallsWhenTheSceneLoads) {
    for (const char* road : {"PortRoad", "WestRoad"}) {
        SCOPED_TRACE(road);
        GameObject* go = GameObject::Find(road);
        ASSERT_NE(go, nullptr);
        Transform* holder = go->transform()->Find(RoadBoundaryPath::GeneratedHolderName);
        ASSERT_NE(holder, nullptr);
        EXPECT_NE(holder->Find("LeftWall_0"), nullptr);
        EXPECT_NE(holder->Find("RightWall_0"), nullptr);
    }
}

// A truck driven at 90 km/h into a road wall at an angle is stopped by it: no
// part of it passes the wall, and it does not climb over.
TEST_F(WorldAroundTheRoad, AWallStopsATruckAt90KmH) {
    Transform* truck = TruckAttach::ins->transform()->root();
    auto* body = truck->gameObject()->GetComponent<Rigidbody>();
    const Quaternion heading = math::Euler(0, 20, 0);
    truck->SetPositionAndRotation({0, 0.05f, 212}, heading);
    body->SetPosition({0, 0.05f, 212});
    body->SetRotation(heading);
    body->SetVelocity(heading * Vector3(0, 0, 25));
    Physics::SyncTransforms();
    auto* controller = truck->gameObject()->GetComponent<Rovan_CarControllerV3>();
    controller->StartEngine();
    controller->inputs.throttleInput = 1;
    float reach = -1;  // the farthest any part of the truck came towards the left wall
    for (int i = 0; i < 90; ++i) {
        Step();
        for (Collider* c : truck->gameObject()->GetComponentsInChildren<Collider>())
            if (!c->isTrigger() && !dynamic_cast<WheelCollider*>(c)) reach = std::max(reach, c->bounds().max().x);
    }
    EXPECT_GT(reach, 3.6f);   // it hit the wall, whose inner face stands at x = 3.85
    EXPECT_LT(reach, 4.15f);  // and nothing of it passed the wall's outer face
    EXPECT_LT(truck->position().x, 3.85f);
    EXPECT_LT(truck->position().y, 1.5f);
}

TEST(PickupJobThroughTheProgram, TheScriptedJobLoadsUpDeliversAndPays) {
    const fs::path dir = fs::temp_directory_path() / ("tollvane-job-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir / "profile");
    const auto run = testing_support::RunTollvane(dir / "profile",
                                                  fs::path(TOLLVANE_SOURCE_DIR) / "content/scripts/pickup-job.txt");
    fs::remove_all(dir);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out.find("error:"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("world job waiting reward 300 pickup (0.0, 0.0, 60.0)"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("world job running reward 300 dropoff (0.0, 0.0, 240.0) loads 2"), std::string::npos);
    EXPECT_NE(run.out.find("world icon \"MinimapIcon\" on"), std::string::npos);
    const std::size_t first = run.out.find("coins ");
    const std::size_t last = run.out.rfind("coins ");
    ASSERT_NE(first, last);
    EXPECT_EQ(std::stoi(run.out.substr(last + 6)) - std::stoi(run.out.substr(first + 6)), 300);
}

}  // namespace
