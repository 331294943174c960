/*
 * Checks how a cargo mission starts, ends and is stored, using a real manager with the rig's truck
 * and trailers. Hitching goes through the truck, which leads the manager to write the trailer's
 * record and the mission keys and to hide the source markers. Delivery, cancelling and unhitching
 * then differ in how much of that record they leave behind. PlayerPrefs is shared by the whole
 * process: Current shows the live values and LastSaved the last saved copy, so a test can tell a
 * key that was written from one that was saved. Tests that build the scene a second time first
 * reset both the world and the store.
 */
#include <gtest/gtest.h>

#include <functional>

#include "engine/core/Application.h"
#include "game/garage/GarageManager.h"
#include "tests/game/cargo/TruckAttachRig.h"

using namespace engine;
using namespace cargo_rig;

namespace {

// Suffixes that follow GetKey(id), as in Cargo_3_PosX. "Delivered" is not among them, because it
// has to outlive the record after a delivery and HasRecordKey must not count it.
const char* const kRecord[] = {"Active",    "Attached",  "PosX",      "PosY",      "PosZ",
                               "RotX",      "RotY",      "RotZ",      "LocalPosX", "LocalPosY",
                               "LocalPosZ", "LocalRotX", "LocalRotY", "LocalRotZ", "HasLocalPose"};

// A settled scene: the manager (its start-up restore finished), a player
// truck, trailer 3 and trailer 4, two source markers and two destinations.
class CargoManagerTest : public testing_support::WorldTest {
protected:
    void SetUp() override {
        WorldTest::SetUp();
        DefineTags();
        Build();
    }
    // Kept apart from SetUp so that a test can call it again after World::Reset. It replaces the
    // fixture's pointers, which would otherwise still refer to objects of the old world. The log
    // is cleared last, so tests count only the lines of their own actions.
    void Build() {
        manager = MakeManager();
        TruckOptions to;
        to.position = {5, 0, 2};
        // The truck faces 30 degrees and trailer 3 faces 40, which gives the local Y rotation of
        // 10 that the record tests expect.
        to.rotation = math::Euler(0, 30, 0);
        truck = MakeTruck(to);
        TrailerOptions t3;
        t3.id = 3;
        t3.position = {2, 0.2f, -9};
        t3.rotation = math::Euler(0, 40, 0);
        trailer = MakeTrailer(t3, "Trailer 3");
        TrailerOptions t4;
        t4.id = 4;
        t4.position = {40, 0, 40};
        other = MakeTrailer(t4, "Trailer 4");
        sources = {MakeMarker("Source A", "Mabda"), MakeMarker("Source B", "Mabda")};
        // Destination B starts switched off, so hiding the destinations changes one object, not
        // two.
        destinations = {MakeMarker("Destination A", "EndMove"), MakeMarker("Destination B", "EndMove", false)};
        Step(3);  // the start-up restore ends (nothing saved)
        log().clear();
    }
    // Goes through the truck's hitch instead of calling the manager, so both sides agree: the
    // truck holds the trailer and the manager runs the mission. A failed ASSERT in here ends this
    // helper only, and the calling test goes on.
    void Hitch() {
        truck.hitch->At(trailer.bar);
        ASSERT_EQ(truck.hitch->attachedCargo.get(), trailer.bar);
        ASSERT_TRUE(manager->cargoActive);
    }
    // One leftover field is enough for true, so a false result means that the whole record is
    // gone.
    static bool HasRecordKey(int id) {
        for (const char* f : kRecord)
            if (PlayerPrefs::HasKey(CargoManager::GetKey(id) + f)) return true;
        return false;
    }

