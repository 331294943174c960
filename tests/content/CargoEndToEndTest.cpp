// The main road of a delivery in the real driving scene: back the truck onto
// a trailer until it hitches, quit in the middle of the mission, start again
// from the saved preference file, and find the trailer hitched again behind
// the truck with the mission still running.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include <nlohmann/json.hpp>
#include <unistd.h>

#include "content/Game.h"
#include "engine/anim/Animator.h"
#include "engine/physics/Joint.h"
#include "engine/physics/Rigidbody.h"
#include "tests/support/Tollvane.h"
#include "engine/ui/Button.h"
#include "game/cargo/ActivateAnimator.h"
#include "engine/vehicle/Rovan_CarControllerV3.h"
#include "game/cargo/BAR.h"
#include "game/cargo/CargoManager.h"
#include "game/cargo/TruckAttach.h"
#include "tests/support/WorldTest.h"

using namespace engine;

namespace {

class CargoEndToEndTest : public testing_support::WorldTest {
protected:
    void SetUp() override {
        WorldTest::SetUp();
        profile = std::filesystem::temp_directory_path() /
                  ("tollvane-cargo-e2e-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
                   std::to_string(reinterpret_cast<std::uintptr_t>(this)));
        std::filesystem::remove_all(profile);
    }
    void TearDown() override {
        WorldTest::TearDown();
        std::filesystem::remove_all(profile);
    }
    // A start of the game: a fresh world, the store read from the profile folder, the driving scene.
    void StartGame() {
        World::Reset();
        PlayerPrefs::Open(profile);
        content::RegisterGame();
        SceneManager::LoadSceneNow("Driving");
    }
    static void Frames(int n) {
        for (int i = 0; i < n; ++i) World::Get().Frame(1.0f / 60.0f);
    }
    static BAR* TrailerNamed(const std::string& name) {
        for (BAR* b : FindObjectsOfType<BAR>(true))
            if (b->name() == name) return b;
        return nullptr;
    }
    // The trailer's pose in the truck's frame.
    static Vector3 LocalPosition(TruckAttach* truck, BAR* trailer) {
        return truck->transform()->InverseTransformPoint(trailer->transform()->position());
    }
    static Quaternion LocalRotation(TruckAttach* truck, BAR* trailer) {
        return math::Inverse(truck->transform()->rotation()) * trailer->transform()->rotation();
    }

