// The odometer: what a physics step counts, when the total is stored, and
// the two static calls the garage uses.

#include <cmath>
#include <string>
#include <vector>

#include "engine/Engine.h"
#include "engine/prefs/PlayerPrefs.h"
#include "engine/ui/Text.h"
#include "engine/vehicle/Rovan_CarControllerV3.h"
#include "engine/vehicle/Rovan_SceneManager.h"
#include "game/garage/CarManager1.h"
#include "game/truck/TruckOdometer.h"
#include "tests/support/WorldTest.h"

using engine::GameObject;
using engine::PlayerPrefs;
using engine::Vector3;

namespace {

constexpr float kStep = 0.02f;  // one frame = one physics step

class TruckOdometerTest : public testing_support::WorldTest {
protected:
    void SetUp() override {
        WorldTest::SetUp();
        // Drive steps by the same length, so each move meets one physics step. With a longer
        // interval two moves could fall into one step and be measured as a single, larger
        // distance.
        engine::Time::fixedDeltaTime = kStep;
    }
    // A truck with catalogue data, a controller held still (its speed is set by
    // the test) and the odometer; the player's vehicle when `player`.
    TruckOdometer* Truck(const std::string& nameLogo, bool player = true) {
        if (!manager) manager = GameObject::Create("RovanSceneManager")->AddComponent<Rovan_SceneManager>();
        auto* go = GameObject::Create("Truck" + nameLogo);
        // The name is part of the key the total is stored under, so it must be set before the
        // odometer starts.
        go->AddComponent<CarManager1>()->NameLogo = nameLogo;
        auto* car = go->AddComponent<Rovan_CarControllerV3>();
        car->SetEnabled(false);
        auto* odo = go->AddComponent<TruckOdometer>();
        odo->dashboardOdometerText = GameObject::Create("Dash", go->transform())->AddComponent<engine::Text>();
        // Registered before the first step, so the odometer is already counting when this function
        // returns.
        if (player) manager->RegisterPlayer(car);
        // The odometer starts up in this step; afterwards `tracking` and the total read from the
        // store can be checked.
        Step();
        return odo;
    }
    // Speed only decides whether a step counts. The distance itself comes from the change of
    // position.
    static void Speed(TruckOdometer* o, float kmh) { o->rovan->speed = kmh; }
    // Moves the truck by `d` before each of `n` physics steps.
    static void Drive(TruckOdometer* o, const Vector3& d, int n = 1) {
        for (int i = 0; i < n; ++i) {
            // The move comes before the step, so each step sees exactly one displacement of `d`.
            o->transform()->SetPosition(o->transform()->position() + d);
            Step(1, kStep);
        }
    }
    static bool Stored(const std::string& nameLogo) { return PlayerPrefs::HasKey("TruckOdometer_" + nameLogo); }

