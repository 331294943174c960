/*
 * Checks how CargoManager brings a saved cargo mission back when a scene starts. A typical test
 * writes PlayerPrefs records, by playing a short mission or by setting keys directly, builds a
 * fresh scene, steps frames until the restore routine has run, and then compares trailers, hitch,
 * mission state and log lines with the records. PlayerPrefs carry state from one world to the
 * next, while World::Reset separates the two runs. The records must therefore be in place before
 * the first Step, because the routine works in those frames. Later tests cover waiting for a
 * truck, giving up, being cut off, and being replaced by a newer scene load.
 */
#include <gtest/gtest.h>

#include <functional>

#include "engine/core/Application.h"
#include "game/garage/GameManager.h"

#include "tests/game/cargo/TruckAttachRig.h"

using namespace engine;
using namespace cargo_rig;

namespace {

// A scene that the restore tests load (and load again) by name.
std::function<void()>& SceneContents() {
    // Function-local static, so the one registered scene callback can build whatever the current
    // test has put here. The tests store lambdas that capture locals by reference and so must
    // empty it again before they return; the callback tests for empty before it calls.
    static std::function<void()> f;
    return f;
}
const char* RestoreScene() {
    // Registration happens once per process, however many tests ask for the name. The callback
    // looks up SceneContents() at load time, so a test can change the contents between two loads
    // of the same scene.
    static bool registered = false;
    if (!registered) {
        SceneManager::RegisterScene("CargoRestoreTest", [] {
            if (SceneContents()) SceneContents()();
        });
        registered = true;
    }
    return "CargoRestoreTest";
}

// Doubles as the sign that a trailer was not moved: the saved poses in these tests lie elsewhere,
// so finding a trailer here means no saved pose was applied to it.
const Vector3 kTrailerScenePos{12, 0, -30};
const Vector3 kTruckStart{0, 0, 0};

class RestoreTest : public testing_support::WorldTest {
protected:
    void SetUp() override {
        WorldTest::SetUp();
        DefineTags();
    }
    // The driving scene of these tests: the manager, trailer 3 where the scene
    // puts it, two source markers; the truck only when asked.
    void BuildScene(bool withTruck = true, Vector3 truckPos = kTruckStart, float truckYaw = 0) {
        manager = MakeManager();
        TrailerOptions o;
        o.id = 3;
        o.position = kTrailerScenePos;
        trailer = MakeTrailer(o, "Trailer 3");
        sources = {MakeMarker("Source A", "Mabda"), MakeMarker("Source B", "Mabda", false)};
        if (withTruck) {
            TruckOptions to;
            to.position = truckPos;
            to.rotation = math::Euler(0, truckYaw, 0);
            truck = MakeTruck(to);
        }
    }
    // A first run: trailer 3 (standing at 25 degrees to the truck) hitched by
    // hand, then the game quits, which saves every record.
    void PlayMissionAndQuit() {
        // The truck is turned 30 degrees and the trailer 55, which gives the 25 degrees between
        // them that a later restore has to reproduce.
        BuildScene(true, {4, 0, 6}, 30);
        trailer.root->transform()->SetRotation(math::Euler(0, 55, 0));
        truck.hitch->At(trailer.bar);
        ASSERT_TRUE(manager->cargoActive);
        Application::Quit();
        // The records outlive this reset but the objects do not, so a test has to call BuildScene
        // again before it touches the fixture's pointers. Clearing the log as well makes later
        // line counts cover the second run alone.
        World::Reset();
        log().clear();
    }
    void ExpectSourcesShown(bool shown) {
        for (GameObject* s : sources) EXPECT_EQ(s->activeSelf(), shown) << s->name();
    }
    // Writes a trailer's own record as unhitched, with a world pose in Euler degrees. It sets no
    // mission keys and no delivered flag, so a test that needs a mission adds CargoActive and
    // Cargo_CurrentCargoId itself. Passing 0 for active records the trailer as hidden.
    static void SaveParked(int id, Vector3 pos, Vector3 euler, int active = 1) {
        const std::string k = CargoManager::GetKey(id);
        PlayerPrefs::SetInt(k + "Active", active);
        PlayerPrefs::SetInt(k + "Attached", 0);
        PlayerPrefs::SetFloat(k + "PosX", pos.x);
        PlayerPrefs::SetFloat(k + "PosY", pos.y);
        PlayerPrefs::SetFloat(k + "PosZ", pos.z);
        PlayerPrefs::SetFloat(k + "RotX", euler.x);
        PlayerPrefs::SetFloat(k + "RotY", euler.y);
        PlayerPrefs::SetFloat(k + "RotZ", euler.z);
    }

