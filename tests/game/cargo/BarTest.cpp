/*
 * Steps a trailer's per-frame hitch check and reads back what it decided. A test places a truck
 * and a trailer from the rig, changes one thing, steps, then looks at the measured distance, the
 * cargo the truck holds, the trailer's own attached state and the log. The published truck in
 * TruckAttach::ins, the repair flag in the preferences and the log are shared, so tables reset
 * what they depend on between rows. The later tests cover the interface objects and jacks that a
 * hitch puts back, whose states are cached when the trailer wakes, and the two components that
 * play a jack's animation.
 */
#include <gtest/gtest.h>

#include "engine/anim/Animator.h"
#include "engine/ui/Button.h"
#include "game/cargo/ActivateAnimator.h"
#include "game/cargo/PlayAnimationOnClick.h"
#include "tests/game/cargo/TruckAttachRig.h"

using namespace engine;
using namespace cargo_rig;

namespace {

// An object named `name` under `parent`, at `local` in its frame.
Transform* Child(const char* name, Transform* parent, const Vector3& local) {
    Transform* t = GameObject::Create(name, parent)->transform();
    t->SetLocalPosition(local);
    return t;
}

// The two ends a hitch check measures between.
struct Ends {
    Vector3 from, to;
};
// World positions are copied out, so the expected distance does not shift if an object moves or is
// destroyed in a later frame.
Ends Between(const Transform* truckPoint, const Transform* trailerPoint) {
    return {truckPoint->position(), trailerPoint->position()};
}

class BarTest : public testing_support::WorldTest {
protected:
    // The tags are defined once per test. Tables that call World::Reset between rows do not define
    // them again.
    void SetUp() override {
        WorldTest::SetUp();
        DefineTags();
    }
    // A trailer whose hitch point lies `gap` metres straight behind the truck's "AT" at (0, 1.2, -4).
    Trailer TrailerAt(float gap, int id = 3, const std::string& name = "Trailer") {
        TrailerOptions o;
        o.id = id;
        // The hitch point lies 5 m ahead of the trailer's root. A gap of 0.5 puts the root at z =
        // -9.5 and the point at -4.5, half a metre behind the truck's -4.
        o.position = {0, 0, -4.0f - gap - 5.0f};
        return MakeTrailer(o, name);
    }
};

TEST_F(BarTest, ADistanceEqualToTheRangeHitchesAndJustAboveDoesNot) {
    struct Case {
        float gap, range;
        bool hitched;
    };
    // The range is inclusive: 0.5 at a range of 0.5 hitches, and one millimetre more does not.
    const Case cases[] = {
        {0.5f, 0.5f, true},
        {0.5f + 1e-3f, 0.5f, false},
        {0.25f, 0.5f, true},
        {2.0f, 2.0f, true},
        {2.01f, 2.0f, false},
    };
    for (const auto& c : cases) {
        World::Reset();
        // The success message of an earlier row would otherwise satisfy the log check of a later
        // one.
        log().clear();
        Truck truck = MakeTruck();
        Trailer trailer = TrailerAt(c.gap);
        // Set before the first frame, since the check already runs in it.
        trailer.bar->range = c.range;
        Step();
        SCOPED_TRACE(testing::Message() << c.gap << " / " << c.range);
        EXPECT_NEAR(trailer.bar->r, c.gap, 1e-4f);
        EXPECT_EQ(truck.hitch->attachedCargo.get() == trailer.bar, c.hitched);
        EXPECT_EQ(trailer.bar->isAttached(), c.hitched);
        EXPECT_EQ(log().contains("[BAR] Trailer successfully attached: Trailer"), c.hitched);
    }
}

TEST_F(BarTest, TheCheckLogsOneThrottledDiagnosticWithTheMeasuredState) {
    Truck truck = MakeTruck();
    // Three metres is well outside the range of 0.5, so the trailer stays free and the check goes
    // on running in later frames.
    TrailerAt(3.0f);
    Step();
    EXPECT_EQ(log().count("[BAR] Checking hitch. Trailer=Trailer, distance=3.00, range=0.5, repairDetached=False, "
                          "truck.at=True, attached=False, truckAT=True, trailerPoint=True"),
              1u);
    Step(100);  // well within 2 s of unscaled time
    EXPECT_EQ(log().count("[BAR] Checking hitch."), 1u);
    // Disarming the truck leads the check to its other message. That one must wait for the same 2
    // s, counted from the first message, and not appear at once.
    truck.hitch->at = false;
    Step(30);  // 2 s have passed by now; the other diagnostic shares the throttle
    EXPECT_EQ(log().count("[BAR] TruckAttach.at is false and trailer is not marked detached-at-repair."), 1u);
    // Counting the bare prefix shows that nothing else was logged in all these frames.
    EXPECT_EQ(log().count("[BAR] "), 2u);
}

TEST_F(BarTest, TheThrottleCountsUnscaledTime) {
    Truck truck = MakeTruck();
    truck.hitch->at = false;
    TrailerAt(3.0f);
    // With game time standing still, a throttle on scaled time would never run out and the count
    // below would stay at 1. The first message comes in the first frame and the second once 2 s of
    // real time have gone by.
    Time::timeScale = 0;
    Step(125);  // a little over 2 s of real time with the game paused
    Time::timeScale = 1;
    EXPECT_EQ(log().count("[BAR] TruckAttach.at is false and trailer is not marked detached-at-repair."), 2u);
}

TEST_F(BarTest, WithoutAUsableTruckTheCheckReportsItAndKeepsThePublication) {
    TruckOptions plain;
    plain.tagged = false;
    Truck stray = MakeTruck(plain, "Stray");
    // Making a truck publishes it even without the player tag, so the check starts from a
    // published truck it may not use.
    ASSERT_EQ(TruckAttach::ins.get(), stray.hitch);
    // A gap of 0.1 is within range, so only the truck being unusable can keep the trailer free.
    TrailerAt(0.1f);
    Step();
    EXPECT_TRUE(log().contains("[BAR] No active TruckAttach found; hitch check cannot run."));
    // When no truck qualifies the published one is left in place and not set to null.
    EXPECT_EQ(TruckAttach::ins.get(), stray.hitch);
    EXPECT_EQ(stray.hitch->attachedCargo.get(), nullptr);
}

TEST_F(BarTest, AnUnusablePublishedTruckIsReplacedByTheFirstQualifyingOne) {
    struct Case {
        const char* what;
        bool disable;  // disable the published component, or leave it under a plain root
    };
    for (const Case& c : {Case{"disabled", true}, Case{"not a player truck", false}}) {
        World::Reset();
        TruckOptions o;
        // Each row has a single reason to reject the published truck: the disabled one keeps its
        // tag, and the untagged one stays enabled.
        o.tagged = c.disable;
        o.position = {50, 0, 0};
        Truck published = MakeTruck(o, "Published");
        Truck player = MakeTruck();
        // Set by hand because making the second truck may have changed which one is published.
        TruckAttach::ins = published.hitch;
        if (c.disable) published.hitch->SetEnabled(false);
        Trailer trailer = TrailerAt(0.2f);
        Step();
        SCOPED_TRACE(c.what);
        EXPECT_EQ(TruckAttach::ins.get(), player.hitch);
        // The replacement and the hitch happen in the same check; the trailer does not wait
        // another frame for the new truck.
        EXPECT_EQ(player.hitch->attachedCargo.get(), trailer.bar);
    }
}

TEST_F(BarTest, EachChangeOfThePublishedTrucksUsabilityIsSeenAtTheNextCheck) {
    // The trailers ask about the published truck every frame; after frames in
    // which it was usable, a change that makes it unusable has the next check
    // publish the first qualifying truck instead, and a change undone before
    // the check leaves it published.
    struct Case {
        const char* what;
        void (*change)(Truck& published, Truck& plain);
        bool replaced;
    };
    const Case cases[] = {
        {"nothing", [](Truck&, Truck&) {}, false},
        {"its hitch switched off", [](Truck& p, Truck&) { p.hitch->SetEnabled(false); }, true},
        {"its hitch switched off and on again", [](Truck& p, Truck&) {
             p.hitch->SetEnabled(false);
             p.hitch->SetEnabled(true);
         }, false},
        {"its truck deactivated", [](Truck& p, Truck&) { p.root->SetActive(false); }, true},
        {"its root's tag taken", [](Truck& p, Truck&) { p.root->SetTag(GameObject::kUntagged); }, true},
        {"its root put under a plain root", [](Truck& p, Truck& plain) { p.root->transform()->SetParent(plain.root->transform()); },
         true},
        {"put under a plain root and back", [](Truck& p, Truck& plain) {
             p.root->transform()->SetParent(plain.root->transform());
             p.root->transform()->SetParent(nullptr);
         }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        World::Reset();
        // Made before the others, so it is the first qualifying truck when the published one drops
        // out.
        Truck first = MakeTruck({}, "First");
        TruckOptions o;
        o.position = {50, 0, 0};
        Truck published = MakeTruck(o, "Published");
        TruckOptions untagged;
        // Without the tag this truck does not qualify itself, and a truck put under it gets a root
        // that does not qualify either.
        untagged.tagged = false;
        untagged.position = {-50, 0, 0};
        Truck plain = MakeTruck(untagged, "Plain");
        TruckAttach::ins = published.hitch;
        // Both trailers stand outside the range, so neither hitches and both keep asking about the
        // published truck.
        TrailerAt(3.0f);
        TrailerAt(4.0f, 4, "Other");
        // Several frames with a usable truck come first, so that an answer remembered from them
        // would show up as a wrong result after the change.
        Step(3);
        ASSERT_EQ(TruckAttach::ins.get(), published.hitch);
        c.change(published, plain);
        Step();
        EXPECT_EQ(TruckAttach::ins.get(), c.replaced ? first.hitch : published.hitch);
    }
}

TEST_F(BarTest, AParkedTrailerBesideADisarmedTruckSeesEachChangeAtTheNextFrame) {
    // A trailer in range of the published truck while it takes none passes
    // its frames quietly; each change that lets the check hitch it, or marks
    // it hitched, acts at the very next frame.
    struct Case {
        const char* what;
        void (*change)(Truck& published, Truck& other, Trailer& trailer);
        int heldBy;  // 0: no truck, 1: the published one, 2: the other
        bool attached;
    };
    // In the last row only the truck's side of the link is set, by hand. The trailer must take
    // that as being hitched and mark itself attached in the next frame.
    const Case cases[] = {
        {"nothing", [](Truck&, Truck&, Trailer&) {}, 0, false},
        {"the repair flag set", [](Truck&, Truck&, Trailer&) { PlayerPrefs::SetInt(TruckAttach::DetachedAtRepairKey, 1); },
         1, true},
        {"the truck armed", [](Truck& p, Truck&, Trailer&) { p.hitch->at = true; }, 1, true},
        {"another truck published", [](Truck&, Truck& o, Trailer&) { TruckAttach::ins = o.hitch; }, 2, true},
        {"its hitch switched off", [](Truck& p, Truck&, Trailer&) { p.hitch->SetEnabled(false); }, 2, true},
        {"its truck deactivated", [](Truck& p, Truck&, Trailer&) { p.root->SetActive(false); }, 2, true},
        {"its root's tag taken", [](Truck& p, Truck&, Trailer&) { p.root->SetTag(GameObject::kUntagged); }, 2, true},
        {"the trailer marked held by the truck", [](Truck& p, Truck&, Trailer& t) { p.hitch->attachedCargo = t.bar; }, 1,
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        World::Reset();
        // The repair flag lives in the preferences, not in the world, so it is cleared separately.
        // A flag left at 1 would hitch the trailer in the next row before its change is made.
        PlayerPrefs::DeleteAll();
        TruckOptions away;
        away.position = {50, 0, 0};
        Truck other = MakeTruck(away, "Other");
        Truck published = MakeTruck();
        TruckAttach::ins = published.hitch;
        // The trailer is 0.2 m away and within range, so this is what keeps it free until the
        // change.
        published.hitch->at = false;
        Trailer trailer = TrailerAt(0.2f);
        Step(3);
        ASSERT_FALSE(trailer.bar->isAttached());
        c.change(published, other, trailer);
        // The other truck stands 50 m to the side. Without this move the trailer would be out of
        // its range and the row could not tell whether the switch of trucks was seen.
        if (c.heldBy == 2) PlaceBehind(other, trailer, 0.2f);  // in reach of the truck that takes it
        Step();
        const TruckAttach* holder = c.heldBy == 1 ? published.hitch : c.heldBy == 2 ? other.hitch : nullptr;
        EXPECT_EQ(trailer.bar->isAttached(), c.attached);
        if (holder) EXPECT_EQ(holder->attachedCargo.get(), trailer.bar);
        else EXPECT_EQ(published.hitch->attachedCargo.get(), nullptr);
    }
}

TEST_F(BarTest, TheCheckMeasuresBetweenTheHitchPointsTheTreesHoldAfterEachChangeOfThem) {
    // After frames of checks, a change that alters which object the search
    // of the trailer's tree, or of the truck's (which keeps no hitch point of
    // its own here: the check looks for "AT" under its root), finds is seen
    // at the next check: it measures between what the trees hold then.
    struct Case {
        const char* what;
        // Makes the change and returns the two points the next check should measure between.
        Ends (*change)(Truck& truck, Trailer& trailer);
    };
    // The first object with the right name in tree order counts, and the root's position stands in
    // when there is none. With a gap of 3 the trailer's root is at z = -12, so a new first point
    // at (0, 1, 9) in its frame lies at (0, 1, -3), about 1.02 m from the truck's point. With no
    // trailer point the root itself is about 8.09 m away.
    const Case cases[] = {
        {"nothing", [](Truck& k, Trailer& t) { return Between(k.at, t.point); }},
        {"the trailer's point renamed", [](Truck& k, Trailer& t) {
             t.point->gameObject()->SetName("Spare");
             return Ends{k.at->position(), t.root->transform()->position()};
         }},
        {"another object named as the trailer's point, first in its tree", [](Truck& k, Trailer& t) {
             Transform* p = Child("TrailerAttachPoint", t.root->transform(), {0, 1, 9});
             p->SetAsFirstSibling();
             return Ends{k.at->position(), p->position()};
         }},
        {"a second trailer point put before the first", [](Truck& k, Trailer& t) {
             Transform* p = Child("TrailerAttachPoint", t.root->transform(), {0, 1, 9});
             // One frame passes with the new point behind the old one, so only the change of order
             // is left for the next check to notice.
             Step();
             p->SetAsFirstSibling();
             return Ends{k.at->position(), p->position()};
         }},
        {"a second trailer point made after the first", [](Truck& k, Trailer& t) {
             // Added last, so the older point still comes first and the distance must stay at 3.
             Child("TrailerAttachPoint", t.root->transform(), {0, 1, 9});
             return Between(k.at, t.point);
         }},
        {"the trailer's point moved under another object of its tree", [](Truck& k, Trailer& t) {
             Transform* holder = Child("Holder", t.root->transform(), {0, 0, 2});
             // The world position is kept, so the distance does not change. The point must still
             // be found one level deeper in the tree.
             t.point->SetParent(holder, true);
             return Between(k.at, t.point);
         }},
        {"the trailer's point taken out of its tree", [](Truck& k, Trailer& t) {
             // The point keeps its place in the world but no longer belongs to the trailer, so a
             // check still holding on to it would measure 3 m and fail.
             t.point->SetParent(nullptr, true);
             return Ends{k.at->position(), t.root->transform()->position()};
         }},
        {"the trailer's point destroyed at once", [](Truck& k, Trailer& t) {
             DestroyImmediate(t.point->gameObject());
             return Ends{k.at->position(), t.root->transform()->position()};
         }},
        {"an object beside the trailer's point renamed into one, then put first", [](Truck& k, Trailer& t) {
             // This object lies 0.2 m from the truck's point, which is within the default range.
             // Once renamed and first it may let the trailer hitch, and the distance of that check
             // is still the one compared.
             Transform* other = Child("Other", t.root->transform(), {0, 1, 8});
             Step();
             other->gameObject()->SetName("TrailerAttachPoint");
             other->SetAsFirstSibling();
             return Ends{k.at->position(), other->position()};
         }},
        {"the truck's point renamed", [](Truck& k, Trailer& t) {
             k.at->gameObject()->SetName("Tow");
             return Ends{k.root->transform()->position(), t.point->position()};
         }},
        {"the truck's point destroyed at once", [](Truck& k, Trailer& t) {
             DestroyImmediate(k.at->gameObject());
             return Ends{k.root->transform()->position(), t.point->position()};
         }},
        {"a second truck point put before the first", [](Truck& k, Trailer& t) {
             Transform* p = Child("AT", k.root->transform(), {0, 1, -5});
             Step();
             // The new point is at (0, 1, -5) and the trailer's at z = -7, so the distance falls
             // from 3 to about 2.01.
             p->SetAsFirstSibling();
             return Ends{p->position(), t.point->position()};
         }},
        {"the truck's point moved out of the truck", [](Truck& k, Trailer& t) {
             k.at->SetParent(nullptr, true);
             return Ends{k.root->transform()->position(), t.point->position()};
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        World::Reset();
        Truck truck = MakeTruck();
        Trailer trailer = TrailerAt(3.0f);
        Step(3);
        // Each row must start from the same measured 3 m, or a change that went unseen could pass
        // by accident.
        ASSERT_NEAR(trailer.bar->r, 3.0f, 1e-4f);
        ASSERT_EQ(truck.hitch->AT.get(), nullptr);
        const Ends e = c.change(truck, trailer);
        Step();
        EXPECT_NEAR(trailer.bar->r, math::Distance(e.from, e.to), 1e-4f);
    }
}

TEST_F(BarTest, ATrailerWithoutAHitchPointMeasuresFromItsOwnPosition) {
    MakeTruck();
    TrailerOptions o;
    o.withPoint = false;
    // The height matches the truck's point at 1.2, so the distance is along z alone: from -4 to -7
    // is 3.
    o.position = {0, 1.2f, -7};
    Trailer trailer = MakeTrailer(o);
    Step();
    EXPECT_NEAR(trailer.bar->r, 3.0f, 1e-4f);
    EXPECT_TRUE(log().contains("trailerPoint=False"));
}

TEST_F(BarTest, TheCheckMeasuresFromWhatStandsInForAMissingHitchPoint) {
    enum class Setup { BothPoints, NoTruckPoint, PointBesideTheTrailerUnderItsRoot };
    const Setup cases[] = {Setup::BothPoints, Setup::NoTruckPoint, Setup::PointBesideTheTrailerUnderItsRoot};
    for (Setup c : cases) {
        World::Reset();
        log().clear();
        TruckOptions to;
        to.withAT = c != Setup::NoTruckPoint;
        to.position = {1, 0, 2};
        Truck truck = MakeTruck(to);
        TrailerOptions o;
        o.position = {3, 0, -20};
        o.withPoint = c != Setup::PointBesideTheTrailerUnderItsRoot;
        Trailer trailer = MakeTrailer(o);
        // Without a hitch point there is none to read from; the placeholder is replaced in the
        // branch below.
        Vector3 trailerPoint = o.withPoint ? trailer.point->position() : Vector3(0);
        if (c == Setup::PointBesideTheTrailerUnderItsRoot) {
            // The trailer's own object sits in a rig whose hitch point is a sibling of it.
            GameObject* rig = GameObject::Create("Rig");
            // The world position is kept, so the trailer stays where it was placed while its root
            // becomes the rig.
            trailer.root->transform()->SetParent(rig->transform(), true);
            Transform* point = GameObject::Create("TrailerAttachPoint", rig->transform())->transform();
            point->SetPosition({-2, 1, -15});
            trailerPoint = point->position();
        }
        const Vector3 truckPoint = truck.at ? truck.at->position() : truck.root->transform()->position();
        Step();
        SCOPED_TRACE(static_cast<int>(c));
        EXPECT_NEAR(trailer.bar->r, math::Distance(truckPoint, trailerPoint), 1e-4f);
        // The trailer's point is reported as found in all three setups, even where it is only a
        // sibling: the search starts at the root of the tree, not at the trailer's own object.
        EXPECT_TRUE(log().contains(std::string("truckAT=") + (truck.at ? "True" : "False") + ", trailerPoint=True"));
        EXPECT_EQ(truck.hitch->AT.get(), nullptr);  // the check's own lookup is not stored
    }
}

TEST_F(BarTest, TheRepairFlagClearsAStaleReferenceAndHitchesAgainInTheSameFrame) {
    Truck truck = MakeTruck();
    Trailer trailer = TrailerAt(0.2f);
    Step();
    ASSERT_EQ(truck.hitch->attachedCargo.get(), trailer.bar);
    // The truck still holds the trailer from the first frame. The flag says that hitch ended at a
    // repair, so the check has to drop the old reference before it can hitch again.
    PlayerPrefs::SetInt(TruckAttach::DetachedAtRepairKey, 1);
    log().clear();
    Step();
    EXPECT_TRUE(log().contains("[BAR] Cleared stale TruckAttach reference after repair: Trailer"));
    EXPECT_EQ(truck.hitch->attachedCargo.get(), trailer.bar);
    // Exactly one joint: hitching again must not leave the earlier joint beside the new one.
    EXPECT_EQ(trailer.root->GetComponents<CharacterJoint>().size(), 1u);
    EXPECT_TRUE(trailer.bar->isAttached());
    // The hitch uses the flag up, so the next frame does not clear and hitch once more.
    EXPECT_EQ(RepairFlag(), 0);
}

TEST_F(BarTest, TheRepairFlagLetsTheFirstTrailerInRangeHitchADisarmedTruck) {
    Truck truck = MakeTruck();
    truck.hitch->at = false;
    PlayerPrefs::SetInt(TruckAttach::DetachedAtRepairKey, 1);
    Trailer first = TrailerAt(0.2f, 3, "First");
    // Also within range, and it would hitch too if the flag outlived the first hitch. The first
    // trailer sets it back to 0, which leaves the second facing a truck that is disarmed and
    // already taken.
    Trailer second = TrailerAt(0.3f, 4, "Second");
    Step();
    EXPECT_EQ(truck.hitch->attachedCargo.get(), first.bar);
    EXPECT_TRUE(first.bar->isAttached());
    EXPECT_FALSE(second.bar->isAttached());
    EXPECT_EQ(RepairFlag(), 0);
    EXPECT_EQ(second.root->GetComponent<CharacterJoint>(), nullptr);
}

TEST_F(BarTest, AHitchedTrailerThatTheTruckNoLongerHoldsStaysHitchedUntilReset) {
    Truck truck = MakeTruck();
    Trailer trailer = TrailerAt(0.2f);
    Step();
    truck.hitch->attachedCargo = nullptr;
    // The truck is armed and empty again, so the trailer's own attached state is the one thing
    // left to hold back a new hitch.
    truck.hitch->at = true;
    log().clear();
    Step(3);
    EXPECT_TRUE(trailer.bar->isAttached());
    EXPECT_EQ(truck.hitch->attachedCargo.get(), nullptr);
    EXPECT_FALSE(log().contains("[BAR] Checking hitch."));
    // Clears that state, and the very next check hitches the trailer again.
    trailer.bar->ResetAttachedState();
    Step();
    EXPECT_EQ(truck.hitch->attachedCargo.get(), trailer.bar);
}

// --- interface objects and jacks ---------------------------------------------------------

Ref<Animator> MakeJackAnimator(GameObject* owner, bool withState) {
    Animator* a = owner->AddComponent<Animator>();
    auto controller = std::make_shared<AnimatorController>();
    controller->AddState("Closed", 1.0f);
    // Left out on request, so that playing the jack meets a controller that lacks the state it
    // asks for.
    if (withState) controller->AddState("OpenJack", 1.5f);
    a->runtimeAnimatorController = controller;
    return a;
}

TEST_F(BarTest, AHitchPutsTheInterfaceAndJacksBackToTheirStateAtCreation) {
    Truck truck = MakeTruck();
    TrailerOptions o;
    // Far from the truck, so that waking the trailer does not hitch it before the interface has
    // been changed.
    o.position = {0, 0, -20};
    // Inactive until its fields are set: the states are cached on waking, and a canvas assigned
    // after that would not be among them.
    o.active = false;
    Trailer trailer = MakeTrailer(o);
    GameObject* canvas = GameObject::Create("Canvas", trailer.root->transform());
    GameObject* panel = GameObject::Create("Panel", canvas->transform());
    GameObject* hint = GameObject::Create("Hint", canvas->transform());
    // Hidden at creation, which tells putting a state back apart from simply showing everything.
    hint->SetActive(false);
    GameObject* extra = GameObject::Create("Extra");
    GameObject* jackObject = GameObject::Create("Jack", trailer.root->transform());
    Ref<Animator> anim = MakeJackAnimator(jackObject, true);
    ActivateAnimator* jack = jackObject->AddComponent<ActivateAnimator>();
    trailer.bar->canvasRoot = canvas;
    // The empty entries here and among the jacks must be passed over without an error.
    trailer.bar->objectsToReset = std::vector<Ref<GameObject>>{extra, nullptr};
    trailer.bar->jackAnimators = {jack, nullptr};
    int raised = 0;
    trailer.bar->onAttached.AddListener([&] { ++raised; });
    trailer.root->SetActive(true);  // wakes: the states are cached now
    EXPECT_FALSE(anim->enabled());  // the jack rests until played

    // Each object is now turned to the opposite of its cached state, so every check after the
    // hitch needs a real change back.
    panel->SetActive(false);
    hint->SetActive(true);
    extra->SetActive(false);
    jack->ActivateAndPlay();
    ASSERT_TRUE(anim->enabled());
    PlaceBehind(truck, trailer, 0.1f);
    Step();

    ASSERT_TRUE(trailer.bar->isAttached());
    EXPECT_EQ(raised, 1);
    EXPECT_TRUE(panel->activeSelf());
    EXPECT_FALSE(hint->activeSelf());
    EXPECT_TRUE(extra->activeSelf());
    EXPECT_FALSE(anim->enabled());
    EXPECT_TRUE(anim->GetCurrentAnimatorStateInfo(0).IsName("Closed"));
}

TEST_F(BarTest, ResetAttachedStateMarksTheTrailerFreeAndResetsTheInterface) {
    Trailer trailer = MakeTrailer({.active = false});
    GameObject* canvas = GameObject::Create("Canvas", trailer.root->transform());
    trailer.bar->canvasRoot = canvas;
    trailer.root->SetActive(true);
    // Marks the trailer attached without a truck, which gives the reset a state to clear.
    trailer.bar->RestoreAttachedState();
    canvas->SetActive(false);
    trailer.bar->ResetAttachedState();
    EXPECT_FALSE(trailer.bar->isAttached());
    EXPECT_TRUE(canvas->activeSelf());
}

TEST_F(BarTest, ObjectsToResetAreCachedAgainWhenTheirCountChanges) {
    Trailer trailer = MakeTrailer();
    GameObject* late = GameObject::Create("Late");
    trailer.bar->objectsToReset = std::vector<Ref<GameObject>>{late};  // set after creation
    late->SetActive(false);
    // The list had no entries at creation and has one now, so the reset caches it afresh and takes
    // "inactive" as the state to return to. The next reset finds the count unchanged and uses that
    // cache, so the object switched on in between is hidden again.
    trailer.bar->ResetTrailerUIAndJacks();  // caches now: inactive
    late->SetActive(true);
    trailer.bar->ResetTrailerUIAndJacks();
    EXPECT_FALSE(late->activeSelf());
}

TEST_F(BarTest, AnInterfaceSetAfterCreationIsCachedAtItsFirstResetAndDestroyedPartsAreSkipped) {
    Trailer trailer = MakeTrailer();
    GameObject* canvas = GameObject::Create("Canvas", trailer.root->transform());
    GameObject* panel = GameObject::Create("Panel", canvas->transform());
    GameObject* gone = GameObject::Create("Gone", canvas->transform());
    trailer.bar->canvasRoot = canvas;  // set after creation: nothing cached yet
    panel->SetActive(false);
    trailer.bar->ResetTrailerUIAndJacks();  // caches now: the panel hidden
    EXPECT_FALSE(panel->activeSelf());
    panel->SetActive(true);
    // Already cached by the first reset, so the second one meets an entry whose object is gone and
    // must still reach the panel.
    DestroyImmediate(gone);
    trailer.bar->ResetTrailerUIAndJacks();
    EXPECT_FALSE(panel->activeSelf());
    EXPECT_TRUE(canvas->activeSelf());
}

TEST_F(BarTest, AHitchThatTheTrailersOwnCheckDidNotMakeLeavesTheInterfaceAndRaisesNothing) {
    struct Case {
        const char* what;
        bool restore;  // the mission restore's re-hitch, else a direct hitch request
    };
    for (const Case& c : {Case{"direct hitch", false}, Case{"restore", true}}) {
        World::Reset();
        Truck truck = MakeTruck();
        Trailer trailer = MakeTrailer({.active = false});
        GameObject* canvas = GameObject::Create("Canvas", trailer.root->transform());
        GameObject* panel = GameObject::Create("Panel", canvas->transform());
        trailer.bar->canvasRoot = canvas;
        int raised = 0;
        trailer.bar->onAttached.AddListener([&] { ++raised; });
        trailer.root->SetActive(true);
        // Hidden after the states were cached as shown. A reset of the interface would show it
        // again, so it has to stay hidden to the end.
        panel->SetActive(false);

        if (c.restore)
            ASSERT_TRUE(truck.hitch->RestoreCargo(trailer.bar));
        else
            truck.hitch->At(trailer.bar);
        // The frame lets the trailer's own check meet a hitch that is already made. It ends up
        // attached, but without the event or the success message.
        Step();

        SCOPED_TRACE(c.what);
        EXPECT_TRUE(trailer.bar->isAttached());
        EXPECT_EQ(raised, 0);
        EXPECT_FALSE(panel->activeSelf());
        EXPECT_FALSE(log().contains("[BAR] Trailer successfully attached"));
    }
}

TEST_F(BarTest, InstansActivatesACopyOfATemplate) {
    GameObject* tpl = World::Get().Template("Cone", [] {
        GameObject* g = GameObject::Create("Cone");
        // The template is inactive and so is a plain copy of it, so the copy found active below
        // was switched on by instans.
        g->SetActive(false);
        return g;
    });
    Trailer trailer = MakeTrailer();
    // An empty template is accepted and makes nothing.
    trailer.bar->instans(nullptr);
    trailer.bar->instans(tpl);
    GameObject* copy = GameObject::Find("Cone(Clone)");
    ASSERT_NE(copy, nullptr);
    EXPECT_TRUE(copy->activeSelf());
}

TEST_F(BarTest, JackAnimatorPlaysTheBaseLayerStateOrLogsWhatIsMissing) {
    struct Case {
        const char* what;
        bool animator, controller, state;
        std::string error;  // empty: plays
    };
    const Case cases[] = {
        {"plays", true, true, true, ""},
        {"no animator", false, false, false, "Animator به اسکریپت وصل نشده است!"},
        {"no controller", true, false, false, "Animator Controller تعیین نشده است!"},
        {"no state", true, true, false, "State پیدا نشد: Base Layer.OpenJack"},
    };
    for (const auto& c : cases) {
        World::Reset();
        log().clear();
        GameObject* go = GameObject::Create("Jack");
        Ref<Animator> anim;
        if (c.animator) {
            // With an animator but no controller a bare component is added, which separates the
            // second error from the first.
            anim = c.controller ? MakeJackAnimator(go, c.state) : Ref<Animator>(go->AddComponent<Animator>());
        }
        ActivateAnimator* jack = go->AddComponent<ActivateAnimator>();
        jack->ActivateAndPlay();
        SCOPED_TRACE(c.what);
        if (c.error.empty()) {
            EXPECT_TRUE(log().contains("انیمیشن جک اجرا شد: Base Layer.OpenJack"));
            EXPECT_TRUE(anim->GetCurrentAnimatorStateInfo(0).IsName("OpenJack"));
            // Zero means the state was entered at its start.
            EXPECT_EQ(anim->GetCurrentAnimatorStateInfo(0).normalizedTime, 0.0f);
        } else {
            // The whole list is compared, so this also shows that a single error was logged and no
            // second one followed.
            EXPECT_EQ(log().messages(LogType::Error), std::vector<std::string>{c.error});
        }
        if (c.controller) { EXPECT_TRUE(anim->enabled()); }  // enabled before the state lookup
    }
}

TEST_F(BarTest, PlayAnimationOnClickPlaysTheNamedStateFromItsStart) {
    GameObject* go = GameObject::Create("Jack");
    Ref<Animator> anim = MakeJackAnimator(go, true);
    // Switched off first, so that finding it enabled afterwards is the work of the click.
    anim->SetEnabled(false);
    PlayAnimationOnClick* click = go->AddComponent<PlayAnimationOnClick>();
    click->animator = anim;
    click->PlayAnimation();
    EXPECT_TRUE(anim->enabled());
    EXPECT_TRUE(anim->GetCurrentAnimatorStateInfo(0).IsName("OpenJack"));
    // Unlike ActivateAnimator, which reports the state it played, this component logs nothing.
    EXPECT_TRUE(log().all().empty());
}

// A missing animator is passed over silently: no exception and no message, where ActivateAnimator
// logs an error.
TEST_F(BarTest, PlayAnimationOnClickWithoutAnAnimatorPlaysNothing) {
    PlayAnimationOnClick* click = GameObject::Create("Jack")->AddComponent<PlayAnimationOnClick>();
    click->PlayAnimation();
    EXPECT_TRUE(log().all().empty());
}

}  // namespace