    CargoManager* manager = nullptr;
    Truck truck;
    Trailer trailer, other;
    std::vector<GameObject*> sources, destinations;
};

TEST_F(CargoManagerTest, KeysArePrefixedByTheTrailerId) {
    EXPECT_EQ(CargoManager::GetKey(7) + "PosX", "Cargo_7_PosX");
    // The sign is kept and the prefix ends in an underscore, ready for the field name.
    EXPECT_EQ(CargoManager::GetKey(-2), "Cargo_-2_");
}

TEST_F(CargoManagerTest, HitchingTrailer3WritesItsRecordAndTheMissionKeysAndHidesTheSources) {
    // A mark left from an earlier delivery of the same trailer; a new mission has to clear it.
    PlayerPrefs::SetInt("Cargo_3_Delivered", 1);
    const auto savesBefore = PlayerPrefs::SaveCount();

    Hitch();

    EXPECT_EQ(manager->currentCargo.get(), trailer.bar);
    EXPECT_TRUE(CargoManager::IsCargoActive());
    EXPECT_EQ(PlayerPrefs::GetInt("Cargo_CurrentCargoId", -1), 3);
    EXPECT_EQ(PlayerPrefs::GetInt("CargoActive"), 1);
    EXPECT_FALSE(PlayerPrefs::HasKey("Cargo_3_Delivered"));
    Transform* t = trailer.root->transform();
    Transform* f = truck.root->transform();
    // The default of -1 is neither of the two values a flag can have, so a missing key cannot pass
    // for a stored 0.
    EXPECT_EQ(PlayerPrefs::GetInt("Cargo_3_Active", -1), 1);
    EXPECT_EQ(PlayerPrefs::GetInt("Cargo_3_Attached", -1), 1);
    EXPECT_EQ(PlayerPrefs::GetInt("Cargo_3_HasLocalPose", -1), 1);
    const Vector3 pos{PlayerPrefs::GetFloat("Cargo_3_PosX"), PlayerPrefs::GetFloat("Cargo_3_PosY"),
                      PlayerPrefs::GetFloat("Cargo_3_PosZ")};
    const Vector3 rot{PlayerPrefs::GetFloat("Cargo_3_RotX"), PlayerPrefs::GetFloat("Cargo_3_RotY"),
                      PlayerPrefs::GetFloat("Cargo_3_RotZ")};
    const Vector3 lpos{PlayerPrefs::GetFloat("Cargo_3_LocalPosX"), PlayerPrefs::GetFloat("Cargo_3_LocalPosY"),
                       PlayerPrefs::GetFloat("Cargo_3_LocalPosZ")};
    const Vector3 lrot{PlayerPrefs::GetFloat("Cargo_3_LocalRotX"), PlayerPrefs::GetFloat("Cargo_3_LocalRotY"),
                       PlayerPrefs::GetFloat("Cargo_3_LocalRotZ")};
    EXPECT_TRUE(Near(pos, t->position()));
    // Compared as rotations, since different Euler triples can describe the same one.
    EXPECT_LT(math::Angle(math::Euler(rot), t->rotation()), 1e-2f);
    EXPECT_TRUE(Near(lpos, f->InverseTransformPoint(t->position())));
    EXPECT_NEAR(lrot.y, 10.0f, 1e-2f);  // 40 degrees against a truck at 30
    // Stored angles lie in the range from 0 up to but not including 360, so a turn of -10 degrees
    // has to be stored as 350.
    for (float a : {rot.x, rot.y, rot.z, lrot.x, lrot.y, lrot.z}) {
        EXPECT_GE(a, 0.0f);
        EXPECT_LT(a, 360.0f);
    }
    for (GameObject* s : sources) EXPECT_FALSE(s->activeSelf());
    EXPECT_TRUE(log().contains("CargoManager: Source objects with tag 'Mabda' set active=False; changed=2"));
    EXPECT_EQ(log().count("Cargo Attached. ID: 3"), 2u);  // the manager's line and the hitch's

    // The hitch saves once (the repair flag) before the manager writes; the manager saves nothing.
    EXPECT_EQ(PlayerPrefs::SaveCount(), savesBefore + 1);
    // This copy dates from the hitch's own save, before the manager wrote, so the mission keys are
    // missing here although the live store already has them.
    const auto saved = PlayerPrefs::LastSaved();
    EXPECT_EQ(Saved(saved, "Cargo_CurrentCargoId"), nullptr);
    EXPECT_EQ(Saved(saved, "Cargo_3_Active"), nullptr);
}

TEST_F(CargoManagerTest, DeliveringLeavesOnlyDeliveredOfTheRecordAndSaves) {
    Hitch();
    // Planted after the hitch with a known value. A delivery must leave this key alone, whereas a
    // cancel deletes it.
    PlayerPrefs::SetInt(TruckAttach::DetachedAtRepairKey, 0);
    log().clear();

    EXPECT_TRUE(manager->CompleteDelivery(trailer.bar));

    EXPECT_FALSE(HasRecordKey(3));
    EXPECT_EQ(PlayerPrefs::GetInt("Cargo_3_Delivered"), 1);
    EXPECT_EQ(PlayerPrefs::GetInt("CargoActive", -1), 0);
    EXPECT_FALSE(PlayerPrefs::HasKey("Cargo_CurrentCargoId"));
    EXPECT_EQ(PlayerPrefs::GetInt(TruckAttach::DetachedAtRepairKey, -1), 0);
    EXPECT_FALSE(trailer.root->activeSelf());
    EXPECT_FALSE(trailer.bar->isAttached());
    EXPECT_EQ(trailer.root->GetComponent<CharacterJoint>(), nullptr);
    EXPECT_TRUE(truck.hitch->at);
    EXPECT_EQ(truck.hitch->attachedCargo.get(), nullptr);
    EXPECT_FALSE(manager->cargoActive);
    EXPECT_EQ(manager->currentCargo.get(), nullptr);
    for (GameObject* s : sources) EXPECT_TRUE(s->activeSelf());
    // Equality with the live store means that nothing was changed after the last save, so the
    // cleanup survives a restart.
    EXPECT_EQ(PlayerPrefs::LastSaved(), PlayerPrefs::Current());
    EXPECT_TRUE(log().contains("Cargo Removed. ID: 3"));
    EXPECT_TRUE(log().contains("تحویل کامل شد؛ دادههای ذخیرهشده تریلر پاک شد. cargoID=3"));
}

TEST_F(CargoManagerTest, CompleteDeliveryRefusesEverythingButTheMissionTrailer) {
    // The right trailer, but nothing is hitched yet, so the lack of a mission alone causes the
    // refusal.
    EXPECT_FALSE(manager->CompleteDelivery(trailer.bar));  // no mission
    Hitch();
    // Comparing the whole store afterwards shows that a refused call writes nothing at all,
    // whichever key it might have touched.
    const auto before = PlayerPrefs::Current();
    EXPECT_FALSE(manager->CompleteDelivery(nullptr));
    EXPECT_FALSE(manager->CompleteDelivery(other.bar));
    EXPECT_EQ(PlayerPrefs::Current(), before);
    EXPECT_TRUE(manager->cargoActive);
    EXPECT_TRUE(other.root->activeSelf());
}

TEST_F(CargoManagerTest, CompleteDeliveryAfterDetachCleansUpWithoutTheMissionTests) {
    manager->CompleteDeliveryAfterDetach(nullptr);
    // CompleteDelivery would refuse this trailer. This call still hides it, marks it delivered and
    // saves, so the caller has to be sure that the delivery is real.
    manager->CompleteDeliveryAfterDetach(other.bar);  // no mission, not hitched
    EXPECT_FALSE(other.root->activeSelf());
    EXPECT_EQ(PlayerPrefs::GetInt("Cargo_4_Delivered"), 1);
    EXPECT_EQ(PlayerPrefs::LastSaved(), PlayerPrefs::Current());
}

TEST_F(CargoManagerTest, CancellingCostsTheCancelCostAndOnlyWithEnoughCoins) {
    struct Case {
        int coins;
        bool cancelled;
        int balanceAfter;
    };
    // The cases sit around the price of 500: with 499 coins the cancel is refused and the balance
    // stays, exactly 500 is enough and leaves 0, and 1200 leaves 700.
    for (const Case& c : {Case{499, false, 499}, Case{500, true, 0}, Case{1200, true, 700}}) {
        World::Reset();
        PlayerPrefs::DeleteAll();
        Build();
        Hitch();
        GarageManager::SetFakeGold(c.coins);
        // The first two keys must disappear with a successful cancel. SelectedDestination must
        // keep its value whether the cancel succeeds or not.
        PlayerPrefs::SetInt("Cargo_3_Delivered", 1);
        PlayerPrefs::SetInt(TruckAttach::DetachedAtRepairKey, 0);
        PlayerPrefs::SetInt("SelectedDestination", 1);
        // Read after the hitch, which saves on its own, so a refused cancel can be held to no
        // further save.
        const auto saves = PlayerPrefs::SaveCount();
        log().clear();

        SCOPED_TRACE(c.coins);
        EXPECT_EQ(manager->CancelCargo(), c.cancelled);
        EXPECT_EQ(GarageManager::FakeGold(), c.balanceAfter);
        EXPECT_EQ(PlayerPrefs::GetInt("SelectedDestination"), 1);
        if (!c.cancelled) {
            EXPECT_TRUE(log().contains("سکه کافی برای لغو مأموریت وجود ندارد."));
            EXPECT_TRUE(manager->cargoActive);
            EXPECT_EQ(truck.hitch->attachedCargo.get(), trailer.bar);
            EXPECT_TRUE(PlayerPrefs::HasKey("Cargo_3_Active"));
            EXPECT_EQ(PlayerPrefs::SaveCount(), saves);
            continue;
        }
        EXPECT_TRUE(log().contains("Cargo Cancelled Successfully. Cost: 500"));
        EXPECT_EQ(truck.hitch->attachedCargo.get(), nullptr);
        EXPECT_FALSE(trailer.root->activeSelf());
        EXPECT_FALSE(HasRecordKey(3));
        // Here a cancel goes further than a delivery: it removes the delivered mark too, so the
        // trailer does not count as delivered.
        EXPECT_FALSE(PlayerPrefs::HasKey("Cargo_3_Delivered"));
        EXPECT_FALSE(PlayerPrefs::HasKey(TruckAttach::DetachedAtRepairKey));
        for (GameObject* d : destinations) EXPECT_FALSE(d->activeSelf());
        for (GameObject* s : sources) EXPECT_TRUE(s->activeSelf());
        // Only Destination A was showing, hence a count of one.
        EXPECT_TRUE(log().contains("CargoManager: Destination objects with tag 'EndMove' set active=False; changed=1"));
        EXPECT_EQ(PlayerPrefs::GetInt("CargoActive", -1), 0);
        EXPECT_FALSE(manager->cargoActive);
        EXPECT_EQ(PlayerPrefs::LastSaved(), PlayerPrefs::Current());
    }
}

TEST_F(CargoManagerTest, CancelNeedsAMissionTrailerHitchedToAnActiveTruck) {
    GarageManager::SetFakeGold(1000);
    EXPECT_FALSE(manager->CancelCargo());  // no mission: no message
    EXPECT_TRUE(log().all().empty());

    Hitch();
    truck.hitch->attachedCargo = nullptr;  // the trailer is no longer on the truck
    // The manager still has its mission and trailer; only the truck's side is empty. The refusal
    // must come without taking coins, so the balance stays at 1000.
    EXPECT_FALSE(manager->CancelCargo());
    EXPECT_TRUE(log().contains("کامیون متصل به تریلر پیدا نشد؛ لغو انجام نشد."));
    EXPECT_EQ(GarageManager::FakeGold(), 1000);
    EXPECT_TRUE(manager->cargoActive);

    manager->currentCargo = nullptr;  // after a repair teleport
    log().clear();
    // cargoActive is still true, yet without a current trailer the call returns as quietly as it
    // does with no mission.
    EXPECT_FALSE(manager->CancelCargo());
    EXPECT_TRUE(log().all().empty());
}

TEST_F(CargoManagerTest, UnhitchingTheMissionTrailerEndsTheMissionAndKeepsItsRecord) {
    Hitch();
    truck.hitch->RemoveCargo();
    EXPECT_FALSE(manager->cargoActive);
    EXPECT_EQ(manager->currentCargo.get(), nullptr);
    EXPECT_EQ(PlayerPrefs::GetInt("CargoActive", -1), 0);
    EXPECT_FALSE(PlayerPrefs::HasKey("Cargo_CurrentCargoId"));
    // The record outlives the mission: the trailer is stored as shown but no longer attached,
    // while the mission keys are cleared.
    EXPECT_EQ(PlayerPrefs::GetInt("Cargo_3_Attached", -1), 0);
    EXPECT_EQ(PlayerPrefs::GetInt("Cargo_3_Active", -1), 1);
    EXPECT_TRUE(log().contains("Cargo Removed / Mission Ended. ID: 3"));
}

// The ways a saved trailer counts as hitched, and what each writes.
TEST_F(CargoManagerTest, ASavedTrailerCountsAsHitchedOnTheTruckAsTheMissionTrailerOrUnderTheTruck) {
    struct Case {
        const char* what;
        // Run after Build for its case. The lambdas capture the fixture, not the objects, so they
        // read the pointers that Build has just renewed.
        std::function<void()> arrange;
        bool attached;
        bool localPose;  // the local keys and "HasLocalPose" written from the truck's frame
    };
    const Case cases[] = {
        {"on the published truck", [this] { truck.hitch->attachedCargo = trailer.bar; }, true,
         true},
        {"the mission trailer, parked", [this] { manager->currentCargo = trailer.bar; }, true,
         true},
        {"under the truck's hierarchy",
         [this] { trailer.root->transform()->SetParent(truck.root->transform(), true); }, true,
         true},
        {"under another object",
         [this] { trailer.root->transform()->SetParent(other.root->transform(), true); }, false,
         false},
        {"the mission trailer with no truck published",
         [this] {
             // Being the mission trailer still makes it count as attached, but with the truck gone
             // there is no frame to measure a local pose in, so none is written.
             manager->currentCargo = trailer.bar;
             DestroyImmediate(truck.root);
         },
         true, false},
        {"parked", [] {}, false, false},
    };
    for (const Case& c : cases) {
        World::Reset();
        PlayerPrefs::DeleteAll();
        Build();
        // Serves as a marker value: it is overwritten when a local pose is saved and still reads
        // 42 when none is.
        PlayerPrefs::SetFloat("Cargo_3_LocalPosX", 42.0f);  // left from an earlier hitch
        c.arrange();
        SCOPED_TRACE(c.what);

        // Called straight after the arrangement, with no frame between, so nothing else can react
        // to the half-made state first.
        manager->SaveAllCargoStates();

        EXPECT_EQ(PlayerPrefs::GetInt("Cargo_3_Attached", -1), c.attached ? 1 : 0);
        EXPECT_EQ(PlayerPrefs::HasKey("Cargo_3_HasLocalPose"), c.localPose);
        // The world position is saved in each case, attached or not.
        const Vector3 world = trailer.root->transform()->position();
        EXPECT_TRUE(Near({PlayerPrefs::GetFloat("Cargo_3_PosX"), PlayerPrefs::GetFloat("Cargo_3_PosY"),
                          PlayerPrefs::GetFloat("Cargo_3_PosZ")},
                         world));
        if (c.localPose) {
            const Vector3 local = truck.root->transform()->InverseTransformPoint(world);
            EXPECT_TRUE(Near({PlayerPrefs::GetFloat("Cargo_3_LocalPosX"), PlayerPrefs::GetFloat("Cargo_3_LocalPosY"),
                              PlayerPrefs::GetFloat("Cargo_3_LocalPosZ")},
                             local));
            EXPECT_NEAR(PlayerPrefs::GetFloat("Cargo_3_LocalRotY"), 10.0f, 1e-2f);  // 40 against 30 degrees
        } else {
            EXPECT_EQ(PlayerPrefs::GetFloat("Cargo_3_LocalPosX"), 42.0f);
        }
    }
}

TEST_F(CargoManagerTest, UnhitchingAnotherTrailerLeavesTheMissionRunning) {
    Hitch();
    // Trailer 4 was never hitched, yet its record is written as shown and unattached. The mission
    // keys belong to trailer 3 and must not move.
    manager->CargoRemoved(other.bar);
    EXPECT_TRUE(manager->cargoActive);
    EXPECT_EQ(manager->currentCargo.get(), trailer.bar);
    EXPECT_EQ(PlayerPrefs::GetInt("Cargo_CurrentCargoId", -1), 3);
    EXPECT_EQ(PlayerPrefs::GetInt("CargoActive", -1), 1);
    EXPECT_EQ(PlayerPrefs::GetInt("Cargo_4_Attached", -1), 0);
    EXPECT_EQ(PlayerPrefs::GetInt("Cargo_4_Active", -1), 1);
    EXPECT_TRUE(log().contains("Cargo Removed / Mission Ended. ID: 4"));

    // Neither call may write a key or log a line when it is given null.
    const auto before = PlayerPrefs::Current();
    log().clear();
    manager->CargoAttached(nullptr);
    manager->CargoRemoved(nullptr);
    EXPECT_EQ(PlayerPrefs::Current(), before);
    EXPECT_TRUE(log().all().empty());
}

TEST_F(CargoManagerTest, ADestroyedManagerCountsAsNoMission) {
    Hitch();
    ASSERT_TRUE(CargoManager::IsCargoActive());
    // IsCargoActive is static and goes by the published Instance, which reads as null once the
    // manager is destroyed, so it can be asked when no manager exists.
    DestroyImmediate(manager->gameObject());
    EXPECT_FALSE(CargoManager::IsCargoActive());
    EXPECT_EQ(CargoManager::Instance.get(), nullptr);
}

// The marker walk reaches inactive objects (their own flag is what it sets)
// and never touches the manager's own object, whatever its tag.
TEST_F(CargoManagerTest, TheSourceWalkSetsHiddenMarkersToo) {
    GameObject* group = GameObject::Create("Hidden group");
    // Off by its own flag and also below a group that is off, so a search limited to active
    // objects would miss it.
    GameObject* nested = MakeMarker("Nested source", "Mabda", false);
    nested->transform()->SetParent(group->transform(), false);
    group->SetActive(false);
    // Gives the manager's own object the source tag: if the walk did not skip it, hiding the
    // markers would switch off the manager in the middle of a mission.
    manager->gameObject()->SetTag("Mabda");
    manager->gameObject()->transform()->SetParent(nullptr, false);

    Hitch();  // hides the markers
    EXPECT_TRUE(manager->gameObject()->activeSelf());
    // The count covers only flags that really change: the nested marker is already off, so hiding
    // gives 2, while showing all three again gives 3.
    EXPECT_TRUE(log().contains("set active=False; changed=2"));
    log().clear();
    truck.hitch->RemoveCargo();
    // The unhitching has ended the mission, so CompleteDelivery would refuse. This variant does
    // not ask for one.
    manager->CompleteDeliveryAfterDetach(trailer.bar);  // shows them again
    EXPECT_TRUE(nested->activeSelf());
    // Only the marker's own flag is set; the group above it stays off and still keeps it out of
    // the scene.
    EXPECT_FALSE(nested->activeInHierarchy());
    for (GameObject* s : sources) EXPECT_TRUE(s->activeSelf());
    EXPECT_TRUE(manager->gameObject()->activeSelf());
    EXPECT_TRUE(log().contains("CargoManager: Source objects with tag 'Mabda' set active=True; changed=3"));
}

TEST_F(CargoManagerTest, ASwitchedOffHitchOnAnActiveTruckCanStillBeCancelled) {
    Hitch();
    GarageManager::SetFakeGold(500);
    // Switches off the component but not the truck's object. Cancelling goes by the object, so the
    // truck is still found.
    truck.hitch->SetEnabled(false);
    EXPECT_TRUE(manager->CancelCargo());
    EXPECT_EQ(GarageManager::FakeGold(), 0);
    EXPECT_EQ(truck.hitch->attachedCargo.get(), nullptr);

    // A hitch on an inactive truck does not count.
    World::Reset();
    PlayerPrefs::DeleteAll();
    Build();
    Hitch();
    GarageManager::SetFakeGold(500);
    // The hitch still holds the trailer, but its object is inactive, so the truck is not found and
    // the 500 coins stay.
    truck.root->SetActive(false);
    log().clear();
    EXPECT_FALSE(manager->CancelCargo());
    EXPECT_TRUE(log().contains("کامیون متصل به تریلر پیدا نشد؛ لغو انجام نشد."));
    EXPECT_EQ(GarageManager::FakeGold(), 500);
}

TEST_F(CargoManagerTest, WhileTheRepairFlagIsSetSavedTrailersAreNeverHitched) {
    Hitch();
    // The hitch has just written these keys. With them deleted, their absence after the save
    // proves that the save did not write a local pose.
    PlayerPrefs::DeleteKey("Cargo_3_HasLocalPose");
    PlayerPrefs::DeleteKey("Cargo_3_LocalPosX");
    // The flag outweighs everything else: the truck still holds the mission trailer, and it is
    // saved as unattached all the same.
    PlayerPrefs::SetInt(TruckAttach::DetachedAtRepairKey, 1);
    manager->SaveAllCargoStates();
    EXPECT_EQ(PlayerPrefs::GetInt("Cargo_3_Attached", -1), 0);
    EXPECT_FALSE(PlayerPrefs::HasKey("Cargo_3_HasLocalPose"));
    EXPECT_FALSE(PlayerPrefs::HasKey("Cargo_3_LocalPosX"));
}

TEST_F(CargoManagerTest, PauseAndQuitSaveTheShownTrailersOnly) {
    other.root->SetActive(false);  // a delivered or cancelled trailer
    // Pause(false) is the return to the game and must not save; only going into the pause does.
    Application::Pause(false);
    EXPECT_FALSE(PlayerPrefs::HasKey("Cargo_3_Active"));
    Application::Pause(true);
    EXPECT_EQ(PlayerPrefs::GetInt("Cargo_3_Active", -1), 1);
    EXPECT_EQ(PlayerPrefs::GetInt("Cargo_3_Attached", -1), 0);
    EXPECT_FALSE(PlayerPrefs::HasKey("Cargo_4_Active"));
    EXPECT_EQ(PlayerPrefs::GetInt("CargoActive", -1), 0);
    EXPECT_EQ(PlayerPrefs::LastSaved(), PlayerPrefs::Current());
    Application::Pause(false);

    // Empties the store so that the values read after the quit come from this hitch and the save
    // on quitting.
    PlayerPrefs::DeleteAll();
    Hitch();
    Application::Quit();
    // Saved gives a null pointer for a missing key, so this line relies on the key being there.
    // std::get also requires that it was stored as an int.
    EXPECT_EQ(std::get<int>(*Saved(PlayerPrefs::LastSaved(), "Cargo_3_Attached")), 1);
    EXPECT_EQ(std::get<int>(*Saved(PlayerPrefs::LastSaved(), "CargoActive")), 1);
}

TEST_F(CargoManagerTest, ALaterManagerRemovesItselfAndTheFirstKeepsItsState) {
    Hitch();
    Ref<CargoManager> second = MakeManager();  // a handle: the manager is freed during the frames
    // Seen before the first frame, so the second manager does wake up at its creation and gives
    // way only afterwards.
    EXPECT_TRUE(log().contains("CargoManager AWAKE RUNNING"));
    Step(4);
    EXPECT_TRUE(IsNone(second));
    EXPECT_EQ(CargoManager::Instance.get(), manager);
    EXPECT_TRUE(manager->cargoActive);
    EXPECT_EQ(manager->currentCargo.get(), trailer.bar);
    // Build cleared the log after the first manager's own restore, so a single line here would
    // mean that the second one had begun to restore over the running mission.
    EXPECT_EQ(log().count("RESTORE: Coroutine started"), 0u);
}

TEST_F(CargoManagerTest, ABlankSourceTagWarnsAndLeavesTheMarkers) {
    // A tag made of spaces or tabs counts as unset, just like an empty one.
    for (const char* tag : {"", "  \t"}) {
        manager->sourceTag = tag;
        log().clear();
        // In the second round the trailer is still hitched from the first, so it is let go before
        // it is hitched again.
        truck.hitch->RemoveCargo();
        truck.hitch->At(trailer.bar);
        EXPECT_TRUE(log().contains("CargoManager: sourceTag تنظیم نشده است."));
        for (GameObject* s : sources) EXPECT_TRUE(s->activeSelf());
    }
}

TEST_F(CargoManagerTest, TheManagerKeepsTheSavedMissionFlagAcrossItsCreation) {
    // Drops the fixture's scene but not the store. The fixture's pointers are stale from here on,
    // so the test uses only the new manager.
    World::Reset();
    EXPECT_FALSE(CargoManager::IsCargoActive());
    PlayerPrefs::SetInt("CargoActive", 1);
    CargoManager* m = MakeManager();
    // Checked without a Step: the flag is read as the manager is created, while the trailer is not
    // yet known because no restore has run.
    EXPECT_TRUE(m->cargoActive);
    EXPECT_EQ(m->currentCargo.get(), nullptr);
    // The manager's object belongs to the kept scene, not to the loaded one.
    EXPECT_EQ(m->gameObject()->sceneHandle(), World::kKeptSceneHandle);
}

}  // namespace