    // BuildScene refills these on each call, except that BuildScene(false) leaves truck as it was.
    // A test that starts without a truck must assign the result of MakeTruck before it reads
    // truck.
    CargoManager* manager = nullptr;
    Truck truck;
    Trailer trailer;
    std::vector<GameObject*> sources;
};

TEST_F(RestoreTest, NothingSavedLeavesTheTrailersAndShowsTheSources) {
    BuildScene();
    // Pins the length of an undisturbed restore: still running after two frames, finished in the
    // third. The Step(3) calls in the other tests rest on this.
    Step(2);
    EXPECT_TRUE(manager->restoreRunning);
    EXPECT_FALSE(manager->restoreFinished);
    Step();
    EXPECT_FALSE(manager->restoreRunning);
    EXPECT_TRUE(manager->restoreFinished);
    EXPECT_TRUE(Near(trailer.root->transform()->position(), kTrailerScenePos));
    EXPECT_TRUE(trailer.root->activeSelf());
    EXPECT_FALSE(manager->cargoActive);
    ExpectSourcesShown(true);
    // LastSaved is what was last written out, as opposed to the values in memory, so this shows
    // that the restore also saved the mission state it settled on.
    EXPECT_EQ(std::get<int>(*Saved(PlayerPrefs::LastSaved(), "CargoActive")), 0);
    EXPECT_TRUE(log().contains("RESTORE: Cargo count = 1"));
    EXPECT_TRUE(log().contains("RESTORE: detachedAtRepair=False"));
    EXPECT_EQ(log().count("RESTORE: Coroutine started"), 1u);
}

TEST_F(RestoreTest, ARestartDuringAMissionHitchesTheMissionTrailerAgainWithoutANewMission) {
    PlayMissionAndQuit();
    // A copy of the records as they stood before the second run, to compare with after the
    // restore.
    const auto savedBefore = PlayerPrefs::Current();

    BuildScene(true, {30, 0, 10}, 90);  // the truck starts elsewhere this time
    Step(3);

    ASSERT_EQ(truck.hitch->attachedCargo.get(), trailer.bar);
    EXPECT_EQ(manager->currentCargo.get(), trailer.bar);
    EXPECT_TRUE(manager->cargoActive);
    EXPECT_TRUE(trailer.bar->isAttached());
    // The trailer is moved to the truck, not the truck to the trailer: the two hitch points
    // coincide although the truck now starts at another place. Its yaw is 90 this time, so the
    // saved 25 degrees give the 115 checked next.
    EXPECT_TRUE(Near(trailer.point->position(), truck.at->position()));
    // The saved angle to the truck (25 degrees) carries over.
    EXPECT_NEAR(math::Angle(trailer.root->transform()->rotation(), math::Euler(0, 115, 0)), 0.0f, 0.05f);
    EXPECT_NE(trailer.root->GetComponent<CharacterJoint>(), nullptr);
    ExpectSourcesShown(false);
    EXPECT_TRUE(log().contains("RESTORE: Calling RestoreCargo"));
    EXPECT_FALSE(log().contains("RESTORE: Applied saved detached trailer pose LAST: Trailer 3"));
    EXPECT_EQ(log().count("Cargo Attached. ID: 3"), 1u);  // the hitch's line only: no new mission
    EXPECT_EQ(PlayerPrefs::GetInt("Cargo_CurrentCargoId", -1), 3);
    // Hitching again during a restore must not rewrite the trailer's world pose record, even
    // though the trailer now stands somewhere else.
    EXPECT_EQ(PlayerPrefs::GetFloat("Cargo_3_PosX"), std::get<float>(savedBefore.at("Cargo_3_PosX")));
    EXPECT_EQ(std::get<int>(*Saved(PlayerPrefs::LastSaved(), "CargoActive")), 1);
}

TEST_F(RestoreTest, TwoTrailersWithTheMissionIdKeepTheFirstAndHideTheSecond) {
    PlayMissionAndQuit();
    BuildScene();
    TrailerOptions o;
    o.id = 3;
    o.position = {60, 0, 0};
    // Both trailers have to exist before the first Step, so that the restore finds two with ID 3
    // and must choose. The one made first, in BuildScene, wins.
    Trailer twin = MakeTrailer(o, "Trailer 3 twin");
    Step(3);
    EXPECT_EQ(truck.hitch->attachedCargo.get(), trailer.bar);
    EXPECT_FALSE(twin.root->activeSelf());
    EXPECT_TRUE(log().contains("RESTORE: Disabled duplicate trailer instance: Trailer 3 twin | ID=3"));
}

TEST_F(RestoreTest, AMissionTrailerLeftAtARepairStationStaysThereAtRest) {
    PlayerPrefs::SetInt("CargoActive", 1);
    PlayerPrefs::SetInt("Cargo_CurrentCargoId", 3);
    // This flag is what separates a trailer left behind at a repair from one that should be
    // hitched again: the mission is active and names ID 3, yet the restore must not call
    // RestoreCargo.
    PlayerPrefs::SetInt(TruckAttach::DetachedAtRepairKey, 1);
    SaveParked(3, {12.5f, 0, -3.25f}, {0, 90, 0});
    BuildScene();
    // Sets the trailer moving at 4 along x first, so that the zero velocity and the sleeping body
    // below can only come from the restore.
    trailer.body->SetIsKinematic(false);
    trailer.body->SetVelocity({4, 0, 0});
    Step(3);

    EXPECT_TRUE(trailer.root->activeSelf());
    EXPECT_EQ(truck.hitch->attachedCargo.get(), nullptr);
    EXPECT_FALSE(trailer.bar->isAttached());
    EXPECT_TRUE(Near(trailer.root->transform()->position(), {12.5f, 0, -3.25f}));
    EXPECT_EQ(trailer.body->velocity(), Vector3(0, 0, 0));
    EXPECT_TRUE(trailer.body->IsSleeping());
    EXPECT_TRUE(manager->cargoActive);
    // An active mission with no current cargo is a valid state here: the trailer waits at the
    // station and the sources stay hidden until the mission ends or the trailer is picked up.
    EXPECT_EQ(manager->currentCargo.get(), nullptr);
    ExpectSourcesShown(false);
    EXPECT_TRUE(log().contains("RESTORE: detachedAtRepair=True"));
    EXPECT_TRUE(log().contains("RESTORE: Selected single repair trailer: Trailer 3"));
    EXPECT_TRUE(log().contains(
        "RESTORE: Applied saved detached trailer pose LAST: Trailer 3 | ID=3 | Position=(12.50, 0.00, -3.25)"));
    EXPECT_TRUE(log().contains("RESTORE: trailer remains detached at repair station; auto-restore skipped."));
    EXPECT_FALSE(log().contains("RestoreCargo METHOD CALLED"));
}

TEST_F(RestoreTest, EachTrailerFollowsItsOwnRecord) {
    struct Case {
        const char* what;
        std::function<void()> save;
        bool shown;
        bool atSavedPose;
        const char* line;  // logged, or empty
    };
    // Shared by the hidden and the parked case. For a hidden trailer the pose is not applied, so
    // it must still be at its scene position even though the record holds this one.
    const Vector3 savedPos{-7, 0.5f, 9};
    const Case cases[] = {
        {"delivered", [] { PlayerPrefs::SetInt("Cargo_3_Delivered", 1); }, false, false,
         "RESTORE: Disabled already-delivered trailer: Trailer 3 | ID=3"},
        {"saved hidden", [&] { SaveParked(3, savedPos, {0, 0, 0}, 0); }, false, false, ""},
        {"saved parked", [&] { SaveParked(3, savedPos, {0, 270, 0}); }, true, true,
         "RESTORE: Applied saved detached trailer pose LAST: Trailer 3 | ID=3 | Position=(-7.00, 0.50, 9.00)"},
        {"no record", [] {}, true, false, ""},
        // A damaged record never moves the trailer: the scene's pose stays.
        {"non-finite position", [&] { SaveParked(3, {INFINITY, 0, 0}, {0, NAN, 0}); }, true, false,
         "RESTORE: Applied saved detached trailer pose LAST: Trailer 3 | ID=3 | Position=(12.00, 0.00, -30.00)"},
    };
    for (const auto& c : cases) {
        // Every case starts from an empty world, empty records and an empty log; otherwise a
        // delivered flag from the first case would hide the trailer in the ones that follow.
        World::Reset();
        PlayerPrefs::DeleteAll();
        log().clear();
        c.save();
        BuildScene();
        Step(3);
        SCOPED_TRACE(c.what);
        EXPECT_EQ(trailer.root->activeSelf(), c.shown);
        EXPECT_EQ(Near(trailer.root->transform()->position(), savedPos), c.atSavedPose);
        if (!c.atSavedPose) { EXPECT_TRUE(Near(trailer.root->transform()->position(), kTrailerScenePos)); }
        if (c.atSavedPose) {
            // Only the parked case reaches this, and its record holds a yaw of 270.
            EXPECT_NEAR(trailer.root->transform()->eulerAngles().y, 270.0f, 1e-3f);
            EXPECT_TRUE(trailer.body->IsSleeping());
        }
        if (*c.line) { EXPECT_TRUE(log().contains(c.line)); }
        EXPECT_EQ(truck.hitch->attachedCargo.get(), nullptr);
        EXPECT_FALSE(manager->cargoActive);
    }
}

TEST_F(RestoreTest, ASavedTrailerPoseOffTheScenesGroundIsNotUsed) {
    struct Case {
        const char* what;
        Vector3 pos;
        Vector3 euler;
        const char* warning;  // empty: the saved pose is used
    };
    const Case cases[] = {
        {"on the ground", {-7, 0, 9}, {0, 90, 0}, ""},
        {"not a number", {0, NAN, 0}, {0, 0, 0}, " is not a number"},
        {"far along x", {1e30f, 0, 9}, {0, 0, 0}, " lies off the ground"},
        {"fallen through the ground", {-7, -1e9f, 9}, {0, 0, 0}, " lies off the ground"},
        {"thrown high above it", {-7, 500, 9}, {0, 0, 0}, " lies off the ground"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        World::Reset();
        PlayerPrefs::DeleteAll();
        log().clear();
        SaveParked(3, c.pos, c.euler);
        // The scene's ground, named by its truck manager: 200 m square, its top at y = 0.
        auto* ground = GameObject::Create("Ground")->AddComponent<BoxCollider>();
        // Height 2 around a centre at y = -1 spans -2 to 0, and 200 around 0 spans -100 to 100 in
        // x and z. The point (-7, 0, 9) is thus on the ground, while x = 1e30 is far outside it.
        ground->SetSize({200, 2, 200});
        ground->SetCenter({0, -1, 0});
        GameObject* managerObject = GameObject::Create("GameManager");
        // The object is switched off while the component is added, so Ground is already assigned
        // when the GameManager becomes active.
        managerObject->SetActive(false);
        managerObject->AddComponent<GameManager>()->Ground = ground;
        managerObject->SetActive(true);
        BuildScene();
        Step(3);
        const Vector3 at = trailer.root->transform()->position();
        std::vector<std::string> warned;
        // Keeps just the warnings that begin with this text, so unrelated warnings from the scene
        // do not upset the count of one below.
        for (const std::string& w : log().messages(LogType::Warning))
            if (w.rfind("RESTORE: the saved pose of trailer", 0) == 0) warned.push_back(w);
        if (!*c.warning) {
            EXPECT_TRUE(Near(at, c.pos));
            EXPECT_TRUE(warned.empty());
            continue;
        }
        // Left where the scene put it, at rest, with one line that says why.
        EXPECT_TRUE(Near(at, kTrailerScenePos));
        EXPECT_TRUE(trailer.body->IsSleeping());
        ASSERT_EQ(warned.size(), 1u);
        EXPECT_EQ(warned[0].rfind("RESTORE: the saved pose of trailer Trailer 3 | ID=3", 0), 0u) << warned[0];
        EXPECT_NE(warned[0].find("; it stays at its spawn point"), std::string::npos) << warned[0];
        EXPECT_NE(warned[0].find(c.warning), std::string::npos) << warned[0];
    }
}

TEST_F(RestoreTest, TheMissionTrailerIsNeverHiddenAsDelivered) {
    PlayMissionAndQuit();
    // The two records contradict each other: ID 3 is both the running mission's trailer and marked
    // delivered. The mission has to win, or the player would have a mission whose trailer is
    // hidden.
    PlayerPrefs::SetInt("Cargo_3_Delivered", 1);
    BuildScene();
    Step(3);
    EXPECT_TRUE(trailer.root->activeSelf());
    EXPECT_EQ(truck.hitch->attachedCargo.get(), trailer.bar);
}

TEST_F(RestoreTest, ASavedMissionWithoutAHitchedTrailerStaysActive) {
    // CargoActive is set but no Cargo_CurrentCargoId, and trailer 3 is recorded as unhitched, so
    // nothing tells the restore which trailer to hitch. It must keep the mission rather than drop
    // it or pick the parked trailer.
    PlayerPrefs::SetInt("CargoActive", 1);
    SaveParked(3, {1, 0, 1}, {0, 0, 0});
    BuildScene();
    Step(3);
    EXPECT_TRUE(log().contains("مأموریت فعال ذخیره شده است، اما تریلر متصل در صحنه پیدا نشد."));
    EXPECT_TRUE(manager->cargoActive);
    EXPECT_EQ(manager->currentCargo.get(), nullptr);
    ExpectSourcesShown(false);
    EXPECT_EQ(std::get<int>(*Saved(PlayerPrefs::LastSaved(), "CargoActive")), 1);
}

TEST_F(RestoreTest, ATrailerSavedHitchedWithoutAMissionIsHitchedAndStartsOne) {
    PlayMissionAndQuit();
    // Removes the mission but leaves the trailer's own record from the hitched run. That record
    // alone is enough to hitch trailer 3 again, and hitching it outside a mission starts a new
    // one, which is also saved.
    PlayerPrefs::SetInt("CargoActive", 0);
    PlayerPrefs::DeleteKey("Cargo_CurrentCargoId");
    BuildScene();
    Step(3);
    EXPECT_EQ(truck.hitch->attachedCargo.get(), trailer.bar);
    EXPECT_TRUE(manager->cargoActive);
    EXPECT_EQ(manager->currentCargo.get(), trailer.bar);
    EXPECT_EQ(std::get<int>(*Saved(PlayerPrefs::LastSaved(), "CargoActive")), 1);
}

TEST_F(RestoreTest, ATruckThatAppearsLaterIsHitchedAtTheFirstStepAfterItPublishes) {
    PlayMissionAndQuit();
    BuildScene(false);
    Step(3);
    EXPECT_TRUE(manager->restoreRunning);
    // The wait for a truck goes on across frames without calling RestoreCargo. At 60 frames a
    // second, 3 + 177 = 180 frames make the 3 seconds, well short of the ten-second limit.
    Step(177);  // 3 s in all
    EXPECT_TRUE(manager->restoreRunning);
    EXPECT_FALSE(log().contains("RESTORE: Calling RestoreCargo"));
    TruckOptions to;
    to.position = {3, 0, 3};
    truck = MakeTruck(to);
    Step();
    EXPECT_FALSE(manager->restoreRunning);
    EXPECT_EQ(truck.hitch->attachedCargo.get(), trailer.bar);
    EXPECT_TRUE(manager->cargoActive);
    ExpectSourcesShown(false);
}

TEST_F(RestoreTest, WithNoTruckTheRestoreGivesUpAfterTenSecondsOfUnscaledTimeEvenWhilePaused) {
    PlayMissionAndQuit();
    BuildScene(false);
    // A stopped game clock shows that the limit counts unscaled time; a limit in scaled time would
    // never run out here.
    Time::timeScale = 0;
    Step(2 + 590);  // 9.83 s of waiting
    EXPECT_TRUE(manager->restoreRunning);
    // 590 + 20 = 610 waiting frames are about 10.17 s, just past the limit, so the two checks
    // bracket the ten seconds closely.
    Step(20);
    Time::timeScale = 1;
    EXPECT_FALSE(manager->restoreRunning);
    EXPECT_TRUE(log().contains("TruckAttach پیدا نشد؛ مأموریت همچنان فعال باقی ماند."));
    EXPECT_TRUE(manager->cargoActive);
    // Giving up does not abandon the mission: the trailer is kept as the current cargo although
    // nothing is hitched, and CargoActive stays 1 in the saved records.
    EXPECT_EQ(manager->currentCargo.get(), trailer.bar);
    EXPECT_FALSE(trailer.bar->isAttached());
    ExpectSourcesShown(false);
    EXPECT_EQ(std::get<int>(*Saved(PlayerPrefs::LastSaved(), "CargoActive")), 1);
}

TEST_F(RestoreTest, AHitchThatRefusesTheRestoreIsReported) {
    PlayMissionAndQuit();
    BuildScene();
    // Without its rigid body the trailer cannot be hitched, so the truck is found but the hitch
    // turns the restore down. The state left behind is that of the timeout: mission active, cargo
    // known, routine ended.
    DestroyImmediate(trailer.body);
    Step(3);
    EXPECT_TRUE(log().contains("تریلر ذخیرهشده پیدا شد اما اتصال آن بازسازی نشد."));
    EXPECT_TRUE(manager->cargoActive);
    EXPECT_EQ(manager->currentCargo.get(), trailer.bar);
    EXPECT_FALSE(manager->restoreRunning);
}

// The truck spawns at its saved pose right at another trailer's place in the
// fresh scene: the trailers do not hitch by hand while the restore runs, so the
// saved mission trailer is the one hitched again and no new mission starts.
TEST_F(RestoreTest, TrailersWaitForTheRestoreBeforeTheyHitchByHand) {
    auto trailer4 = [] {
        TrailerOptions o;
        o.id = 4;
        o.position = {-40, 0, 10};
        return MakeTrailer(o, "Trailer 4");
    };
    // The truck stands 15 from trailer 4 along z, whereas the hitch points meet at a distance of
    // 9, as in the second run (-21 against -30). The hitch is therefore made by the direct call to
    // At.
    BuildScene(true, {-40, 0, 25});
    Trailer four = trailer4();
    truck.hitch->At(four.bar);
    ASSERT_EQ(PlayerPrefs::GetInt("Cargo_CurrentCargoId"), 4);
    Application::Quit();
    World::Reset();
    log().clear();

    BuildScene(true, {12, 0, -21});  // its hitch point lies on trailer 3's
    four = trailer4();
    Step(3);
    EXPECT_EQ(truck.hitch->attachedCargo.get(), four.bar);
    EXPECT_FALSE(trailer.bar->isAttached());
    EXPECT_FALSE(log().contains("[TruckAttach] Manual hitch trigger detected trailer: Trailer 3"));
    // A manual hitch of trailer 3 would have replaced the mission's ID with 3.
    EXPECT_EQ(PlayerPrefs::GetInt("Cargo_CurrentCargoId"), 4);
    EXPECT_EQ(manager->currentCargo.get(), four.bar);
}

TEST_F(RestoreTest, ARestoreCutOffByDeactivatingTheManagerLeavesItIdle) {
    PlayMissionAndQuit();
    BuildScene(false);
    Step(5);
    ASSERT_TRUE(manager->restoreRunning);
    manager->gameObject()->SetActive(false);
    // Checked without a Step in between: deactivating the object ends the routine at once, and the
    // running flag must fall with it instead of staying set for a routine that is gone. Switching
    // the object on again does not start another restore.
    EXPECT_FALSE(manager->restoreRunning);
    manager->gameObject()->SetActive(true);
    EXPECT_FALSE(manager->restoreRunning);
}

TEST_F(RestoreTest, SwitchingOnlyTheManagerOffLetsTheRunningRestoreFinish) {
    PlayMissionAndQuit();
    BuildScene(false);
    Step(5);
    ASSERT_TRUE(manager->restoreRunning);
    // Disabling the component differs from deactivating its object: the routine survives, still
    // notices the truck that appears later and completes the hitch.
    manager->SetEnabled(false);  // its routine goes on
    EXPECT_TRUE(manager->restoreRunning);
    TruckOptions to;
    to.position = {3, 0, 3};
    truck = MakeTruck(to);
    Step();
    EXPECT_FALSE(manager->restoreRunning);
    EXPECT_TRUE(manager->restoreFinished);
    EXPECT_EQ(truck.hitch->attachedCargo.get(), trailer.bar);
}

// The saved mission trailer is shown and hitched again whatever its own record
// says; a delivered trailer beside it stays hidden.
TEST_F(RestoreTest, TheMissionTrailerIsHitchedAgainEvenWhenItsRecordSaysHiddenAndParked) {
    PlayMissionAndQuit();
    // The pose keys from the first run are still there, so a restore that trusted this record
    // would hide the trailer or park it at the old place instead of hitching it.
    PlayerPrefs::SetInt("Cargo_3_Active", 0);
    PlayerPrefs::SetInt("Cargo_3_Attached", 0);
    PlayerPrefs::SetInt("Cargo_4_Delivered", 1);
    BuildScene();
    TrailerOptions o;
    o.id = 4;
    o.position = {-30, 0, 0};
    Trailer delivered = MakeTrailer(o, "Trailer 4");
    Step(3);
    EXPECT_TRUE(trailer.root->activeSelf());
    EXPECT_EQ(truck.hitch->attachedCargo.get(), trailer.bar);
    EXPECT_EQ(manager->currentCargo.get(), trailer.bar);
    EXPECT_FALSE(log().contains("RESTORE: Applied saved detached trailer pose LAST: Trailer 3"));
    EXPECT_FALSE(delivered.root->activeSelf());
    EXPECT_TRUE(log().contains("RESTORE: Disabled already-delivered trailer: Trailer 4 | ID=4"));
    // The delivered trailer is counted too, although it ends up hidden.
    EXPECT_TRUE(log().contains("RESTORE: Cargo count = 2"));
}

TEST_F(RestoreTest, AtARepairStationTheFirstTrailerWithTheMissionIdIsShownAndASecondIsHidden) {
    PlayerPrefs::SetInt("CargoActive", 1);
    PlayerPrefs::SetInt("Cargo_CurrentCargoId", 3);
    PlayerPrefs::SetInt(TruckAttach::DetachedAtRepairKey, 1);
    SaveParked(3, {12.5f, 0, -3.25f}, {0, 90, 0}, 0);  // saved hidden: the repair trailer is shown all the same
    BuildScene();
    TrailerOptions o;
    o.id = 3;
    o.position = {60, 0, 0};
    Trailer twin = MakeTrailer(o, "Trailer 3 twin");
    Step(3);
    EXPECT_TRUE(trailer.root->activeSelf());
    EXPECT_TRUE(Near(trailer.root->transform()->position(), {12.5f, 0, -3.25f}));
    EXPECT_FALSE(twin.root->activeSelf());
    // Both trailers share the record of ID 3, but the saved pose goes to the selected one alone;
    // the duplicate is hidden where the scene put it.
    EXPECT_TRUE(Near(twin.root->transform()->position(), {60, 0, 0}));
    EXPECT_TRUE(log().contains("RESTORE: Disabled duplicate trailer instance: Trailer 3 twin | ID=3"));
    EXPECT_EQ(log().count("RESTORE: Selected single repair trailer: "), 1u);
    EXPECT_EQ(truck.hitch->attachedCargo.get(), nullptr);
    EXPECT_EQ(manager->currentCargo.get(), nullptr);
    EXPECT_TRUE(manager->cargoActive);
}

// A parked trailer that the scene placed under another object, and that has no
// rigid body, is taken out of its parent and put at its saved world pose.
TEST_F(RestoreTest, AParkedTrailerIsUnparentedAndPlacedEvenWithoutARigidBody) {
    SaveParked(5, {-7, 0.5f, 9}, {0, 270, 0});
    BuildScene();
    GameObject* yard = GameObject::Create("Yard");
    yard->transform()->SetPositionAndRotation({100, 0, 0}, math::Euler(0, 45, 0));
    TrailerOptions o;
    o.id = 5;
    o.withBody = false;
    Trailer bare = MakeTrailer(o, "Trailer 5");
    // Passing false keeps the local values, so the trailer takes on the yard's offset of 100 and
    // its 45 degrees. A saved world pose written as a local one would then come out far from (-7,
    // 0.5, 9) and turned to 315 instead of 270.
    bare.root->transform()->SetParent(yard->transform(), false);
    Step(3);
    EXPECT_EQ(bare.root->transform()->parent(), nullptr);
    EXPECT_TRUE(Near(bare.root->transform()->position(), {-7, 0.5f, 9}));
    EXPECT_LT(math::Angle(bare.root->transform()->rotation(), math::Euler(0, 270, 0)), 1e-2f);
    EXPECT_TRUE(log().contains(
        "RESTORE: Applied saved detached trailer pose LAST: Trailer 5 | ID=5 | Position=(-7.00, 0.50, 9.00)"));
}

// The saved pose of a hitched trailer, applied in the frame of the hitch point
// (its position, rotation and scale).
TEST_F(RestoreTest, TheSavedAttachedPoseIsAppliedInTheFrameOfTheHitchPoint) {
    struct Case {
        const char* what;
        std::function<void()> save;
        bool withCargo;
        bool withHitch;
        bool moves;
    };
    auto saveLocal = [](Vector3 pos, Vector3 euler) {
        const std::string k = CargoManager::GetKey(3);
        PlayerPrefs::SetFloat(k + "LocalPosX", pos.x);
        PlayerPrefs::SetFloat(k + "LocalPosY", pos.y);
        PlayerPrefs::SetFloat(k + "LocalPosZ", pos.z);
        PlayerPrefs::SetFloat(k + "LocalRotX", euler.x);
        PlayerPrefs::SetFloat(k + "LocalRotY", euler.y);
        PlayerPrefs::SetFloat(k + "LocalRotZ", euler.z);
    };
    const Case cases[] = {
        {"a saved local pose",
         [&] {
             saveLocal({0.5f, 0, -4}, {0, 20, 0});
             PlayerPrefs::SetInt("Cargo_3_HasLocalPose", 1);
         },
         true, true, true},
        {"no local pose flag", [&] { saveLocal({0.5f, 0, -4}, {0, 20, 0}); }, true, true, false},
        {"local pose flag 0",
         [&] {
             saveLocal({0.5f, 0, -4}, {0, 20, 0});
             PlayerPrefs::SetInt("Cargo_3_HasLocalPose", 0);
         },
         true, true, false},
        {"non-finite local pose",
         [&] {
             saveLocal({NAN, 0, -4}, {0, INFINITY, 0});
             PlayerPrefs::SetInt("Cargo_3_HasLocalPose", 1);
         },
         true, true, false},
        {"no hitch point",
         [&] {
             saveLocal({0.5f, 0, -4}, {0, 20, 0});
             PlayerPrefs::SetInt("Cargo_3_HasLocalPose", 1);
         },
         true, false, false},
        {"no trailer",
         [&] {
             saveLocal({0.5f, 0, -4}, {0, 20, 0});
             PlayerPrefs::SetInt("Cargo_3_HasLocalPose", 1);
         },
         false, true, false},
    };
    for (const Case& c : cases) {
        World::Reset();
        PlayerPrefs::DeleteAll();
        BuildScene(false);
        // Lets the scene's own restore run with no records first. The local pose is saved only
        // afterwards, so the direct call below is what is being measured.
        Step(3);
        GameObject* holder = GameObject::Create("Holder");
        holder->transform()->SetPosition({-50, 0, 0});
        // Passing true keeps the world position, so the trailer is still at its scene place. The
        // parent then serves as a second witness: applying a pose removes it, and a refused pose
        // must leave it alone.
        trailer.root->transform()->SetParent(holder->transform(), true);
        GameObject* hitch = GameObject::Create("AT");
        hitch->transform()->SetPositionAndRotation({3, 1, -2}, math::Euler(0, 30, 0));
        hitch->transform()->SetLocalScale({2, 2, 2});
        c.save();
        SCOPED_TRACE(c.what);

        // A null trailer or a null hitch point is accepted and changes nothing.
        manager->ApplySavedAttachedPose(c.withCargo ? trailer.bar : nullptr,
                                        c.withHitch ? hitch->transform() : nullptr);

        Transform* t = trailer.root->transform();
        if (c.moves) {
            EXPECT_EQ(t->parent(), nullptr);
            // The scale of 2 turns the saved (0.5, 0, -4) into (1, 0, -8), which is then rotated
            // by 30 degrees and added to the hitch point's position. The yaws add up: 30 + 20 =
            // 50.
            EXPECT_TRUE(Near(t->position(), Vector3(3, 1, -2) + math::Euler(0, 30, 0) * Vector3(1, 0, -8)));
            EXPECT_LT(math::Angle(t->rotation(), math::Euler(0, 50, 0)), 1e-2f);
        } else {
            EXPECT_EQ(t->parent(), holder->transform());
            EXPECT_TRUE(Near(t->position(), kTrailerScenePos));
        }
    }
}

// A scene load while the restore waits for the truck replaces that restore:
// the new scene's trailer is the one hitched, and the old routine ends quietly.
TEST_F(RestoreTest, ASceneLoadDuringTheWaitStartsANewRestoreThatReplacesTheOld) {
    PlayMissionAndQuit();
    const char* scene = RestoreScene();
    bool withTruck = false;
    // withTruck is captured by reference, so setting it to true further down changes what the next
    // load builds.
    SceneContents() = [&] { BuildScene(withTruck); };
    SceneManager::LoadSceneNow(scene);
    Step(60);
    // Each load runs BuildScene and so overwrites the fixture's manager, while Instance stays the
    // same object across loads. The checks therefore go through first.
    CargoManager* first = CargoManager::Instance.get();
    ASSERT_TRUE(first->restoreRunning);
    EXPECT_EQ(log().count("RESTORE: Coroutine started"), 1u);  // scene-loaded event and start: one restore

    withTruck = true;
    SceneManager::LoadScene(scene);
    Step(1);  // the load happens at the end of this frame
    EXPECT_EQ(CargoManager::Instance.get(), first);
    EXPECT_EQ(log().count("RESTORE: Coroutine started"), 2u);
    Step(3);

    EXPECT_FALSE(first->restoreRunning);
    EXPECT_TRUE(first->restoreFinished);
    EXPECT_EQ(log().count("RESTORE: Calling RestoreCargo"), 1u);
    EXPECT_EQ(log().count("RESTORE: Cargo count = "), 2u);  // one each: the old routine stopped before
    // The trailer the old routine was waiting with belongs to the replaced scene; had that routine
    // gone on to hitch it, this line about a null load could appear.
    EXPECT_FALSE(log().contains("RestoreCargo: بار null است."));
    ASSERT_NE(TruckAttach::ins.get(), nullptr);
    EXPECT_EQ(TruckAttach::ins->attachedCargo.get(), trailer.bar);
    EXPECT_EQ(first->currentCargo.get(), trailer.bar);
    SceneContents() = nullptr;
}

// A second load in the frame right after the first: the first restore has not
// looked at any trailer yet and ends at its stale-request test without a trace.
TEST_F(RestoreTest, ASceneLoadBeforeTheRestoreLooksAtTheTrailersReplacesItUnseen) {
    PlayMissionAndQuit();
    const char* scene = RestoreScene();
    SceneContents() = [&] { BuildScene(true); };
    SceneManager::LoadSceneNow(scene);
    // No frame is stepped between the two loads, so the first restore has started but has not yet
    // counted the trailers. That is why one count line is expected below, against two in the test
    // above.
    SceneManager::LoadScene(scene);
    Step(1);  // the second load happens at the end of this frame
    EXPECT_EQ(log().count("RESTORE: Coroutine started"), 2u);
    Step(3);
    CargoManager* first = CargoManager::Instance.get();
    ASSERT_NE(first, nullptr);
    EXPECT_FALSE(first->restoreRunning);
    EXPECT_TRUE(first->restoreFinished);
    EXPECT_EQ(log().count("RESTORE: Cargo count = "), 1u);
    EXPECT_EQ(log().count("RESTORE: Calling RestoreCargo"), 1u);
    ASSERT_NE(TruckAttach::ins.get(), nullptr);
    EXPECT_EQ(TruckAttach::ins->attachedCargo.get(), trailer.bar);
    EXPECT_EQ(first->currentCargo.get(), trailer.bar);
    SceneContents() = nullptr;
}

}  // namespace