    // Made by the first Truck call and reused by later ones. A test that resets the world must set
    // it back to null, or Truck would register with a manager of the old world.
    Rovan_SceneManager* manager = nullptr;
};

// The separators are fixed, a comma for thousands and a dot for the decimal. Rounding comes before
// grouping, so 999.96 becomes 1,000.0 and gains its comma.
TEST(TruckOdometerFormat, InvariantGroupedOneDecimal) {
    struct Case {
        float value;
        const char* text;
    };
    for (const Case& c : {Case{0, "0.0 km"}, Case{1234.56f, "1,234.6 km"}, Case{0.04f, "0.0 km"},
                          Case{999.96f, "1,000.0 km"}, Case{1234567.8f, "1,234,567.8 km"}})
        EXPECT_EQ(TruckOdometer::FormatKilometers(c.value), c.text) << c.value;
}

TEST_F(TruckOdometerTest, SavedKilometersOfANameOrNothing) {
    PlayerPrefs::SetFloat("TruckOdometer_Karvan600", 12.5f);
    EXPECT_EQ(TruckOdometer::GetSavedKilometers("Karvan600"), 12.5f);
    EXPECT_EQ(TruckOdometer::GetSavedKilometers("NeverDriven"), 0.0f);
    // The bare key does hold a value, so the 0 below shows that an empty name is turned away and
    // not merely missing.
    PlayerPrefs::SetFloat("TruckOdometer_", 7.0f);
    EXPECT_EQ(TruckOdometer::GetSavedKilometers(""), 0.0f) << "an empty name reads nothing";
}

// Each row drives five steps. Height is ignored: a move of (3, 7, 4) is 5 m along the ground, so
// five of them make 25 m or 0.025 km. A move of 20 m or more counts as a jump and adds nothing,
// while 19.9 m counts in full. Speed 0.5 km/h is enough and 0.49 is not.
TEST_F(TruckOdometerTest, WhatAPhysicsStepCounts) {
    struct Case {
        const char* what;
        Vector3 move;  // per step
        float speed;   // km/h
        double km;     // after 5 steps
    };
    const std::vector<Case> cases = {
        {"driving along x", {10, 0, 0}, 50, 0.05},
        {"diagonal, horizontal distance only", {3, 7, 4}, 50, 0.025},
        {"lifted straight up", {0, 30, 0}, 50, 0},
        {"a 25 m jump every step", {0, 0, 25}, 50, 0},
        {"exactly 20 m is a jump", {20, 0, 0}, 50, 0},
        {"just under 20 m counts", {19.9f, 0, 0}, 50, 5 * 0.0199},
        {"below the minimum speed", {0.1f, 0, 0}, 0.49f, 0},
        {"at the minimum speed", {0.1f, 0, 0}, 0.5f, 0.0005},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        engine::World::Reset();
        // All rows use the name "T", so a total stored in one row would otherwise be the starting
        // value of the next.
        PlayerPrefs::UseMemoryOnly();
        manager = nullptr;
        TruckOdometer* o = Truck("T");
        // An odometer that is not tracking would also show 0 and let the rows that expect 0 pass.
        ASSERT_TRUE(o->tracking);
        Speed(o, c.speed);
        Drive(o, c.move, 5);
        EXPECT_NEAR(o->kilometers, c.km, 1e-6);
        EXPECT_EQ(o->dashboardOdometerText->text, TruckOdometer::FormatKilometers(o->Kilometers()));
    }
}

// The jump adds nothing but still moves the reference point to where the truck landed: 5 + 0 + 5 +
// 5 = 15 m. If the old point were kept, each later step would measure about 300 m and be dropped
// too.
TEST_F(TruckOdometerTest, CountingResumesFromWhereAJumpLanded) {
    TruckOdometer* o = Truck("T");
    Speed(o, 40);
    Drive(o, {5, 0, 0});
    Drive(o, {0, 0, 300});  // a respawn
    Drive(o, {5, 0, 0}, 2);
    EXPECT_NEAR(o->kilometers, 0.015, 1e-6);
}

TEST_F(TruckOdometerTest, OnlyThePlayersVehicleCounts) {
    TruckOdometer* mine = Truck("Mine");
    TruckOdometer* other = Truck("Other", false);
    EXPECT_FALSE(other->tracking);
    Speed(mine, 30);
    // The other truck is fast enough to count, so being nobody's vehicle is the only thing that
    // keeps it at 0.
    Speed(other, 30);
    Drive(mine, {10, 0, 0}, 3);
    Drive(other, {10, 0, 0}, 3);
    EXPECT_NEAR(mine->kilometers, 0.03, 1e-6);
    EXPECT_EQ(other->kilometers, 0);

    // Another vehicle becomes the player's: the first stops counting, the second starts from where it stands.
    manager->RegisterPlayer(other->rovan.get());
    Drive(mine, {10, 0, 0}, 2);
    Drive(other, {10, 0, 0}, 2);
    EXPECT_FALSE(mine->tracking);
    EXPECT_NEAR(mine->kilometers, 0.03, 1e-6);
    // Only the last two moves count, 2 x 10 m. The 30 m driven while it was not tracked are not
    // made up for.
    EXPECT_NEAR(other->kilometers, 0.02, 1e-6);
}

TEST_F(TruckOdometerTest, TheSpawnEventStartsAndStopsCountingWithoutASceneManager) {
    auto* go = GameObject::Create("Lone");
    go->AddComponent<CarManager1>()->NameLogo = "Lone";
    auto* car = go->AddComponent<Rovan_CarControllerV3>();
    car->SetEnabled(false);
    auto* o = go->AddComponent<TruckOdometer>();
    Step();
    EXPECT_FALSE(o->tracking);
    // The event reaches the odometer directly, so `tracking` changes without another step. Its own
    // controller as the argument starts counting, and any other stops it.
    Rovan_SceneManager::OnPlayerSpawned.Invoke(car);
    EXPECT_TRUE(o->tracking);
    car->speed = 20;
    Drive(o, {4, 0, 0});
    EXPECT_NEAR(o->kilometers, 0.004, 1e-6);
    auto* someoneElse = GameObject::Create("Else")->AddComponent<Rovan_CarControllerV3>();
    Rovan_SceneManager::OnPlayerSpawned.Invoke(someoneElse);
    EXPECT_FALSE(o->tracking);
}

TEST_F(TruckOdometerTest, StoresEveryFiveSecondsOfPhysicsTimeWhileCounting) {
    TruckOdometer* o = Truck("T");
    Speed(o, 36);
    // 240 steps of 0.02 s stay under the five seconds; the 15 that follow bring it to 5.1 s.
    Drive(o, {0.2f, 0, 0}, 240);  // 4.8 s
    EXPECT_FALSE(Stored("T"));
    Drive(o, {0.2f, 0, 0}, 15);  // past 5 s
    ASSERT_TRUE(Stored("T"));
    // The store happens near step 250, and 250 x 0.2 m is 0.05 km. The tolerance of 0.5 m allows
    // about two steps either way, yet would not accept the 51 m reached at the end of the drive.
    EXPECT_NEAR(PlayerPrefs::GetFloat("TruckOdometer_T"), 0.2 * 250 / 1000, 0.0005);
    EXPECT_EQ(PlayerPrefs::LastSaved().count("TruckOdometer_T"), 1u) << "the store is saved at once";
}

// Three steps are only 0.06 s, far from the periodic store, so a stored total can only come from
// the event. Coming back from a pause must not write.
TEST_F(TruckOdometerTest, DisablePauseAndQuitStoreWhatWasDriven) {
    struct Case {
        const char* what;
        void (*event)(TruckOdometer*);
        bool stores;
    };
    const std::vector<Case> cases = {
        {"disabled", [](TruckOdometer* o) { o->SetEnabled(false); }, true},
        {"paused", [](TruckOdometer*) { engine::Application::Pause(true); }, true},
        {"resumed", [](TruckOdometer*) { engine::Application::Pause(false); }, false},
        {"quit", [](TruckOdometer*) { engine::Application::Quit(); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        engine::World::Reset();
        PlayerPrefs::UseMemoryOnly();
        manager = nullptr;
        TruckOdometer* o = Truck("T");
        Speed(o, 36);
        Drive(o, {10, 0, 0}, 3);
        c.event(o);
        EXPECT_EQ(Stored("T"), c.stores);
        if (c.stores) {
            EXPECT_NEAR(PlayerPrefs::GetFloat("TruckOdometer_T"), 0.03, 1e-6);
        }
    }
}

TEST_F(TruckOdometerTest, ACopyThatDroveNothingNeverWritesAndCopiesAddUp) {
    PlayerPrefs::SetFloat("TruckOdometer_Shared", 100.0f);
    // Reads 100 km when it starts, before the other copy drives, and so holds an outdated total
    // from then on.
    TruckOdometer* idle = Truck("Shared", false);
    TruckOdometer* a = Truck("Shared");
    EXPECT_EQ(a->kilometers, 100.0);
    Speed(a, 50);
    // This takes 2 s, too short for a periodic store, so the kilometre is first written when the
    // copy is disabled.
    Drive(a, {10, 0, 0}, 100);  // 1 km
    a->SetEnabled(false);
    EXPECT_NEAR(PlayerPrefs::GetFloat("TruckOdometer_Shared"), 101.0f, 1e-3);
    // The idle copy still holds 100 km: going away it must not undo the kilometre.
    idle->SetEnabled(false);
    engine::Application::Pause(true);
    EXPECT_NEAR(PlayerPrefs::GetFloat("TruckOdometer_Shared"), 101.0f, 1e-3);
    // A second copy that drove too adds its own distance to what is stored now.
    TruckOdometer* b = Truck("Shared");
    manager->RegisterPlayer(b->rovan.get());
    Step();
    Speed(b, 50);
    // Half a kilometre on top of the 101 already stored, so both copies' distances are kept.
    Drive(b, {10, 0, 0}, 50);
    b->SetEnabled(false);
    EXPECT_NEAR(PlayerPrefs::GetFloat("TruckOdometer_Shared"), 101.5f, 1e-3);
}

TEST_F(TruckOdometerTest, LongDistancesKeepCountingMetreByMetre) {
    // At 200,000 km a single-precision total could not take a 10 m step.
    PlayerPrefs::SetFloat("TruckOdometer_Old", 200000.0f);
    TruckOdometer* o = Truck("Old");
    Speed(o, 60);
    // Single-precision numbers near 200,000 lie 0.015625 km apart, so each step of 0.01 km would
    // be rounded to 15.6 m. The drive also lasts 20 s and passes several periodic stores, none of
    // which may round the running total.
    Drive(o, {10, 0, 0}, 1000);  // 10 km
    EXPECT_NEAR(o->kilometers, 200010.0, 1e-6);
    o->SetEnabled(false);
    // The stored value is a float, so it can only be as exact as that spacing; the running total
    // above is held to 1e-6.
    EXPECT_NEAR(PlayerPrefs::GetFloat("TruckOdometer_Old"), 200010.0f, 0.02f);
}

TEST_F(TruckOdometerTest, WithoutCatalogueDataItReportsAndStaysOff) {
    // Null stands for a truck without CarManager1, the empty string for one whose NameLogo is
    // empty. Both must end in the same way.
    for (const char* nameLogo : {static_cast<const char*>(nullptr), ""}) {
        engine::World::Reset();
        PlayerPrefs::UseMemoryOnly();
        // The whole list of errors is compared below, so a message left from the first row would
        // break the second.
        log().clear();
        auto* go = GameObject::Create("Bare");
        if (nameLogo) go->AddComponent<CarManager1>()->NameLogo = nameLogo;
        go->AddComponent<Rovan_CarControllerV3>()->SetEnabled(false);
        auto* o = go->AddComponent<TruckOdometer>();
        Step();
        EXPECT_FALSE(o->enabled());
        EXPECT_EQ(log().messages(engine::LogType::Error),
                  std::vector<std::string>{"TruckOdometer: CarManager1 یا NameLogo روی کامیون پیدا نشد."});
        // Quitting makes a working odometer store its total, so an empty store shows that this one
        // stays out of it.
        engine::Application::Quit();
        EXPECT_TRUE(PlayerPrefs::Current().empty()) << "it never stores";
    }
}

}  // namespace