    std::filesystem::path profile;
};

TEST_F(CargoEndToEndTest, TheDrivingSceneHasTrailersWithDistinctIdsSourcesAndOneManager) {
    StartGame();
    Frames(3);
    const auto trailers = FindObjectsOfType<BAR>(true);
    ASSERT_GE(trailers.size(), 2u);
    std::set<int> ids;
    for (BAR* b : trailers) {
        SCOPED_TRACE(b->name());
        EXPECT_TRUE(ids.insert(b->cargoID).second) << "cargoID " << b->cargoID << " twice";
        EXPECT_NE(b->GetComponent<Rigidbody>(), nullptr);
        EXPECT_NE(b->transform()->FindDeep("TrailerAttachPoint"), nullptr);
        ASSERT_FALSE(b->jackAnimators.empty());
        for (auto& jack : b->jackAnimators) {
            ASSERT_TRUE(jack);
            ASSERT_TRUE(jack->animator);
            EXPECT_TRUE(jack->animator->HasState(0, Animator::StringToHash("Base Layer.OpenJack")));
        }
        ASSERT_TRUE(b->canvasRoot);
        EXPECT_FALSE(b->canvasRoot->GetComponentsInChildren<Button>(true).empty());
        EXPECT_FALSE(b->isAttached());
    }
    EXPECT_EQ(GameObject::FindGameObjectsWithTag("Mabda").size(), trailers.size());
    EXPECT_EQ(FindObjectsOfType<CargoManager>(true).size(), 1u);
    EXPECT_FALSE(CargoManager::IsCargoActive());

    // A trailer's panel lowers its jacks.
    BAR* first = trailers.front();
    Button* lower = first->canvasRoot->GetComponentsInChildren<Button>(true).front();
    log().clear();
    EXPECT_TRUE(lower->Click());
    EXPECT_TRUE(log().contains("انیمیشن جک اجرا شد: Base Layer.OpenJack"));
    EXPECT_TRUE(first->jackAnimators.front()->animator->GetCurrentAnimatorStateInfo(0).IsName("OpenJack"));
}

TEST_F(CargoEndToEndTest, AMissionTrailerIsHitchedAgainAfterARestart) {
    // First run: settle, then reverse slowly onto trailer 1, which stands behind the start.
    StartGame();
    Frames(60);
    TruckAttach* truck = TruckAttach::ins.get();
    ASSERT_NE(truck, nullptr);
    ASSERT_TRUE(truck->transform()->root()->gameObject()->CompareTag("CarPlayer"));
    BAR* trailer = TrailerNamed("Trailer 1");
    ASSERT_NE(trailer, nullptr);
    auto* car = truck->GetComponentInParent<Rovan_CarControllerV3>();
    ASSERT_NE(car, nullptr);
    car->StartEngine();
    // The automatic gearbox reverses while the brake is held at a standstill.
    for (int i = 0; i < 60 * 30 && !truck->attachedCargo; ++i) {
        car->inputs.brakeInput = 0.3f;
        Frames(1);
    }
    car->inputs.brakeInput = 0;
    ASSERT_EQ(truck->attachedCargo.get(), trailer) << "the truck never reached the trailer";
    EXPECT_TRUE(log().contains("Cargo Attached. ID: 1"));
    EXPECT_TRUE(CargoManager::IsCargoActive());
    for (GameObject* s : GameObject::FindGameObjectsWithTag("Mabda")) ADD_FAILURE() << s->name() << " still shown";

    // Pull the trailer forward a little, stop, and quit in the middle of the mission.
    for (int i = 0; i < 60 * 4; ++i) {
        car->inputs.throttleInput = 0.3f;
        Frames(1);
    }
    car->inputs.throttleInput = 0;
    for (int i = 0; i < 60 * 6 && car->speed > 0.5f; ++i) {
        car->inputs.brakeInput = 1;
        Frames(1);
    }
    car->inputs.brakeInput = 0;
    EXPECT_GT(truck->transform()->position().z, 1.0f) << "the truck pulled the trailer forward";
    ASSERT_EQ(truck->attachedCargo.get(), trailer);
    const Vector3 localPos = LocalPosition(truck, trailer);
    const Quaternion localRot = LocalRotation(truck, trailer);
    Application::Quit();

    // Second run, from what the first one stored on disk.
    log().clear();
    StartGame();
    Frames(10);
    truck = TruckAttach::ins.get();
    ASSERT_NE(truck, nullptr);
    trailer = TrailerNamed("Trailer 1");
    ASSERT_NE(trailer, nullptr);
    EXPECT_EQ(truck->attachedCargo.get(), trailer);
    EXPECT_TRUE(CargoManager::IsCargoActive());
    EXPECT_EQ(CargoManager::Instance->currentCargo.get(), trailer);
    EXPECT_EQ(PlayerPrefs::GetInt("Cargo_CurrentCargoId", -1), 1);
    EXPECT_TRUE(log().contains("RESTORE: Calling RestoreCargo"));
    EXPECT_EQ(log().count("Cargo Attached. ID: 1"), 1u);  // the hitch's own line: no new mission
    EXPECT_NE(trailer->GetComponent<CharacterJoint>(), nullptr);
    // At its place behind the truck: the hitch points meet and the angle to the truck is kept.
    Transform* at = truck->transform()->root()->FindDeep("AT");
    Transform* kingpin = trailer->transform()->FindDeep("TrailerAttachPoint");
    EXPECT_LT(math::Distance(at->position(), kingpin->position()), 0.05f);
    EXPECT_LT(math::Distance(LocalPosition(truck, trailer), localPos), 0.3f);
    EXPECT_LT(math::Angle(LocalRotation(truck, trailer), localRot), 2.0f);
    for (GameObject* s : GameObject::FindGameObjectsWithTag("Mabda")) ADD_FAILURE() << s->name() << " shown";

    // The running game keeps it hitched.
    Frames(120);
    EXPECT_EQ(truck->attachedCargo.get(), trailer);
    EXPECT_LT(math::Distance(at->position(), kingpin->position()), 0.3f);
}

// The same road through the `tollvane` program: two runs on one profile folder.
class CargoRestartThroughTheProgram : public ::testing::Test {
protected:
    void SetUp() override {
        dir = std::filesystem::temp_directory_path() / ("tollvane-cargo-restart-" + std::to_string(::getpid()));
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir / "profile");
    }
    void TearDown() override { std::filesystem::remove_all(dir); }

