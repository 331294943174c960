// The overturned truck's paid repair at the nearest station, its interface
// lookups, the stored overturned flag and the trailer spawn reset.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/Engine.h"
#include "engine/anim/Animator.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Joint.h"
#include "engine/physics/Physics.h"
#include "engine/physics/Rigidbody.h"
#include "engine/prefs/PlayerPrefs.h"
#include "engine/ui/Button.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Slider.h"
#include "game/cargo/BAR.h"
#include "game/cargo/CargoManager.h"
#include "game/cargo/TrailerSpawnReset_MultiTrailer.h"
#include "game/cargo/TruckAttach.h"
#include "game/cargo/TruckRolloverRepairTeleport.h"
#include "game/app/PuaseButton.h"
#include "game/cargo/TruckRolloverStatePersistence.h"
#include "game/garage/GameManager.h"
#include "game/garage/GarageManager.h"
#include "game/garage/PrefKeys.h"
#include "tests/game/cargo/TruckAttachRig.h"

namespace {

using namespace engine;
using namespace cargo_rig;

// The RectTransform is what makes an object count as an interface object. The lookup cases below
// use this helper for such objects and a bare GameObject::Create for the others.
GameObject* Ui(const std::string& name, Transform* parent = nullptr) {
    GameObject* go = GameObject::Create(name, parent);
    go->AddComponent<RectTransform>();
    return go;
}

// The tag must already be defined, as the fixture's SetUp does. The spawn point is a child, so its
// offset turns with the station: an unrotated station at (60, 0, 20) has its spawn at (68, 0, 14).
// With `spawn` false a trailer has nowhere to be put down.
GameObject* Station(const std::string& name, const Vector3& pos, const Vector3& euler = {0, 0, 0}, bool spawn = true) {
    GameObject* s = GameObject::Create(name);
    s->SetTag("RepairStation");
    s->transform()->SetPositionAndRotation(pos, math::Euler(euler));
    if (spawn) {
        GameObject* p = GameObject::Create("TrailerRepairSpawn", s->transform());
        p->transform()->SetLocalPosition({8, 0, -6});
    }
    return s;
}

class RolloverRepairTest : public testing_support::WorldTest {
protected:
    // Builds the whole interface before any truck exists, because the repair component looks its
    // panels up as soon as it is added. Table tests call this again after World::Reset(), so that
    // each case gets a new canvas and the fixture's pointers are refilled.
    void SetUp() override {
        WorldTest::SetUp();
        DefineTags();
        Tags::Define("RepairStation");
        // The time scale is static and some cases end with it at 0. Without this line the next
        // case of the same test could start paused.
        Time::timeScale = 1;
        canvas = Ui("Canvas");
        button = Ui("RepairButton", canvas->transform())->AddComponent<Button>();
        warning = Ui("RolloverWarningPanel", canvas->transform());
        noCoins = Ui("InsufficientCoinsPanel", canvas->transform());
        loading = Ui("LoadingPanel", canvas->transform());
        slider = Ui("Bar", loading->transform())->AddComponent<Slider>();
        // The one Animator below the loading panel; the loading wait test expects the log to
        // report exactly 1 prepared.
        auto* spinner = Ui("Spinner", loading->transform())->AddComponent<Animator>();
        auto controller = std::make_shared<AnimatorController>();
        controller->AddState("Spin", 1.0f, 0, true);
        spinner->runtimeAnimatorController = controller;
        manager = MakeManager();
    }
    void TearDown() override {
        Time::timeScale = 1;
        WorldTest::TearDown();
    }
    // The player truck with its repair component, lying at `rollDegrees` about its length.
    TruckRolloverRepairTeleport* MakeRepairTruck(float rollDegrees = 0) {
        truck = MakeTruck({.position = {0, 0.5f, 0}, .rotation = math::Euler(0, 0, rollDegrees)});
        // Adding the component already runs its lookups, with no frame stepped. Interface objects
        // made after this line would not be found by them.
        repair = truck.root->AddComponent<TruckRolloverRepairTeleport>();
        return repair;
    }
    // A roll about the length by d degrees leaves the truck's up vector with a vertical part of
    // cos d: about 0.17 at 80, -0.09 at 95 and -1 on the roof. The sync hands the new pose to
    // physics before the next step.
    void Roll(float degrees) {
        truck.root->transform()->SetRotation(math::Euler(0, 0, degrees));
        Physics::SyncTransforms();
    }
    // The driving scene's truck manager, which stores the pose the repair reached.
    static GameManager* MakeGameManager() { return GameObject::Create("GameManager")->AddComponent<GameManager>(); }
    // A repair about to be clicked: the truck on its roof beside its truck
    // manager, with a trailer (on a mission when `hitched`), `coins` in the
    // wallet and the upright flag set.
    Trailer MakeOverturnedRig(int coins, bool hitched = true) {
        // The trailer is made in either case; unhitched it merely stands in the world and must not
        // raise the price. The upright flag is set by hand, so no frames have to pass for the
        // truck to be noticed as overturned.
        MakeRepairTruck(180);
        MakeGameManager();
        Trailer trailer = MakeTrailer();
        if (hitched) {
            truck.hitch->At(trailer.bar);
            HitchForMission(manager, truck, trailer);
        }
        GarageManager::SetFakeGold(coins);
        PlayerPrefs::SetInt(prefkeys::kTruckNeedsUpright, 1);
        return trailer;
    }
    // Steps frames while the loading wait holds the game still (bounded).
    static void RunLoadingWait() {
        // Ends on the very frame that lets the time scale go from 0, so the caller regains control
        // just as the move begins. It suits only a game that was running before the click: if the
        // player had paused it too, the scale would stay 0 and the loop would run to its bound.
        for (int frames = 0; Time::timeScale == 0 && frames < 500; ++frames) Step(1, 0.25f);
    }
    // Steps frames until the repair has ended (bounded).
    int RunRepair() {
        // Returns at once with 0 when no repair is running, so refused cases may call it too. A
        // result of 2000 means the repair never ended: at 0.05 s a frame that is 100 s, against a
        // wait of about 5 s.
        int frames = 0;
        while (repair->isTeleporting() && frames < 2000) {
            Step(1, 0.05f);
            ++frames;
        }
        return frames;
    }
    // These pointers belong to the current world. After World::Reset() they must be refilled by
    // SetUp(), and `truck` and `repair` by MakeRepairTruck(), before they are used again.
    GameObject* canvas = nullptr;
    Button* button = nullptr;
    GameObject* warning = nullptr;
    GameObject* noCoins = nullptr;
    GameObject* loading = nullptr;
    Slider* slider = nullptr;
    CargoManager* manager = nullptr;
    Truck truck;
    TruckRolloverRepairTeleport* repair = nullptr;
};

TEST_F(RolloverRepairTest, SetUpFindsItsInterfaceAndHidesIt) {
    MakeRepairTruck();
    EXPECT_EQ(repair->repairButton.get(), button);
    EXPECT_EQ(repair->rolloverWarningPanel.get(), warning);
    EXPECT_EQ(repair->insufficientCoinsPanel.get(), noCoins);
    EXPECT_EQ(repair->loadingPanel.get(), loading);
    EXPECT_EQ(repair->loadingSlider.get(), slider);  // inside the loading panel, whatever its name
    EXPECT_EQ(repair->truckBody.get(), truck.body);
    for (GameObject* go : {button->gameObject(), warning, noCoins, loading}) EXPECT_FALSE(go->activeSelf());
    // The click is registered exactly once: one repair, paid once.
    GarageManager::SetFakeGold(100000);
    // The station is made after the component, so this also shows that stations are looked up when
    // the repair starts and not at set-up.
    Station("Station", {50, 0, 0});
    // The truck stands upright, so the button has to be shown by hand, and clicked before any
    // frame is stepped, since the next frame would withdraw it. The click itself does not ask
    // whether the truck is overturned.
    button->gameObject()->SetActive(true);
    ASSERT_TRUE(button->Click());
    RunRepair();
    EXPECT_EQ(GarageManager::FakeGold(), 100000 - 5000);
}

TEST_F(RolloverRepairTest, WithoutATruckBodyTheComponentSwitchesItselfOff) {
    GameObject* go = GameObject::Create("NoBody");
    auto* r = go->AddComponent<TruckRolloverRepairTeleport>();
    // Checked without a step: the component disables itself while it is being added, so no later
    // frame runs with a missing body.
    EXPECT_FALSE(r->enabled());
    EXPECT_TRUE(log().contains("TruckRolloverRepairTeleport: Rigidbody کامیون پیدا نشد."));
}

TEST_F(RolloverRepairTest, TheOfferFollowsTheOverturnThresholdAndDelay) {
    MakeRepairTruck();
    // The tilt at which the dot equals the threshold exactly is not overturned.
    Roll(80);
    // The threshold is read back from the transform instead of being written as cos 80, so that
    // both sides of the comparison are the same float. Sixty frames of 0.05 s make 3 s, twice the
    // delay, so a timer that counted at equality would have shown the button.
    repair->overturnedDotThreshold = glm::dot(truck.root->transform()->up(), math::up());
    Step(60, 0.05f);
    EXPECT_EQ(repair->overturnedTime(), 0.0f);
    EXPECT_FALSE(button->gameObject()->activeSelf());

    Roll(95);
    // Steps of 0.25 s add up without rounding in binary, so the boundary is exact: nothing is
    // offered at 1.25 s, and reaching 1.5 s is enough, without passing it.
    Step(5, 0.25f);  // 1.25 s
    EXPECT_FALSE(button->gameObject()->activeSelf());
    Step(1, 0.25f);  // 1.5 s
    EXPECT_TRUE(button->gameObject()->activeSelf());
    EXPECT_TRUE(warning->activeSelf());
    // Paused: the timer stands.
    Time::timeScale = 0;
    const float t = repair->overturnedTime();
    Step(10, 0.05f);
    EXPECT_EQ(repair->overturnedTime(), t);
    Time::timeScale = 1;
    // Upright again: withdrawn at once.
    Roll(0);
    Step(1, 0.05f);
    EXPECT_FALSE(button->gameObject()->activeSelf());
    EXPECT_FALSE(warning->activeSelf());
}

// A repair costs 5000 for the truck alone and 10000 with a trailer. The first two cases hold
// exactly the price, showing that an equal balance is enough and leaves 0; the last holds 9999
// against 10000, is refused and keeps all of it.
TEST_F(RolloverRepairTest, ThePriceDependsOnTheTrailerAndTheBalance) {
    struct Case {
        const char* what;
        int trailer;  // 0 none, 1 hitched, 2 jointed only
        int balance;
        int after;
        bool started;
    };
    const Case cases[] = {
        {"no trailer", 0, 5000, 0, true},
        {"hitched trailer", 1, 10000, 0, true},
        {"trailer only jointed to the truck", 2, 12000, 2000, true},
        {"one coin short with a trailer", 1, 9999, 9999, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The fixture's own SetUp has already run once for the test. Resetting first and setting
        // up again gives each case, the first included, a world without leftovers.
        World::Reset();
        SetUp();
        Station("Station", {50, 0, 0});
        MakeRepairTruck(180);
        // Present even in the case without a trailer: one that is merely standing around does not
        // count towards the price.
        Trailer trailer = MakeTrailer();
        if (c.trailer == 1) truck.hitch->At(trailer.bar);
        // The hitch knows nothing of this trailer; only a joint on the trailer leads to the
        // truck's body. It must still be charged for, hence 12000 - 10000 = 2000.
        if (c.trailer == 2) trailer.root->AddComponent<CharacterJoint>()->SetConnectedBody(truck.body);
        GarageManager::SetFakeGold(c.balance);
        repair->TeleportToNearestStation();
        EXPECT_EQ(repair->isTeleporting(), c.started);
        EXPECT_EQ(noCoins->activeSelf(), !c.started);
        RunRepair();
        EXPECT_EQ(GarageManager::FakeGold(), c.after);
    }
    // Without the panel the shortage is a warning with the price.
    World::Reset();
    SetUp();
    Station("Station", {50, 0, 0});
    MakeRepairTruck(180);
    // Cleared after the lookups have run, so the component has to do without a panel it had found.
    // The price in the message is 5000 because this truck has no trailer.
    repair->insufficientCoinsPanel = nullptr;
    GarageManager::SetFakeGold(10);
    repair->TeleportToNearestStation();
    EXPECT_TRUE(log().contains("سکه کافی نیست. هزینه انتقال: 5000؛"));
}

TEST_F(RolloverRepairTest, TheNearestStationWinsTheFirstListedOnATieAndGivesItsHeadingOnly) {
    // First and Tied lie 40 to either side of the truck and are equally far from it, so only their
    // order decides. First is also tilted by 10 and 5 degrees, while Tied keeps no turn at all, so
    // the heading of 30 checked below also tells which station was chosen.
    GameObject* first = Station("First", {40, 0, 0}, {10, 30, 5});
    Station("Tied", {-40, 0, 0});
    Station("Far", {400, 0, 0});
    MakeRepairTruck(180);
    GarageManager::SetFakeGold(5000);
    repair->TeleportToNearestStation();
    RunRepair();
    const Transform* t = truck.root->transform();
    // The truck is set down 0.25 above the station's position.
    EXPECT_LT(math::Distance(t->position(), first->transform()->position() + Vector3(0, 0.25f, 0)), 1e-3f);
    const Vector3 e = t->eulerAngles();
    // Only the turn about the vertical is taken over. Were the station's pitch of 10 and roll of 5
    // copied as well, the truck would be put down tilted.
    EXPECT_NEAR(e.x, 0, 1e-3f);
    EXPECT_NEAR(e.y, 30, 1e-3f);
    EXPECT_NEAR(e.z, 0, 1e-3f);
}

TEST_F(RolloverRepairTest, TheLoadingWaitPausesTheGameThenTheRigIsPlacedAndStored) {
    GameObject* station = Station("Station", {60, 0, 20});
    MakeRepairTruck(170);
    Trailer trailer = MakeTrailer();
    truck.hitch->At(trailer.bar);
    HitchForMission(manager, truck, trailer);
    GarageManager::SetFakeGold(20000);
    repair->TeleportToNearestStation();
    // The click's frame already counts; the wait runs on unscaled time.
    EXPECT_EQ(Time::timeScale, 0.0f);
    EXPECT_TRUE(loading->activeSelf());
    EXPECT_FALSE(button->gameObject()->activeSelf());
    EXPECT_TRUE(log().contains("[Repair] Loading Animators prepared: 1"));
    float lastSlider = 0;
    int frames = 0;
    while (Time::timeScale == 0 && frames < 500) {
        Step(1, 0.25f);
        // The bar may stand still between frames but must never run backwards.
        EXPECT_GE(slider->value(), lastSlider);
        lastSlider = slider->value();
        ++frames;
    }
    // Twenty frames of 0.25 s make the 5 s wait. The tolerance of 0.3 leaves room for one frame
    // more or less, as the click's own frame may count.
    EXPECT_NEAR(frames * 0.25f, 5.0f, 0.3f);
    EXPECT_EQ(Time::timeScale, 1.0f);
    // The wait is over, but the repair is not: the rig is placed in the frames that follow, with
    // the game running again.
    RunRepair();
    EXPECT_FALSE(loading->activeSelf());
    // Emptied again, so a later repair does not open with a full bar.
    EXPECT_EQ(slider->value(), 0.0f);

    // The trailer waits at the station's spawn point, unjointed and kinematic.
    Transform* spawn = station->transform()->FindDeep("TrailerRepairSpawn");
    // With the unrotated station at (60, 0, 20) this is (68, 0, 14).
    EXPECT_LT(math::Distance(trailer.root->transform()->position(), spawn->position()), 1e-3f);
    EXPECT_EQ(trailer.root->GetComponent<CharacterJoint>(), nullptr);
    EXPECT_TRUE(trailer.body->isKinematic());
    EXPECT_EQ(truck.hitch->attachedCargo.get(), nullptr);
    EXPECT_FALSE(truck.hitch->at);
    // The mission goes on without a current trailer; the stores say so.
    EXPECT_TRUE(manager->cargoActive);
    EXPECT_EQ(manager->currentCargo.get(), nullptr);
    const PlayerPrefs::Snapshot saved = PlayerPrefs::LastSaved();
    // Read from the last save and not from the live values, because only saved values would be
    // there after a restart.
    EXPECT_EQ(std::get<int>(saved.at(TruckAttach::DetachedAtRepairKey)), 1);
    EXPECT_EQ(std::get<int>(saved.at(CargoManager::GetKey(trailer.bar->cargoID) + "Attached")), 0);

    // Fetched later, the waiting trailer carries on with the same mission.
    PlaceBehind(truck, trailer, 0);
    Physics::SyncTransforms();
    // Nothing is hitched by hand here: with the trailer back in place, two steps are enough for
    // the truck to take it up. That must undo everything the repair did to it, so the trailer is
    // the current cargo again, is no longer kinematic, and the repair flag is cleared.
    Step(2);
    EXPECT_EQ(truck.hitch->attachedCargo.get(), trailer.bar);
    EXPECT_EQ(manager->currentCargo.get(), trailer.bar);
    EXPECT_TRUE(manager->cargoActive);
    EXPECT_FALSE(trailer.body->isKinematic());
    EXPECT_EQ(PlayerPrefs::GetInt(TruckAttach::DetachedAtRepairKey, 0), 0);
}

TEST_F(RolloverRepairTest, ARepairStartedWhilePausedStillFinishesAndLeavesTheGamePaused) {
    Station("Station", {60, 0, 0});
    MakeRepairTruck(180);
    Trailer trailer = MakeTrailer();
    truck.hitch->At(trailer.bar);
    GarageManager::SetFakeGold(10000);
    Time::timeScale = 0;
    repair->TeleportToNearestStation();
    // RunLoadingWait() would not do here, as the time scale stays 0 throughout. Ending below the
    // bound shows that the phase after the wait does not depend on scaled time either; a scaled
    // timer there would stand still for good.
    EXPECT_LT(RunRepair(), 2000);
    EXPECT_FALSE(repair->isTeleporting());
    // The repair puts back the scale it found, 0, rather than forcing 1.
    EXPECT_EQ(Time::timeScale, 0.0f);
    EXPECT_NEAR(truck.root->transform()->position().x, 60, 1e-3f);
}

// The spawn point has to be looked for before the payment and before the trailer is let go. The
// coins would cover the price, so the missing place is the only reason for the refusal, and the
// trailer must still be on the hitch afterwards.
TEST_F(RolloverRepairTest, ATrailerWithNowhereToStandIsRefusedBeforeAnythingIsCharged) {
    Station("Bare", {60, 0, 0}, {0, 0, 0}, /*spawn=*/false);
    MakeRepairTruck(180);
    Trailer trailer = MakeTrailer();
    truck.hitch->At(trailer.bar);
    GarageManager::SetFakeGold(20000);
    PlayerPrefs::SetInt(TruckAttach::DetachedAtRepairKey, 0);
    repair->TeleportToNearestStation();
    EXPECT_EQ(GarageManager::FakeGold(), 20000);
    EXPECT_FALSE(repair->isTeleporting());
    EXPECT_EQ(truck.hitch->attachedCargo.get(), trailer.bar);
    EXPECT_EQ(PlayerPrefs::GetInt(TruckAttach::DetachedAtRepairKey, 0), 0);
    EXPECT_TRUE(log().contains("[Repair] TrailerRepairSpawn پیدا نشد؛"));
}

TEST_F(RolloverRepairTest, NoStationOrAnUndefinedTagChargesNothing) {
    MakeRepairTruck(180);
    GarageManager::SetFakeGold(10000);
    repair->TeleportToNearestStation();
    EXPECT_TRUE(log().contains("هیچ نقطه تعمیر با تگ RepairStation پیدا نشد."));
    // The tag is read anew on each call, so changing it after set-up takes effect. A tag that was
    // never defined must end in a message naming it, and the balance is checked once for both
    // refusals.
    repair->repairStationTag = "NoSuchTag";
    repair->TeleportToNearestStation();
    EXPECT_TRUE(log().contains("تگ NoSuchTag"));
    EXPECT_EQ(GarageManager::FakeGold(), 10000);
}

TEST_F(RolloverRepairTest, DestroyedDuringTheWaitTheGameIsNotLeftPaused) {
    Station("Station", {60, 0, 0});
    MakeRepairTruck(180);
    GarageManager::SetFakeGold(5000);
    repair->TeleportToNearestStation();
    // 0.75 s into the 5 s wait, so the repair is what holds the game at 0.
    Step(3, 0.25f);
    ASSERT_EQ(Time::timeScale, 0.0f);
    // Only the component goes; the truck stays. No frame is stepped before the check, so the time
    // scale must be given back during the destruction itself, as no later update of the component
    // could do it.
    DestroyImmediate(repair);
    EXPECT_EQ(Time::timeScale, 1.0f);
}

// The saved int under `key`, or `fallback` when the last save has none.
int SavedInt(const PlayerPrefs::Snapshot& s, const std::string& key, int fallback = -1) {
    // A missing key yields the fallback of -1, which is neither 0 nor 1, so a flag that was never
    // saved fails a comparison with either. Checks that accept a missing flag pass 0 instead.
    const PlayerPrefs::Value* v = Saved(s, key);
    return v ? std::get<int>(*v) : fallback;
}
// NAN for a missing key makes every EXPECT_NEAR on it fail, since no comparison with it holds; a
// fallback of 0 could pass for a real coordinate.
float SavedFloat(const PlayerPrefs::Snapshot& s, const std::string& key) {
    const PlayerPrefs::Value* v = Saved(s, key);
    return v ? std::get<float>(*v) : NAN;
}

// Coins, pose and flags have to reach storage together. Split over two saves, a stop between them
// could leave the player charged but still overturned, or repaired without paying.
TEST_F(RolloverRepairTest, ThePriceIsTakenInTheSaveThatHoldsThePoseAndTheFlags) {
    struct Case {
        const char* what;
        bool trailer;
        int price;
    };
    for (const Case& c : {Case{"truck alone", false, 5000}, Case{"with its trailer", true, 10000}}) {
        SCOPED_TRACE(c.what);
        World::Reset();
        SetUp();
        Station("Station", {60, 0, 20});
        Trailer trailer = MakeOverturnedRig(12000, c.trailer);
        // Sets the baseline that the frames before the payment are compared with: 12000 coins and
        // the upright flag at 1.
        PlayerPrefs::Save();
        repair->TeleportToNearestStation();
        EXPECT_EQ(GarageManager::FakeGold(), 12000);  // tested at the click, not taken
        // Until the paying frame no save holds any part of the repair; that
        // frame's save holds all of it.
        bool paid = false;
        for (int frames = 0; repair->isTeleporting() && frames < 200 && !paid; ++frames) {
            Step(1, 0.25f);
            const PlayerPrefs::Snapshot saved = PlayerPrefs::LastSaved();
            // The live balance tells which frame paid. The snapshot was taken after that same
            // step, so it must already hold the whole repair; a save one frame later would fail
            // here.
            paid = GarageManager::FakeGold() != 12000;
            if (!paid) {
                EXPECT_EQ(SavedInt(saved, prefkeys::kCurrency), 12000);
                EXPECT_EQ(SavedInt(saved, prefkeys::kTruckNeedsUpright), 1);
                EXPECT_NE(SavedInt(saved, TruckAttach::DetachedAtRepairKey, 0), 1);
                // A null pointer means the key is absent: no truck pose has been saved at all so
                // far.
                EXPECT_EQ(Saved(saved, prefkeys::kHasCarSave), nullptr);
                continue;
            }
            EXPECT_EQ(SavedInt(saved, prefkeys::kCurrency), 12000 - c.price);
            EXPECT_EQ(SavedInt(saved, prefkeys::kTruckNeedsUpright), 0);
            EXPECT_EQ(SavedInt(saved, prefkeys::kHasCarSave), 1);
            EXPECT_NEAR(SavedFloat(saved, prefkeys::kSavedCarPosX), 60, 1e-3f);
            EXPECT_NEAR(SavedFloat(saved, prefkeys::kSavedCarPosZ), 20, 1e-3f);
            EXPECT_EQ(SavedInt(saved, TruckAttach::DetachedAtRepairKey, 0), c.trailer ? 1 : 0);
            if (c.trailer) {
                EXPECT_EQ(SavedInt(saved, CargoManager::GetKey(trailer.bar->cargoID) + "Attached"), 0);
                // The station's 60 plus the spawn point's 8: the trailer's new place is in the
                // same save as the payment.
                EXPECT_NEAR(SavedFloat(saved, CargoManager::GetKey(trailer.bar->cargoID) + "PosX"), 68, 1e-3f);
            }
        }
        // Without this, a repair that ended unpaid would pass, as the checks of the paying frame
        // would never have run.
        EXPECT_TRUE(paid);
        RunRepair();
        EXPECT_EQ(GarageManager::FakeGold(), 12000 - c.price);
    }
}

// The coins are only taken once the wait is over, so whatever ends the game before that must leave
// a save from which the player can simply ask for the repair again.
TEST_F(RolloverRepairTest, ARepairCutShortDuringTheWaitChargesNothingAndChangesNothing) {
    enum class Cut { Quit, PauseThenKilled, SceneChange };
    struct Case {
        const char* what;
        Cut cut;
    };
    const Case cases[] = {
        {"quit", Cut::Quit},
        {"paused, then killed", Cut::PauseThenKilled},
        {"the scene changes", Cut::SceneChange},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        World::Reset();
        SetUp();
        Station("Station", {60, 0, 0});
        Trailer trailer = MakeOverturnedRig(10000);
        repair->TeleportToNearestStation();
        Step(4, 0.25f);  // a second into the wait
        ASSERT_TRUE(repair->isTeleporting());
        switch (c.cut) {
            case Cut::Quit: Application::Quit(); break;
            // Being killed while paused runs no further code, so it is enough to read what the
            // pause itself has saved.
            case Cut::PauseThenKilled: Application::Pause(true); break;
            case Cut::SceneChange:
                // Takes the repair component along with the truck while its wait is still running.
                // The explicit save then stores whatever the destruction left in the preferences.
                DestroyImmediate(truck.root);
                PlayerPrefs::Save();
                break;
        }
        // What the next start finds: the coins, the truck still waiting for its repair.
        const PlayerPrefs::Snapshot saved = PlayerPrefs::LastSaved();
        EXPECT_EQ(SavedInt(saved, prefkeys::kCurrency), 10000);
        EXPECT_EQ(SavedInt(saved, prefkeys::kTruckNeedsUpright), 1);
        EXPECT_NE(SavedInt(saved, TruckAttach::DetachedAtRepairKey, 0), 1);
        // The trailer must still be stored as hitched, or the next start would find it parted from
        // its truck without a repair.
        EXPECT_EQ(SavedInt(saved, CargoManager::GetKey(trailer.bar->cargoID) + "Attached"), 1);
        // After the scene change the truck no longer exists, so its transform and hitch must not
        // be read.
        if (c.cut != Cut::SceneChange) {
            EXPECT_LT(math::Distance(truck.root->transform()->position(), Vector3(0, 0.5f, 0)), 1e-3f);
            EXPECT_EQ(truck.hitch->attachedCargo.get(), trailer.bar);
        }
        // Ends the pause, so it does not reach into the next case.
        if (c.cut == Cut::PauseThenKilled) Application::Pause(false);
    }
}

// Once the move has begun it can no longer be called off, so a quit or a pause has to complete it
// at once: no further frame may come. All checks up to the resume are made without stepping.
TEST_F(RolloverRepairTest, AQuitOrPauseInTheMiddleOfTheMoveFinishesItAndPaysItOnce) {
    for (const bool quit : {true, false}) {
        SCOPED_TRACE(quit ? "quit" : "paused, then resumed");
        World::Reset();
        SetUp();
        GameObject* station = Station("Station", {60, 0, 0});
        Trailer trailer = MakeOverturnedRig(15000);
        repair->TeleportToNearestStation();
        RunLoadingWait();  // its last frame begins the move
        Transform* spawn = station->transform()->FindDeep("TrailerRepairSpawn");
        // Makes sure that the interruption falls inside the move. Were the trailer already at its
        // spawn point, the checks below would pass without the quit or pause having done anything.
        ASSERT_GT(math::Distance(trailer.root->transform()->position(), spawn->position()), 1.0f);  // not there yet
        if (quit) Application::Quit();
        else Application::Pause(true);
        const PlayerPrefs::Snapshot saved = PlayerPrefs::LastSaved();
        // 15000 less the 10000 for a truck with its trailer.
        EXPECT_EQ(SavedInt(saved, prefkeys::kCurrency), 5000);
        EXPECT_EQ(SavedInt(saved, prefkeys::kTruckNeedsUpright), 0);
        EXPECT_NEAR(SavedFloat(saved, prefkeys::kSavedCarPosX), 60, 1e-3f);
        EXPECT_EQ(SavedInt(saved, TruckAttach::DetachedAtRepairKey), 1);
        EXPECT_LT(math::Distance(trailer.root->transform()->position(), spawn->position()), 1e-3f);
        if (quit) continue;
        Application::Pause(false);
        // The remaining frames of the interrupted repair must notice that it is already finished
        // and paid. The 5000 left would not cover a second 10000, so another attempt to pay would
        // be refused rather than show as a lower balance.
        RunRepair();
        EXPECT_EQ(GarageManager::FakeGold(), 5000);
        EXPECT_FALSE(log().contains("not charged"));
        EXPECT_NEAR(truck.root->transform()->position().x, 60, 1e-3f);
    }
}

// Two parties hold the game still here, the wait and the player's pause menu, and neither may undo
// the other. When the repair ends, the time scale must follow what the player last chose, not the
// value it had at the click.
TEST_F(RolloverRepairTest, ThePlayersPauseDuringTheWaitOutlastsTheRepair) {
    struct Case {
        const char* what;
        float pauseAt;   // seconds into the wait; below 0: paused before the click
        float resumeAt;  // below 0: not resumed
        float after;     // the time scale once the repair has ended
    };
    const Case cases[] = {
        {"paused during the wait", 1, -1, 0},
        {"paused and resumed during the wait", 1, 2, 1},
        {"paused before the click, resumed during the wait", -1, 2, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        World::Reset();
        SetUp();
        GameObject* panel = Ui("Panel_Puase", canvas->transform());
        panel->SetActive(false);
        auto* pause = GameObject::Create("PauseControl")->AddComponent<PuaseButton>();
        pause->Panel_Puase = panel;
        Station("Station", {60, 0, 0});
        MakeRepairTruck(180);
        GarageManager::SetFakeGold(5000);
        // The repair then starts with the time scale already at 0. Merely restoring that value at
        // the end would leave the game paused in the third case, although the player has resumed
        // it.
        if (c.pauseAt < 0) pause->pause();
        repair->TeleportToNearestStation();
        // Multiples of 0.25 are exact in a float, so comparing `t` with 1 and 2 by equality hits
        // the fourth and the eighth frame. The unused value of -1 never matches.
        for (float t = 0.25f; t <= 5.0f; t += 0.25f) {
            Step(1, 0.25f);
            if (t == c.pauseAt) pause->pause();
            if (t == c.resumeAt) {
                pause->resume();
                // The resume may set the time scale to 1; the frame after it must find the wait
                // holding the game at 0 again. `t` is moved on by hand, so the extra step still
                // counts towards the 5 s.
                Step(1, 0.25f);
                t += 0.25f;
                EXPECT_EQ(Time::timeScale, 0.0f);  // the wait itself still holds the game
            }
        }
        RunRepair();
        EXPECT_FALSE(repair->isTeleporting());
        EXPECT_NEAR(truck.root->transform()->position().x, 60, 1e-3f);
        EXPECT_EQ(Time::timeScale, c.after);
        EXPECT_EQ(GarageManager::FakeGold(), 0);
    }
}

// The balance passes the test at the click and is tested again when the wait ends. That second
// test has to come before the trailer is let go or the truck moved, since 9000 no longer covers
// the 10000.
TEST_F(RolloverRepairTest, CoinsSpentDuringTheWaitCallTheRepairOffBeforeAnythingMoves) {
    Station("Station", {60, 0, 0});
    MakeRepairTruck(180);
    Trailer trailer = MakeTrailer();
    truck.hitch->At(trailer.bar);
    GarageManager::SetFakeGold(10000);
    repair->TeleportToNearestStation();
    Step(4, 0.25f);
    GarageManager::SetFakeGold(9000);  // spent on something else meanwhile
    RunRepair();
    EXPECT_EQ(GarageManager::FakeGold(), 9000);
    EXPECT_TRUE(noCoins->activeSelf());
    // Still where MakeRepairTruck() put it. The hitch and the joint are checked as well, because
    // letting the trailer go would be the first visible step of a repair.
    EXPECT_LT(math::Distance(truck.root->transform()->position(), Vector3(0, 0.5f, 0)), 1e-3f);
    EXPECT_EQ(truck.hitch->attachedCargo.get(), trailer.bar);
    EXPECT_NE(trailer.root->GetComponent<CharacterJoint>(), nullptr);
    EXPECT_EQ(RepairFlag(), 0);
    EXPECT_EQ(Time::timeScale, 1.0f);
    EXPECT_FALSE(loading->activeSelf());
}

// ---------------------------------------------------------------- interface lookups

TEST_F(RolloverRepairTest, InterfaceLookupsByNameAndKeyword) {
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, bool>> objects;  // name, interface object
        int panel;              // 0 coins, 1 rollover, 2 loading, 3 loading slider
        std::string expected;   // name found, or empty
    };
    // The panels differ in how strict they are. A coins or loading panel may be any object if its
    // name matches, but one found by keyword must be an interface object. The rollover panel must
    // be an interface object even when its name matches. The word coin alone is refused, or a shop
    // would be taken for the panel.
    const Case cases[] = {
        {"coins name ignores case", {{"insufficientcoinspanel", false}}, 0, "insufficientcoinspanel"},
        {"coin word alone is not enough", {{"CoinShop", true}}, 0, ""},
        {"coin and kafi words", {{"Panel_Coin_Kafi", true}}, 0, "Panel_Coin_Kafi"},
        {"keywords only on interface objects", {{"Panel_Coin_Kafi", false}}, 0, ""},
        {"rollover name needs an interface object", {{"RolloverPanel", false}}, 1, ""},
        {"rollover keyword", {{"TruckWasRollover", true}}, 1, "TruckWasRollover"},
        {"Persian rollover keyword", {{"پنل واژگونی", true}}, 1, "پنل واژگونی"},
        {"loading name on any object", {{"Loading", false}}, 2, "Loading"},
        {"loading keyword", {{"my_loading_ui", true}}, 2, "my_loading_ui"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        World::Reset();
        // The base class's SetUp on purpose: the fixture's own would create a canvas with
        // correctly named panels, and the lookups would find those instead of the case's objects.
        WorldTest::SetUp();
        // Must come before MakeRepairTruck(), whose component searches as it is added.
        for (const auto& [name, ui] : c.objects) ui ? Ui(name) : GameObject::Create(name);
        MakeRepairTruck();
        GameObject* found = c.panel == 0   ? repair->insufficientCoinsPanel.get()
                            : c.panel == 1 ? repair->rolloverWarningPanel.get()
                                           : repair->loadingPanel.get();
        EXPECT_EQ(found ? found->name() : "", c.expected);
    }
}

TEST_F(RolloverRepairTest, TheRepairButtonNameKeepsItsCaseAndTheSliderComesFromTheKeywords) {
    World::Reset();
    WorldTest::SetUp();
    // Differs from the expected RepairButton only in case and is not accepted, unlike the coins
    // panel's name, which matches in any case.
    Ui("repairbutton")->AddComponent<Button>();
    Ui("ProgressOfLoad")->AddComponent<Slider>();
    MakeRepairTruck();
    EXPECT_EQ(repair->repairButton.get(), nullptr);
    EXPECT_TRUE(log().contains("دکمه تعمیر پیدا نشد."));
    ASSERT_NE(repair->loadingSlider.get(), nullptr);
    // With no loading panel to search in, the slider is found by its own name. That same name does
    // not make the object a loading panel, as the message below shows.
    EXPECT_EQ(repair->loadingSlider->gameObject()->name(), "ProgressOfLoad");
    EXPECT_TRUE(log().contains("پنل لودینگ بهصورت خودکار پیدا نشد."));
}

// ---------------------------------------------------------------- overturned flag

TEST_F(RolloverRepairTest, TheOverturnedFlagIsWrittenWhileOverturnedAndClearedAfterOneSecondUpright) {
    Truck t = MakeTruck();
    auto* flag = t.root->AddComponent<TruckRolloverStatePersistence>();
    ASSERT_EQ(flag->truckRb.get(), t.body);
    auto roll = [&](float deg) {
        t.root->transform()->SetRotation(math::Euler(0, 0, deg));
        Physics::SyncTransforms();
    };
    // Upright with the flag clear: nothing changes.
    Step(10, 0.1f);
    // Not even a 0 is written: an upright truck with no stored flag leaves the preferences alone.
    EXPECT_FALSE(PlayerPrefs::HasKey(TruckRolloverStatePersistence::RolloverKey));
    // Exactly at the threshold counts as upright; past it, overturned.
    roll(60);
    // As in the offer test, the threshold is the transform's own value, so equality is exact. One
    // degree further, cos 61 is about 0.485 against 0.5, which is below it.
    flag->overturnedDotThreshold = glm::dot(t.root->transform()->up(), math::up());
    Step(1, 0.1f);
    EXPECT_FALSE(PlayerPrefs::HasKey(TruckRolloverStatePersistence::RolloverKey));
    roll(61);
    const std::uint64_t saves = PlayerPrefs::SaveCount();
    Step(1, 0.1f);
    EXPECT_EQ(PlayerPrefs::GetInt(TruckRolloverStatePersistence::RolloverKey, 0), 1);
    EXPECT_EQ(PlayerPrefs::SaveCount(), saves);  // written, not saved
    // Upright 0.5 s, overturned once: the count starts again.
    roll(0);
    // 0.5 s here and 0.9 s later make 1.4 s upright. Were the count not started again by the
    // overturned frame between them, the flag would be cleared too early and the check at 0.9 s
    // would fail.
    Step(5, 0.1f);
    roll(90);
    Step(1, 0.1f);
    roll(0);
    Step(9, 0.1f);  // 0.9 s
    EXPECT_EQ(PlayerPrefs::GetInt(TruckRolloverStatePersistence::RolloverKey, 0), 1);
    Step(1, 0.1f);  // 1.0 s
    EXPECT_EQ(PlayerPrefs::GetInt(TruckRolloverStatePersistence::RolloverKey, 0), 0);
    // Clearing the flag is saved at once, unlike setting it above, which only writes the value.
    EXPECT_EQ(std::get<int>(PlayerPrefs::LastSaved().at(TruckRolloverStatePersistence::RolloverKey)), 0);
    // Pausing the application saves a flag written since.
    roll(120);
    Step(1, 0.1f);
    flag->OnApplicationPause(true);
    EXPECT_EQ(std::get<int>(PlayerPrefs::LastSaved().at(TruckRolloverStatePersistence::RolloverKey)), 1);
}

// ---------------------------------------------------------------- trailer spawn reset

TEST_F(RolloverRepairTest, ATrailerShownAgainGoesBackToWhereItWasFirstSeen) {
    struct Case {
        const char* what;
        bool hitched;
        bool atRepair;
        bool backHome;
    };
    const Case cases[] = {
        {"free trailer", false, false, true},
        {"hitched trailer", true, false, false},
        {"a trailer waits at a repair station", false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        World::Reset();
        WorldTest::SetUp();
        DefineTags();
        // Far from the trailer, 110 along z, so that the truck does not hitch it by itself while
        // the frames run.
        Truck t = MakeTruck({.position = {0, 0, 100}});
        Trailer tr = MakeTrailer({.position = {0, 0, -10}});
        auto* reset = GameObject::Create("SpawnReset")->AddComponent<TrailerSpawnReset_MultiTrailer>();
        reset->logResets = true;
        // The trailer's home is recorded in this frame, so it has to pass before the trailer is
        // moved away.
        Step();
        tr.root->transform()->SetPosition({30, 0, 30});  // driven away, then hidden
        tr.root->SetActive(false);
        // One frame with the trailer hidden lets the component notice its absence; being shown
        // again is what sets off the reset.
        Step();
        if (c.hitched) t.hitch->attachedCargo = tr.bar;
        PlayerPrefs::SetInt(TruckAttach::DetachedAtRepairKey, c.atRepair ? 1 : 0);
        tr.root->SetActive(true);
        Step();
        const bool home = math::Distance(tr.root->transform()->position(), Vector3(0, 0, -10)) < 1e-3f;
        EXPECT_EQ(home, c.backHome);
        // Sent home, the trailer is also made kinematic, so it rests there. One that is left alone
        // keeps its moving body.
        EXPECT_EQ(tr.body->isKinematic(), c.backHome);
        EXPECT_EQ(log().contains("[TrailerSpawnReset] Restored trailer to its original loading position: Trailer"),
                  c.backHome);
        // Only the repair flag is reported as a reason. The hitched trailer is passed over with
        // neither message.
        EXPECT_EQ(log().contains("[TrailerSpawnReset] Skipped reset while a trailer is detached at repair: Trailer"),
                  c.atRepair);
        // Not tried again once the flag clears.
        PlayerPrefs::SetInt(TruckAttach::DetachedAtRepairKey, 0);
        t.hitch->attachedCargo = nullptr;
        Step();
        EXPECT_EQ(math::Distance(tr.root->transform()->position(), Vector3(0, 0, -10)) < 1e-3f, c.backHome);
    }
}

TEST_F(RolloverRepairTest, ATrailerNeverHiddenIsNeverMovedAndALateOneIsRecordedWhenItAppears) {
    auto* reset = GameObject::Create("SpawnReset")->AddComponent<TrailerSpawnReset_MultiTrailer>();
    // Made after the reset component, so it cannot have been recorded when that was added; the
    // next frame has to pick it up at its current place.
    Trailer late = MakeTrailer({.position = {5, 0, 5}});
    Step();
    ASSERT_EQ(reset->records.size(), 1u);
    EXPECT_EQ(reset->records[0].position, Vector3(5, 0, 5));
    late.root->transform()->SetPosition({50, 0, 50});
    // Moved but never hidden, it must stay where it is: distance from the recorded place alone
    // does not cause a reset.
    Step(5);
    EXPECT_EQ(late.root->transform()->position(), Vector3(50, 0, 50));
}

}  // namespace
