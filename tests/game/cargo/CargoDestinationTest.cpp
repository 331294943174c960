/*
 * Drives a delivery zone through its mission cycle: off without a mission, live while the mission
 * trailer is hitched, off again once it is delivered. The fixture builds one manager, truck,
 * trailer and zone. Tests then either move bodies into the trigger and step the world, or call
 * OnTriggerEnter directly to choose the exact collider and moment. Results are read from the
 * zone's flags, its trigger and marker, the stored preferences and the log. Where a test changes
 * mission state by hand, it takes a Step before the trigger and marker follow.
 */
#include "game/cargo/CargoDestination.h"

#include <gtest/gtest.h>

#include "engine/physics/Collider.h"
#include "engine/physics/Physics.h"
#include "game/cargo/DestinationSave.h"
#include "tests/game/cargo/TruckAttachRig.h"

namespace {

using namespace engine;
using namespace cargo_rig;

constexpr const char* kDelivered = "[CargoDestination] تحویل محموله ثبت شد.";
constexpr const char* kUnhitched = "[CargoDestination] تحویل رد شد: تریلر مأموریت به کامیون وصل نیست.";
constexpr const char* kRefused = "[CargoDestination] CompleteDelivery ناموفق بود؛ وضعیت مأموریت بررسی شود.";
// Logged by the manager, not the zone, for the same delivery. The text ends in cargoID=3, so it
// matches only when the delivered trailer has that id.
constexpr const char* kManagerDelivered = "تحویل کامل شد؛ دادههای ذخیرهشده تریلر پاک شد. cargoID=3";

const Vector3 kZoneCentre{0, 1, 60};

// A manager that refuses every delivery, as it would if its mission state had moved on.
class RefusingManager : public CargoManager {
public:
    // Does not call the base method, so the mission state stays as it was and the zone still sees
    // a running mission after the refusal.
    bool CompleteDelivery(BAR*) override {
        ++asked;
        return false;
    }
    int asked = 0;
};

class CargoDestinationTest : public testing_support::WorldTest {
protected:
    void SetUp() override {
        WorldTest::SetUp();
        DefineTags();
        manager = MakeManager();
        truck = MakeTruck();
        trailer = MakeTrailer();
        auto* zoneObject = GameObject::Create("Zone");
        zoneObject->transform()->SetPosition(kZoneCentre);
        trigger = zoneObject->AddComponent<BoxCollider>();
        trigger->SetIsTrigger(true);
        // Around kZoneCentre this spans x from -6 to 6 and z from 54 to 66, so the trailers that
        // tests place at z 0 or -30 start outside it.
        trigger->SetSize({12, 6, 12});
        marker = GameObject::Create("Marker", zoneObject->transform());
        zone = zoneObject->AddComponent<CargoDestination>();  // takes its own collider as the trigger
        zone->destinationVisual = marker;
        Step(3);  // the manager's start-up restore has finished
    }
    // A mission with the trailer hitched, set up the way the hitch leaves it.
    void StartMission(bool hitched = true) {
        // Without the hitch only the manager is told: the mission runs while the truck's
        // attachedCargo stays null, which is the parked case.
        if (hitched) HitchForMission(manager, truck, trailer);
        else manager->CargoAttached(trailer.bar);
        Step();
    }
    // True only when trigger and marker are both on, so a false result needs just one of them to
    // be off.
    bool Live() const { return trigger->enabled() && marker->activeSelf(); }
    // The collider sits on a new child without a BAR of its own, so the zone has to find the
    // trailer through the child's parents.
    Collider* TrailerCollider(const std::string& name = "Body") {
        auto* go = GameObject::Create(name, trailer.root->transform());
        auto* c = go->AddComponent<BoxCollider>();
        c->SetSize({2.5f, 3, 6});
        return c;
    }
    CargoManager* manager = nullptr;
    Truck truck;
    Trailer trailer;
    BoxCollider* trigger = nullptr;
    GameObject* marker = nullptr;
    CargoDestination* zone = nullptr;
};

TEST_F(CargoDestinationTest, OffWithoutMissionAndOnInTheFrameOfTheHitch) {
    EXPECT_FALSE(trigger->enabled());
    EXPECT_FALSE(marker->activeSelf());

    // A trailer created after the zone: its check runs after the zone's in every phase.
    Trailer late = MakeTrailer({.id = 5, .position = {0, 0, -30}}, "LateTrailer");
    PlaceBehind(truck, late, 0);  // the trailer's own check hitches it in the next frame
    // A single frame is all that is allowed: the zone must go live in the frame of the hitch
    // although its own check ran before the trailer's.
    Step();
    ASSERT_EQ(truck.hitch->attachedCargo.get(), late.bar);
    EXPECT_TRUE(manager->cargoActive);
    EXPECT_TRUE(trigger->enabled());
    EXPECT_TRUE(marker->activeSelf());
    EXPECT_TRUE(zone->wasMissionActive);
}

TEST_F(CargoDestinationTest, OffWhileTheMissionTrailerIsParkedOrMissing) {
    StartMission(/*hitched=*/false);
    EXPECT_FALSE(Live());
    // The mission is already running, so filling in the hitch is the one thing that was lacking
    // for the zone to go live.
    truck.hitch->attachedCargo = trailer.bar;
    Step();
    EXPECT_TRUE(Live());
    // cargoActive is not touched here; the missing current cargo alone must switch the zone off.
    manager->currentCargo = nullptr;  // after a repair teleport
    Step();
    EXPECT_FALSE(Live());
    EXPECT_FALSE(zone->wasMissionActive);
}

TEST_F(CargoDestinationTest, ParkedTrailerCountsWhenTheZoneDoesNotRequireTheHitch) {
    zone->requireTrailerAttached = false;
    StartMission(/*hitched=*/false);
    EXPECT_TRUE(Live());
    // attachedCargo is still null at this point; being the current mission trailer is enough.
    zone->OnTriggerEnter(*TrailerCollider());
    EXPECT_TRUE(log().contains(kDelivered));
    EXPECT_FALSE(manager->cargoActive);
}

TEST_F(CargoDestinationTest, OnlyTheHitchedMissionTrailerIsAccepted) {
    StartMission();
    // Only the presence of this key matters below: rejected entries must leave it, and the
    // accepted one must remove it.
    PlayerPrefs::SetInt(DestinationSave::SaveKey, 2);
    auto* truckCollider = truck.root->AddComponent<BoxCollider>();
    zone->OnTriggerEnter(*truckCollider);
    Trailer other = MakeTrailer({.id = 7, .position = {20, 0, 0}}, "OtherTrailer");
    auto* otherCollider = other.root->AddComponent<BoxCollider>();
    zone->OnTriggerEnter(*otherCollider);
    EXPECT_TRUE(manager->cargoActive);
    EXPECT_TRUE(Live());
    // Foreign colliders are ignored without a word. The unhitched line is kept for the mission
    // trailer itself.
    EXPECT_FALSE(log().contains(kRefused));
    EXPECT_FALSE(log().contains(kUnhitched));

    truck.hitch->attachedCargo = nullptr;  // unhitched a moment before it reached the zone
    Collider* body = TrailerCollider();
    // There is no Step after the unhitching, so the zone is still switched on and the entry has to
    // check the hitch for itself.
    zone->OnTriggerEnter(*body);
    EXPECT_EQ(log().count(kUnhitched), 1u);
    EXPECT_TRUE(manager->cargoActive);
    EXPECT_TRUE(PlayerPrefs::HasKey(DestinationSave::SaveKey));

    truck.hitch->attachedCargo = trailer.bar;
    const auto saves = PlayerPrefs::SaveCount();
    zone->OnTriggerEnter(*body);
    EXPECT_TRUE(zone->completed);
    EXPECT_FALSE(manager->cargoActive);
    EXPECT_FALSE(trailer.root->activeSelf());
    EXPECT_FALSE(Live());
    EXPECT_GT(PlayerPrefs::SaveCount(), saves);
    // Looks at the saved copy, which shows that the key's removal was written out and not just
    // made in memory.
    EXPECT_EQ(PlayerPrefs::LastSaved().count(DestinationSave::SaveKey), 0u);
    for (const auto& e : log().entries())
        if (e.message == kDelivered || e.message == kUnhitched) {
            EXPECT_EQ(e.context, "Zone");
            EXPECT_EQ(e.type, LogType::Log);
        }
}

TEST_F(CargoDestinationTest, TwoCollidersEnteringInOneStepDeliverOnce) {
    StartMission();
    TrailerCollider("Front");
    Collider* rear = TrailerCollider("Rear");
    // With the trailer at z 60, the front box covers z 57 to 63 and the rear one 52 to 58, so both
    // overlap the trigger, which begins at 54.
    rear->transform()->SetLocalPosition({0, 0, -5});
    truck.root->AddComponent<BoxCollider>();
    // Both trailer colliders land inside the zone in the same step; the truck stays outside.
    trailer.root->transform()->SetPosition(kZoneCentre);
    // Passes the teleported pose to physics before the step, so the overlap is looked for at the
    // new place.
    Physics::SyncTransforms();
    Step(3);
    EXPECT_EQ(log().count(kDelivered), 1u);
    EXPECT_EQ(log().count(kManagerDelivered), 1u);
    EXPECT_FALSE(manager->cargoActive);
    EXPECT_FALSE(Live());
    Step();
    EXPECT_FALSE(zone->completed);  // cleared again in the first frame without a mission
}

TEST_F(CargoDestinationTest, TheTruckAloneDrivingInDoesNothing) {
    StartMission();
    truck.root->AddComponent<BoxCollider>()->SetSize({2.5f, 3, 8});
    truck.root->transform()->SetPosition(kZoneCentre);
    Physics::SyncTransforms();
    Step(3);
    EXPECT_TRUE(manager->cargoActive);
    EXPECT_TRUE(Live());
    EXPECT_FALSE(log().contains(kDelivered));
}

TEST_F(CargoDestinationTest, TheNextMissionMakesTheZoneLiveAgain) {
    StartMission();
    zone->OnTriggerEnter(*TrailerCollider());
    Step();
    EXPECT_FALSE(Live());
    // The first trailer was used up by the delivery, so the second mission needs another one. Both
    // calls below are needed: one makes it the current cargo, the other puts it on the truck.
    Trailer next = MakeTrailer({.id = 4, .position = {30, 0, 0}}, "NextTrailer");
    manager->CargoAttached(next.bar);
    truck.hitch->attachedCargo = next.bar;
    Step();
    EXPECT_TRUE(Live());
}

TEST_F(CargoDestinationTest, ARefusedDeliveryLeavesTheZoneLiveAndReady) {
    // The old manager must go first, because a later manager gives way to the one already
    // published as Instance.
    DestroyImmediate(manager->gameObject());
    auto* refusing = GameObject::Create("RefusingManager")->AddComponent<RefusingManager>();
    ASSERT_EQ(CargoManager::Instance.get(), refusing);
    // StartMission works through this pointer, so it has to name the new manager before the call.
    manager = refusing;
    StartMission();
    PlayerPrefs::SetInt(DestinationSave::SaveKey, 0);
    Collider* body = TrailerCollider();
    zone->OnTriggerEnter(*body);
    EXPECT_EQ(refusing->asked, 1);
    EXPECT_FALSE(zone->completed);
    EXPECT_EQ(log().count(kRefused), 1u);
    for (const auto& e : log().entries())
        if (e.message == kRefused) {
            EXPECT_EQ(e.type, LogType::Warning);
            EXPECT_EQ(e.context, "Zone");
        }
    EXPECT_FALSE(log().contains(kDelivered));
    EXPECT_TRUE(PlayerPrefs::HasKey(DestinationSave::SaveKey));
    Step();
    EXPECT_TRUE(Live());
    zone->OnTriggerEnter(*body);  // asked again: nothing was marked done
    EXPECT_EQ(refusing->asked, 2);
}

TEST_F(CargoDestinationTest, AMarkerThatIsTheZoneItselfIsNeverSwitched) {
    auto* selfMarked = GameObject::Create("SelfMarked");
    auto* box = selfMarked->AddComponent<BoxCollider>();
    box->SetIsTrigger(true);
    auto* z = selfMarked->AddComponent<CargoDestination>();
    // Switching this marker off would deactivate the zone's own object and with it the checks that
    // turn the zone on again, so only the collider may follow the mission.
    z->destinationVisual = selfMarked;
    Step();
    EXPECT_TRUE(selfMarked->activeSelf());
    EXPECT_FALSE(box->enabled());
    StartMission();
    z->OnTriggerEnter(*TrailerCollider());
    EXPECT_TRUE(log().contains(kDelivered));
    Step();
    EXPECT_TRUE(selfMarked->activeSelf());
}

}  // namespace
