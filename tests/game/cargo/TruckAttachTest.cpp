/*
 * Drives TruckAttach through At, RestoreCargo and RemoveCargo on small built scenes and checks
 * what each call leaves behind: the recorded trailer, the joint, the two bodies, the armed flag,
 * the cameras, the stored prefs and the log. Many tests walk a table and rebuild the world for
 * each row, so a row has to set up everything it relies on. The published truck, the prefs and the
 * log are shared state outside the scene objects. That makes order matter: the scene is built
 * first, then flags are forced and the log is cleared, and then the call under test runs. Hitching
 * disarms the truck and clears the repair flag, so both are set after any preparatory hitch.
 */
#include <gtest/gtest.h>

#include "game/cargo/ontrigger.h"
#include "tests/game/cargo/TruckAttachRig.h"

using namespace engine;
using namespace cargo_rig;

namespace {

// Tags are defined once per test, while the table tests reset the world for each row and go on
// tagging trucks, so the definitions must outlive World::Reset.
class TruckAttachTest : public testing_support::WorldTest {
protected:
    // The base set-up runs first because the tags belong to the engine state it prepares; trucks
    // and markers can be tagged from then on.
    void SetUp() override {
        WorldTest::SetUp();
        DefineTags();
    }
    // The error expected when either hitch point is missing. It is compared as a whole string, so
    // the space at the join of the two literals counts too.
    static std::string Missing() {
        return "اتصال انجام نشد. مطمئن شو داخل کامیون آبجکت AT و داخل تریلر آبجکت TrailerAttachPoint وجود دارند. نامها "
               "باید دقیقاً یکسان باشند.";
    }
};

// --- publication of the player truck -----------------------------------------------------

struct PublishCase {
    // In order of creation: the second truck wakes while the first one is already published.
    bool firstTagged, secondTagged;
    // False means that the first truck must still be the published one, not that the field is
    // empty.
    bool secondPublished;
};

// A tagged truck takes the static field whatever it holds; an untagged one takes it just when it
// is empty. In the row {false, true, true} the plain truck is published first and then gives way
// to the tagged one.
TEST_F(TruckAttachTest, PublicationTakesCarPlayerTrucksAndFillsOnlyAnEmptyField) {
    const PublishCase cases[] = {
        {true, false, false},  // a plain hitch does not take over from the player truck
        {false, true, true},   // a player truck takes over from a plain one
        {true, true, true},    // the later player truck wins
        {false, false, false}, // the field is filled only while empty
    };
    for (const auto& c : cases) {
        // The reset has to leave the field empty. Otherwise the plain first truck of the last row
        // would find the player truck of the row before it still published and would not be taken.
        World::Reset();
        TruckOptions a, b;
        a.tagged = c.firstTagged;
        b.tagged = c.secondTagged;
        Truck first = MakeTruck(a, "First");
        // Holds in each row, tagged or not, since the first truck meets an empty field.
        EXPECT_EQ(TruckAttach::ins.get(), first.hitch);
        Truck second = MakeTruck(b, "Second");
        EXPECT_EQ(TruckAttach::ins.get(), c.secondPublished ? second.hitch : first.hitch)
            << c.firstTagged << c.secondTagged;
    }
}

// The component compares itself with the published one before clearing the field. Without that
// comparison, removing a plain truck would leave the game with no player truck.
TEST_F(TruckAttachTest, DestroyingClearsThePublicationOnlyForThePublishedComponent) {
    Truck player = MakeTruck();
    TruckOptions plain;
    plain.tagged = false;
    Truck other = MakeTruck(plain, "Other");
    ASSERT_EQ(TruckAttach::ins.get(), player.hitch);
    // Immediate destruction lets the field be checked on the next line, with no frame to wait for.
    DestroyImmediate(other.root);
    EXPECT_EQ(TruckAttach::ins.get(), player.hitch);
    DestroyImmediate(player.root);
    EXPECT_EQ(TruckAttach::ins.get(), nullptr);
}

// --- At: the repair flag, the armed flag and the current trailer -------------------------

enum class Current { None, Same, Other };
// One row of the decision table: the first group is the state before the request, the last three
// fields are the outcome.
struct AtCase {
    const char* what;
    // Written to the prefs just before the request; 1 means that the trailer was detached at a
    // repair station.
    int repairFlag;
    // Forced onto the hitch after the preparatory hitch, which would have set it to false.
    bool at;
    Current current;
    bool hitchedAfter;          // the requesting trailer is hitched afterwards
    bool clearedStale;          // the stale-attachment line is logged
    bool requestLogged;         // the manual-hitch line is logged
};

// The repair flag is looked at first: it arms the truck and drops a record of the same trailer, so
// that this trailer can be hitched again. A different trailer on record blocks the request even
// when the truck is armed. With flag 1, at false and the same trailer recorded, the stale line is
// logged, the trailer is hitched anew, and the flag ends at 0.
TEST_F(TruckAttachTest, AtFollowsTheRepairFlagTheArmedFlagAndTheCurrentTrailer) {
    const AtCase cases[] = {
        {"armed, nothing hitched", 0, true, Current::None, true, false, true},
        {"disarmed, no repair", 0, false, Current::None, false, false, false},
        {"same trailer already hitched", 0, false, Current::Same, true, false, false},
        {"another trailer hitched", 0, false, Current::Other, false, false, false},
        {"another trailer hitched, truck re-armed by the camera rule", 0, true, Current::Other, false, false, false},
        {"repair flag re-arms a disarmed truck", 1, false, Current::None, true, false, true},
        {"repair flag clears the stale same trailer", 1, false, Current::Same, true, true, true},
        {"repair flag, another trailer still recorded", 1, false, Current::Other, false, false, false},
    };
    for (const auto& c : cases) {
        World::Reset();
        // The preparatory hitch reads the repair flag before the row writes its own value, so it
        // must start from an empty store.
        PlayerPrefs::DeleteAll();
        Truck truck = MakeTruck();
        Trailer trailer = MakeTrailer({.id = 3});
        TrailerOptions oo;
        oo.id = 4;
        oo.position = {10, 0, -10};
        Trailer other = MakeTrailer(oo, "Other");
        // The current trailer is recorded by a real hitch, so its joint exists as well, and not
        // just the field.
        if (c.current == Current::Same) truck.hitch->At(trailer.bar);
        if (c.current == Current::Other) truck.hitch->At(other.bar);
        truck.hitch->at = c.at;
        // Comes after the preparatory hitch, since a successful hitch resets this flag to 0.
        PlayerPrefs::SetInt(TruckAttach::DetachedAtRepairKey, c.repairFlag);
        // The preparatory hitch of the same trailer logs the very request line that is checked
        // below.
        log().clear();

        truck.hitch->At(trailer.bar);

        SCOPED_TRACE(c.what);
        EXPECT_EQ(truck.hitch->attachedCargo.get() == trailer.bar, c.hitchedAfter);
        // A refused request must leave the other trailer on the hitch, not merely fail to take the
        // new one.
        if (c.current == Current::Other) { EXPECT_EQ(truck.hitch->attachedCargo.get(), other.bar); }
        EXPECT_EQ(log().contains("[TruckAttach] Cleared stale attachment state after repair for: Trailer"),
                  c.clearedStale);
        EXPECT_EQ(log().contains("[TruckAttach] Manual hitch trigger detected trailer: Trailer"), c.requestLogged);
        if (c.requestLogged) { EXPECT_EQ(RepairFlag(), 0); }  // every hitch clears the flag
        // A refused or redundant request is silent. A trigger may repeat it often, and it must not
        // fill the log.
        if (!c.requestLogged && !c.clearedStale) { EXPECT_TRUE(log().all().empty()); }
        if (c.hitchedAfter) {
            // In the stale row this trailer has been hitched twice, so a count of one shows that
            // the first joint did not remain beside the new one.
            EXPECT_EQ(trailer.root->GetComponents<CharacterJoint>().size(), 1u);
            EXPECT_FALSE(truck.hitch->at);
        }
    }
}

TEST_F(TruckAttachTest, NothingHappensForNoTrailer) {
    Truck truck = MakeTruck();
    // Waking the truck logs its camera lookups; they are dropped so that an empty log speaks for
    // the null request alone.
    log().clear();
    truck.hitch->At(nullptr);
    EXPECT_TRUE(truck.hitch->at);
    EXPECT_TRUE(log().all().empty());
}

// --- the snap and the joint --------------------------------------------------------------

TEST_F(TruckAttachTest, HitchTranslatesTheTrailerOntoTheHitchPointAndJoinsTheBodies) {
    struct Case {
        // Headings in degrees. They differ in most rows, so a snap that also turned the trailer
        // would show.
        float truckYaw, trailerYaw;
    };
    const Case cases[] = {{0, 0}, {0, 30}, {45, 200}, {270, 359}};
    for (const auto& c : cases) {
        World::Reset();
        TruckOptions to;
        to.rotation = math::Euler(0, c.truckYaw, 0);
        to.position = {5, 0, 2};
        Truck truck = MakeTruck(to);
        TrailerOptions tro;
        tro.rotation = math::Euler(0, c.trailerYaw, 0);
        // Off to the side and 0.3 too high, so the snap has to move along all three axes. With
        // both yaws 0 the trailer's point is at (7, 1.5, -3) and the truck's at (5, 1.2, -2); the
        // shift (-2, -0.3, 1) puts the trailer root at (5, 0, -7).
        tro.position = {7, 0.3f, -8};
        Trailer trailer = MakeTrailer(tro);
        // Taken before the hitch, as the snap may translate the trailer but must not rotate it.
        const Quaternion before = trailer.root->transform()->rotation();

        truck.hitch->At(trailer.bar);

        SCOPED_TRACE(c.trailerYaw);
        ASSERT_EQ(truck.hitch->attachedCargo.get(), trailer.bar);
        EXPECT_LT(math::Angle(trailer.root->transform()->rotation(), before), 1e-3f);  // the angle is kept
        EXPECT_TRUE(Near(trailer.point->position(), truck.at->position()));
        CharacterJoint* j = trailer.root->GetComponent<CharacterJoint>();
        ASSERT_NE(j, nullptr);
        EXPECT_EQ(truck.hitch->joint(), j);
        EXPECT_EQ(j->connectedBody(), truck.body);
        EXPECT_FALSE(j->autoConfigureConnectedAnchor());
        // Each anchor is stored in the space of its own body: the anchor in the trailer's, the
        // connected anchor in the truck's. In world space they must meet at the hitch point, or
        // the joint would start out stretched and jerk the bodies together.
        const Vector3 a = trailer.root->transform()->TransformPoint(j->anchor());
        const Vector3 b = truck.root->transform()->TransformPoint(j->connectedAnchor());
        EXPECT_TRUE(Near(a, b)) << fmt::Vec(a) << " " << fmt::Vec(b);
        EXPECT_TRUE(Near(a, truck.at->position()));
        // Twist runs about the sideways axis, which is pitch, and the first swing about the
        // vertical, which is the turning of the trailer.
        EXPECT_EQ(j->axis(), Vector3(1, 0, 0));
        EXPECT_EQ(j->swingAxis(), Vector3(0, 1, 0));
        // Limits in degrees: pitch from -7.8 to 38.3, turning up to 112.2 to either side, and a
        // small roll of 3.
        EXPECT_FLOAT_EQ(j->lowTwistLimit().limit, -7.8f);
        EXPECT_FLOAT_EQ(j->highTwistLimit().limit, 38.3f);
        EXPECT_FLOAT_EQ(j->swing1Limit().limit, 112.2f);
        EXPECT_FLOAT_EQ(j->swing2Limit().limit, 3.0f);
        for (const SoftJointLimit& l : {j->lowTwistLimit(), j->highTwistLimit(), j->swing1Limit(), j->swing2Limit()}) {
            EXPECT_EQ(l.bounciness, 0.0f);
            EXPECT_EQ(l.contactDistance, 0.0f);
        }
        EXPECT_FALSE(trailer.body->isKinematic());
        EXPECT_TRUE(trailer.body->detectCollisions());
        EXPECT_TRUE(trailer.bar->isAttached());
        EXPECT_TRUE(log().contains("Cargo Attached. ID: 3"));
    }
}

// A trailer hitched jack-knifed (as a restore after quitting at an angle does)
// still swings through the whole range on either side of straight ahead: the
// joint's zero is the straight alignment, not the angle at the hitch.
TEST_F(TruckAttachTest, ATrailerHitchedAtAnAngleSwingsAboutStraightAhead) {
    struct Case {
        float trailerYaw;  // at the hitch, relative to the truck
        float push;        // torque about the vertical
    };
    // Each row pushes towards the far side. Starting at 90 with a push of -1, the trailer must
    // pass 0 and stop near -112.2. If the joint took the hitch angle as its zero, it would stop at
    // 90 - 112.2 = -22.2 instead.
    const Case cases[] = {{90, -1}, {-90, 1}, {0, -1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.trailerYaw);
        World::Reset();
        Truck truck = MakeTruck();
        TrailerOptions tro;
        tro.rotation = math::Euler(0, c.trailerYaw, 0);
        Trailer trailer = MakeTrailer(tro);
        trailer.root->AddComponent<BoxCollider>()->SetSize({2.5f, 2, 10});
        trailer.body->SetMass(2000);
        truck.hitch->At(trailer.bar);
        ASSERT_EQ(truck.hitch->attachedCargo.get(), trailer.bar);
        float extreme = c.trailerYaw;
        // 240 steps of 0.02 s are 4.8 s of motion, with the torque renewed before each step so
        // that the push stays constant.
        for (int i = 0; i < 240; ++i) {
            trailer.body->AddTorque(Vector3(0, c.push * 60000.0f, 0));
            Step(1, 0.02f);
            const Vector3 fwd = trailer.root->transform()->forward();
            // Zero is the truck's heading, since the truck stands unrotated; the swing limit lies
            // well inside the ±180 range of atan2, so the value does not wrap.
            const float yaw = std::atan2(fwd.x, fwd.z) * math::Rad2Deg;
            // Keeps the farthest yaw in the direction of the push, so a rebound from the limit
            // does not lower the result.
            extreme = c.push > 0 ? std::max(extreme, yaw) : std::min(extreme, yaw);
        }
        // Driven across straight ahead to the far side, and held there at the swing limit.
        EXPECT_NEAR(std::abs(extreme), 112.2f, 4.0f);
        // The magnitude alone would accept a stop on the starting side. The signs must agree:
        // -112.2 * -1 is positive.
        EXPECT_GT(extreme * c.push, 0.0f);
    }
}

TEST_F(TruckAttachTest, HitchDetachesAParentedTrailerKeepingItsWorldPose) {
    Truck truck = MakeTruck();
    GameObject* yard = GameObject::Create("Yard");
    yard->transform()->SetPosition({0, 0, -3});
    Trailer trailer = MakeTrailer();
    // The world pose is kept while parenting, so the trailer still stands at z = -10, with a local
    // z of -7 under the yard.
    trailer.root->transform()->SetParent(yard->transform(), true);
    truck.hitch->At(trailer.bar);
    EXPECT_EQ(trailer.root->transform()->parent(), nullptr);
    EXPECT_TRUE(Near(trailer.point->position(), truck.at->position()));
}

TEST_F(TruckAttachTest, FailedHitchesLogTheirErrorAndLeaveTheTrailerFree) {
    struct Case {
        const char* what;
        // Which of the four required parts exist; each row leaves out exactly one.
        bool truckAT, truckBody, trailerPoint, trailerBody;
        std::vector<std::string> errors;
    };
    const std::string noBody = "Trailer یا Truck فاقد Rigidbody است.";
    // A missing truck point logs two errors, one from the search for it and then the general one.
    // A missing trailer point logs just the general one, and a missing body on either side gives
    // the same single line.
    const Case cases[] = {
        {"no AT", false, true, true, true, {"TruckAttach: آبجکت AT در Hierarchy کامیون پیدا نشد.", Missing()}},
        {"no trailer point", true, true, false, true, {Missing()}},
        {"no truck body", true, false, true, true, {noBody}},
        {"no trailer body", true, true, true, false, {noBody}},
    };
    for (const auto& c : cases) {
        World::Reset();
        // Serves twice: it arms the truck, which is disarmed below, and it shows that a failed
        // hitch does not use the flag up.
        PlayerPrefs::SetInt(TruckAttach::DetachedAtRepairKey, 1);
        TruckOptions to;
        to.withAT = c.truckAT;
        to.withBody = c.truckBody;
        Truck truck = MakeTruck(to);
        truck.hitch->at = false;
        TrailerOptions tro;
        tro.withPoint = c.trailerPoint;
        tro.withBody = c.trailerBody;
        Trailer trailer = MakeTrailer(tro);
        if (trailer.body) {
            // Put into the opposite state, so that the later checks prove that the hitch changed
            // both settings.
            trailer.body->SetIsKinematic(true);
            trailer.body->SetDetectCollisions(false);
        }
        log().clear();

        truck.hitch->At(trailer.bar);

        SCOPED_TRACE(c.what);
        // Compares the complete list of errors in order, so an extra or repeated message fails as
        // well.
        EXPECT_EQ(log().messages(LogType::Error), c.errors);
        if (trailer.body) {  // switched on before the checks, also when the hitch then fails
            EXPECT_FALSE(trailer.body->isKinematic());
            EXPECT_TRUE(trailer.body->detectCollisions());
        }
        EXPECT_EQ(truck.hitch->attachedCargo.get(), nullptr);
        EXPECT_EQ(trailer.root->GetComponent<CharacterJoint>(), nullptr);
        EXPECT_FALSE(trailer.bar->isAttached());
        EXPECT_EQ(RepairFlag(), 1);  // the flag keeps its value
        EXPECT_TRUE(truck.hitch->at);  // the repair flag armed the truck
    }
}

TEST_F(TruckAttachTest, TheTruckHitchPointIsCachedOnceFoundAndSearchedAgainWhileMissing) {
    TruckOptions to;
    to.withAT = false;
    Truck truck = MakeTruck(to);
    Trailer trailer = MakeTrailer();
    // Fails for want of the truck's point, yet leaves the truck armed; otherwise the second
    // request would be refused.
    truck.hitch->At(trailer.bar);
    EXPECT_EQ(truck.hitch->AT.get(), nullptr);
    // Added long after the hitch woke. It can be found just because a failed search is repeated at
    // the next request.
    Transform* at = GameObject::Create("AT", truck.root->transform())->transform();
    at->SetLocalPosition({0, 1, -4});
    truck.hitch->At(trailer.bar);
    EXPECT_EQ(truck.hitch->AT.get(), at);
    EXPECT_EQ(truck.hitch->attachedCargo.get(), trailer.bar);
}

// --- RestoreCargo ------------------------------------------------------------------------

TEST_F(TruckAttachTest, RestoreCargoAnswersForTheSameAnotherAndNoTrailer) {
    Truck truck = MakeTruck();
    Trailer trailer = MakeTrailer({.id = 3});
    TrailerOptions oo;
    oo.id = 4;
    Trailer other = MakeTrailer(oo, "Other");
    // This first call does the hitching; the calls below meet a truck that already holds the
    // trailer.
    ASSERT_TRUE(truck.hitch->RestoreCargo(trailer.bar));
    log().clear();

    // Restoring the trailer already on the hitch counts as success, so callers can repeat the
    // call.
    EXPECT_TRUE(truck.hitch->RestoreCargo(trailer.bar));
    EXPECT_TRUE(log().messages(LogType::Error).empty());

    EXPECT_FALSE(truck.hitch->RestoreCargo(other.bar));
    EXPECT_TRUE(log().contains("RestoreCargo: تریلر دیگری قبلاً متصل است: Trailer"));

    EXPECT_FALSE(truck.hitch->RestoreCargo(nullptr));
    EXPECT_TRUE(log().contains("RestoreCargo: بار null است."));
    // Neither refused call may disturb the trailer that is hitched.
    EXPECT_EQ(truck.hitch->attachedCargo.get(), trailer.bar);
}

// The repair flag works the opposite way here than in At: a request by hand arms the truck and
// hitches, while the automatic restore backs off and leaves the trailer where it was detached.
TEST_F(TruckAttachTest, RestoreCargoIsSkippedWhileTheTrailerWaitsAtARepairStation) {
    Truck truck = MakeTruck();
    Trailer trailer = MakeTrailer();
    PlayerPrefs::SetInt(TruckAttach::DetachedAtRepairKey, 1);
    EXPECT_FALSE(truck.hitch->RestoreCargo(trailer.bar));
    EXPECT_TRUE(log().contains("RestoreCargo METHOD CALLED"));
    EXPECT_TRUE(log().contains(
        "[TruckAttach] Automatic trailer restore skipped: trailer is detached at repair station."));
    EXPECT_EQ(truck.hitch->attachedCargo.get(), nullptr);
}

// With a manager in the scene a hitch through At starts a mission. The restore must not, since it
// would write mission keys for a trailer that is merely being put back.
TEST_F(TruckAttachTest, RestoreCargoHitchesWithoutStartingAMissionAndSavesTheClearedRepairFlag) {
    CargoManager* manager = MakeManager();
    Truck truck = MakeTruck();
    Trailer trailer = MakeTrailer();
    PlayerPrefs::SetInt(TruckAttach::DetachedAtRepairKey, 0);
    log().clear();

    EXPECT_TRUE(truck.hitch->RestoreCargo(trailer.bar));

    EXPECT_TRUE(log().contains(
        "RestoreCargo | TruckAttach: Truck | Cargo: Trailer | Cargo Rigidbody: True | Truck Rigidbody: True"));
    EXPECT_EQ(log().count("Cargo Attached. ID: 3"), 1u);  // the hitch's own line, not the manager's
    EXPECT_FALSE(manager->cargoActive);
    EXPECT_FALSE(PlayerPrefs::HasKey("Cargo_CurrentCargoId"));
    EXPECT_FALSE(PlayerPrefs::HasKey("Cargo_3_Active"));
    // Looks at the saved store, because the live value is 0 from the set-up above whether or not
    // the restore saved anything.
    const auto saved = PlayerPrefs::LastSaved();
    // Saved returns null for an absent key, so this has to stop the test before the value is
    // dereferenced.
    ASSERT_NE(Saved(saved, TruckAttach::DetachedAtRepairKey), nullptr);
    EXPECT_EQ(std::get<int>(*Saved(saved, TruckAttach::DetachedAtRepairKey)), 0);
}

TEST_F(TruckAttachTest, OnlyTheRestoreHitchTakesTheSavedRelativeRotation) {
    struct Case {
        const char* what;
        bool restore;
        float expectedYaw;  // of the trailer after the hitch, the truck facing +z
    };
    const Case cases[] = {{"restore", true, 40}, {"hitch by hand", false, 10}};
    for (const auto& c : cases) {
        World::Reset();
        PlayerPrefs::DeleteAll();
        MakeManager();
        Truck truck = MakeTruck();
        TrailerOptions tro;
        tro.rotation = math::Euler(0, 10, 0);
        Trailer trailer = MakeTrailer(tro);
        // The key names carry the trailer's id, 3 by default. With the truck unrotated, the saved
        // local yaw of 40 is also the world yaw; a hitch by hand ignores it and keeps the
        // trailer's own 10.
        PlayerPrefs::SetInt("Cargo_3_HasLocalPose", 1);
        PlayerPrefs::SetFloat("Cargo_3_LocalPosZ", -10);
        PlayerPrefs::SetFloat("Cargo_3_LocalRotY", 40);

        if (c.restore)
            EXPECT_TRUE(truck.hitch->RestoreCargo(trailer.bar));
        else
            truck.hitch->At(trailer.bar);

        SCOPED_TRACE(c.what);
        ASSERT_EQ(truck.hitch->attachedCargo.get(), trailer.bar);
        EXPECT_LT(math::Angle(trailer.root->transform()->rotation(), math::Euler(0, c.expectedYaw, 0)), 1e-2f);
        // The saved pose alone would not meet the hitch: at z = -10 and yaw 40 the trailer's point
        // is near (3.2, 1.2, -6.2), while the truck's is at (0, 1.2, -4). The snap must therefore
        // follow the pose.
        EXPECT_TRUE(Near(trailer.point->position(), truck.at->position()));  // snapped after the saved pose
    }
}

// Besides returning false, the restore reports for each body whether it is there, so the log tells
// which side lacks one.
TEST_F(TruckAttachTest, RestoreCargoWithABodyMissingFails) {
    struct Case {
        bool truckBody, trailerBody;
        const char* error;
    };
    const Case cases[] = {
        {false, true, "بازیابی اتصال ناموفق است. Cargo Rigidbody: True, Truck Rigidbody: False"},
        {true, false, "بازیابی اتصال ناموفق است. Cargo Rigidbody: False, Truck Rigidbody: True"},
    };
    for (const auto& c : cases) {
        World::Reset();
        TruckOptions to;
        to.withBody = c.truckBody;
        Truck truck = MakeTruck(to);
        TrailerOptions tro;
        tro.withBody = c.trailerBody;
        Trailer trailer = MakeTrailer(tro);
        EXPECT_FALSE(truck.hitch->RestoreCargo(trailer.bar));
        EXPECT_TRUE(log().contains(c.error)) << c.error;
    }
}

// --- RemoveCargo -------------------------------------------------------------------------

TEST_F(TruckAttachTest, RemoveCargoWithNothingHitchedOnlyRearmsTheTruck) {
    Truck truck = MakeTruck();
    truck.hitch->at = false;
    // Set to 1 to show that unhitching leaves this flag alone; clearing it belongs to a successful
    // hitch.
    PlayerPrefs::SetInt(TruckAttach::DetachedAtRepairKey, 1);
    log().clear();
    truck.hitch->RemoveCargo();
    EXPECT_TRUE(truck.hitch->at);
    EXPECT_TRUE(log().all().empty());
    EXPECT_EQ(RepairFlag(), 1);
}

TEST_F(TruckAttachTest, RemoveCargoUnhitchesStopsTheTrailerAndRearms) {
    Cameras cams = MakeCameras();
    Truck truck = MakeTruck();
    Trailer trailer = MakeTrailer();
    truck.hitch->At(trailer.bar);
    // Makes sure that the camera component was told of the hitch, so that the false checked later
    // is a real change.
    ASSERT_TRUE(cams.distance->trailerAttached);
    // Gives the trailer some speed, so that a velocity of zero afterwards means that it was
    // stopped.
    trailer.body->SetVelocity({3, 0, 0});

    truck.hitch->RemoveCargo();

    EXPECT_EQ(truck.hitch->attachedCargo.get(), nullptr);
    // Both the hitch's own reference and the component on the trailer must go; a leftover joint
    // would keep the bodies tied together.
    EXPECT_EQ(truck.hitch->joint(), nullptr);
    EXPECT_EQ(trailer.root->GetComponent<CharacterJoint>(), nullptr);
    EXPECT_TRUE(truck.hitch->at);
    EXPECT_FALSE(trailer.bar->isAttached());
    EXPECT_FALSE(trailer.body->isKinematic());
    EXPECT_EQ(trailer.body->velocity(), Vector3(0, 0, 0));
    EXPECT_FALSE(cams.distance->trailerAttached);
    EXPECT_TRUE(log().contains("Cargo Removed. ID: 3"));
}

TEST_F(TruckAttachTest, RemoveCargoDetachesTheTrailerTellsTheManagerAndKeepsTheRepairFlag) {
    CargoManager* manager = MakeManager();
    Truck truck = MakeTruck();
    Trailer trailer = MakeTrailer();
    truck.hitch->At(trailer.bar);
    // At has started the mission through the manager; without this the later false would prove
    // nothing.
    ASSERT_TRUE(manager->cargoActive);
    // A hitch leaves the trailer without a parent, so it is parented by hand to give the removal
    // something to detach.
    trailer.root->transform()->SetParent(truck.root->transform(), true);
    const Vector3 where = trailer.root->transform()->position();
    // Written after the hitch, which would have reset it.
    PlayerPrefs::SetInt(TruckAttach::DetachedAtRepairKey, 1);
    log().clear();

    truck.hitch->RemoveCargo();

    EXPECT_EQ(trailer.root->transform()->parent(), nullptr);
    EXPECT_TRUE(Near(trailer.root->transform()->position(), where));
    EXPECT_TRUE(log().contains("Cargo Removed / Mission Ended. ID: 3"));
    EXPECT_FALSE(manager->cargoActive);
    EXPECT_EQ(RepairFlag(), 1);
}

// --- cameras -----------------------------------------------------------------------------

TEST_F(TruckAttachTest, TheDistanceComponentsFollowThePlayerTruck) {
    struct Case {
        const char* what;
        bool hitchUnderPlayerRoot;
        bool otherPlayerActive;  // an object tagged "CarPlayer" elsewhere, active or not
        const char* truckName;
    };
    // The order of choice: the hitch's own root if tagged, then an active tagged object elsewhere,
    // and last the hitch's own root even without the tag.
    const Case cases[] = {
        {"the hitch's own player root", true, true, "Truck"},
        {"the first active player object", false, true, "Player"},
        {"no active player object: the hitch's own root", false, false, "Truck"},
    };
    for (const auto& c : cases) {
        World::Reset();
        Cameras cams = MakeCameras();
        // Made before the truck, so in the first row an earlier active player object exists and
        // the hitch's own root still wins.
        GameObject* player = MakeMarker("Player", "CarPlayer", c.otherPlayerActive);
        TruckOptions to;
        to.tagged = c.hitchUnderPlayerRoot;
        Truck truck = MakeTruck(to);
        Trailer trailer = MakeTrailer();
        log().clear();

        truck.hitch->At(trailer.bar);

        SCOPED_TRACE(c.what);
        ASSERT_EQ(truck.hitch->attachedCargo.get(), trailer.bar);
        EXPECT_EQ(cams.distance->truck->name(), c.truckName);
        // Checks identity as well as the name: the target must be the marker itself exactly in the
        // row that expects "Player".
        EXPECT_EQ(cams.distance->truck.get() == player->transform(), std::string(c.truckName) == "Player");
        EXPECT_TRUE(log().contains(std::string("TruckAttach: main camera distance updated. Attached=True | Truck=") +
                                   c.truckName));
        truck.hitch->RemoveCargo();
        EXPECT_FALSE(cams.distance->trailerAttached);
        EXPECT_TRUE(log().contains(std::string("TruckAttach: main camera distance updated. Attached=False | Truck=") +
                                   c.truckName));
    }
}

TEST_F(TruckAttachTest, CameraLookupSearchesTheTruckBeforeTheSceneAndSkipsTemplates) {
    // A template with the second camera's name. If the lookup took templates for scene objects,
    // rovanCamera2 would be set below.
    World::Get().Template("SpareCamera", [] { return GameObject::Create("RovanCamera=1"); });
    // Created before the truck's own camera, so a plain search of the scene by name could come
    // upon this one first.
    GameObject* sceneCamera = GameObject::Create("RovanCamera=0");
    GameObject* root = GameObject::Create("Truck");
    root->SetActive(false);
    root->SetTag("CarPlayer");
    // The hierarchy is built by hand because the camera must be under the truck before the hitch
    // wakes. It sits two levels down and is inactive, so the search has to go deep and include
    // inactive objects.
    GameObject* own = GameObject::Create("RovanCamera=0", GameObject::Create("Rig", root->transform())->transform());
    own->SetActive(false);
    TruckAttach* hitch = root->AddComponent<TruckAttach>();
    root->SetActive(true);

    EXPECT_EQ(hitch->rovanCamera1.get(), own);
    EXPECT_NE(hitch->rovanCamera1.get(), sceneCamera);
    EXPECT_EQ(hitch->rovanCamera2.get(), nullptr);
    EXPECT_TRUE(log().contains(
        "TruckAttach: RovanCamera=1 پیدا نشد؛ مشکلی نیست اگر دیگر از دوربین دوم استفاده نمیکنی."));
}

TEST_F(TruckAttachTest, HitchTellsTheDistanceComponentsAndShowsTheMainCamera) {
    Cameras cams = MakeCameras();
    // Both cameras start in the opposite state to the one expected after the hitch; the lookup
    // must also find the main one while it is off.
    cams.main->SetActive(false);
    cams.second->SetActive(true);
    Truck truck = MakeTruck();
    EXPECT_EQ(truck.hitch->rovanCamera1.get(), cams.main);
    EXPECT_EQ(truck.hitch->rovanCamera2.get(), cams.second);
    EXPECT_TRUE(log().contains("TruckAttach: دوربین اصلی پیدا شد: RovanCamera=0"));
    Trailer trailer = MakeTrailer();

    truck.hitch->At(trailer.bar);

    EXPECT_EQ(cams.distance->truck.get(), truck.root->transform());
    EXPECT_TRUE(cams.distance->trailerAttached);
    EXPECT_TRUE(log().contains("TruckAttach: main camera distance updated. Attached=True | Truck=Truck"));
    EXPECT_TRUE(cams.main->activeSelf());
    EXPECT_FALSE(cams.second->activeSelf());
}

TEST_F(TruckAttachTest, CameraLookupsLogWhatIsMissingAndNeverReplaceSetFields) {
    Truck truck = MakeTruck();
    EXPECT_TRUE(log().contains("TruckAttach: آبجکت RovanCamera=0 بهصورت خودکار پیدا نشد."));
    EXPECT_TRUE(log().contains(
        "TruckAttach: RovanCamera=1 پیدا نشد؛ مشکلی نیست اگر دیگر از دوربین دوم استفاده نمیکنی."));
    Trailer trailer = MakeTrailer();
    truck.hitch->At(trailer.bar);
    EXPECT_TRUE(log().contains("TruckAttach: دوربین اصلی rovanCamera1 در Inspector تنظیم نشده!"));
    EXPECT_EQ(truck.hitch->attachedCargo.get(), trailer.bar);  // the cameras do not stop the hitch
    // Rearms the truck, so that the second request below is accepted.
    truck.hitch->RemoveCargo();

    GameObject* chosen = GameObject::Create("Chosen camera");
    // An object with neither the expected name nor a distance component, set as someone would in
    // the editor.
    truck.hitch->rovanCamera1 = chosen;
    Cameras cams = MakeCameras();
    log().clear();
    truck.hitch->At(trailer.bar);
    EXPECT_EQ(truck.hitch->rovanCamera1.get(), chosen);
    // The empty second field is filled at the hitch, while the first, already set, is kept
    // although a camera with the searched name now exists.
    EXPECT_EQ(truck.hitch->rovanCamera2.get(), cams.second);
    EXPECT_TRUE(log().contains(
        "TruckAttach: اسکریپت TrailerTPSDistance زیر دوربین اصلی rovanCamera1 پیدا نشد! آن را روی همان آبجکتی بگذار "
        "که Rovan_Camera دارد."));
    // This component sits on the named camera, not under the chosen one, and so is not told about
    // the trailer.
    EXPECT_FALSE(cams.distance->trailerAttached);
}

// The presence of an ontrigger on the truck's root or below it decides whether the main camera is
// hidden while hitched. One elsewhere in the scene has no say.
TEST_F(TruckAttachTest, OnlyAnOntriggerOnTheTruckSwitchesTheCameraObjects) {
    enum class Where { None, TruckChild, TruckItself, ElsewhereInTheScene };
    struct Case {
        Where ontriggerAt;
        bool mainShownWhileHitched;
    };
    const Case cases[] = {
        {Where::None, true},
        {Where::TruckChild, false},
        {Where::TruckItself, false},
        {Where::ElsewhereInTheScene, true},
    };
    for (const Case& c : cases) {
        World::Reset();
        Cameras cams = MakeCameras();
        Truck truck = MakeTruck();
        // Added after the hitch woke, so the search for it cannot be settled at waking.
        if (c.ontriggerAt == Where::TruckChild)
            GameObject::Create("Gate", truck.root->transform())->AddComponent<ontrigger>();
        if (c.ontriggerAt == Where::TruckItself) truck.root->AddComponent<ontrigger>();
        if (c.ontriggerAt == Where::ElsewhereInTheScene) GameObject::Create("Gate")->AddComponent<ontrigger>();
        Trailer trailer = MakeTrailer();
        truck.hitch->At(trailer.bar);
        SCOPED_TRACE(static_cast<int>(c.ontriggerAt));
        EXPECT_EQ(cams.main->activeSelf(), c.mainShownWhileHitched);
        EXPECT_FALSE(cams.second->activeSelf());
        EXPECT_FALSE(truck.hitch->at);
        truck.hitch->RemoveCargo();
        // Unhitching brings the main camera back in each row, including those where the hitch had
        // hidden it.
        EXPECT_TRUE(cams.main->activeSelf());
        EXPECT_TRUE(truck.hitch->at);
    }
}

}  // namespace