    // Runs a script in the driving scene; returns the log (standard error).
    std::string Play(const std::string& name, const std::string& script) {
        const auto run = testing_support::RunTollvaneScript(dir / "profile", name, "scene Driving\n" + script);
        EXPECT_EQ(run.status, 0) << name;
        return run.err;
    }
    // A value of the saved store, as a number.
    double Stored(const std::string& key) {
        std::ifstream in(dir / "profile" / "prefs.json");
        const auto j = nlohmann::json::parse(in);
        const auto& e = j.at("entries").at(key);
        return e.contains("int") ? e.at("int").get<double>() : e.at("float").get<double>();
    }
    static std::size_t Count(const std::string& text, const std::string& what) {
        std::size_t n = 0;
        for (auto p = text.find(what); p != std::string::npos; p = text.find(what, p + what.size())) ++n;
        return n;
    }

    std::filesystem::path dir;
};

TEST_F(CargoRestartThroughTheProgram, QuitDuringAMissionAndStartAgain) {
    const std::string first = Play("first",
                                   "scene Driving\n"
                                   "frames 10\n"
                                   "engine on\n"
                                   "drive 0 0.4 0\n"  // back onto trailer 1, which stands behind the start
                                   "wait 3\n"
                                   "drive 0.3 0 0\n"  // pull it forward a little
                                   "wait 3\n"
                                   "drive off\n"
                                   "frames 120\n"
                                   "quit\n");
    ASSERT_NE(first.find("Cargo Attached. ID: 1"), std::string::npos) << first;
    ASSERT_EQ(Stored("CargoActive"), 1);
    ASSERT_EQ(Stored("Cargo_CurrentCargoId"), 1);
    ASSERT_EQ(Stored("Cargo_1_Attached"), 1);
    const Vector3 localPos(Stored("Cargo_1_LocalPosX"), Stored("Cargo_1_LocalPosY"), Stored("Cargo_1_LocalPosZ"));
    const Quaternion localRot = math::Euler(Vector3(Stored("Cargo_1_LocalRotX"), Stored("Cargo_1_LocalRotY"),
                                                    Stored("Cargo_1_LocalRotZ")));

    const std::string second = Play("second", "scene Driving\nframes 30\nquit\n");
    EXPECT_NE(second.find("RESTORE: Calling RestoreCargo"), std::string::npos) << second;
    EXPECT_EQ(Count(second, "Cargo Attached. ID: 1"), 1u) << "a re-hitch, not a new mission";
    EXPECT_EQ(second.find("Cargo Removed"), std::string::npos);
    EXPECT_EQ(second.find("[TruckAttach] Manual hitch trigger"), std::string::npos);
    EXPECT_NE(second.find("CargoManager: Source objects with tag 'Mabda' set active=False"), std::string::npos);
    // Saved again on this quit: still the mission trailer, hitched at its place behind the truck.
    EXPECT_EQ(Stored("CargoActive"), 1);
    EXPECT_EQ(Stored("Cargo_CurrentCargoId"), 1);
    EXPECT_EQ(Stored("Cargo_1_Attached"), 1);
    const Vector3 afterPos(Stored("Cargo_1_LocalPosX"), Stored("Cargo_1_LocalPosY"), Stored("Cargo_1_LocalPosZ"));
    const Quaternion afterRot = math::Euler(Vector3(Stored("Cargo_1_LocalRotX"), Stored("Cargo_1_LocalRotY"),
                                                    Stored("Cargo_1_LocalRotZ")));
    EXPECT_LT(math::Distance(afterPos, localPos), 0.3f);
    EXPECT_LT(math::Angle(afterRot, localRot), 2.0f);
}

}  // namespace
