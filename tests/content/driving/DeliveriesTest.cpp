// The driving scene's deliveries: the destinations with their zones, markers
// and reward gates, the destination and cancel controls, and the camera
// controls, in the scene as the game loads it.

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "content/Game.h"
#include "content/driving/Driving.h"
#include "engine/Engine.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Physics.h"
#include "engine/physics/Rigidbody.h"
#include "engine/prefs/PlayerPrefs.h"
#include "engine/ui/Button.h"
#include "engine/vehicle/Rovan_Camera.h"
#include "engine/vehicle/Rovan_CarControllerV3.h"
#include "game/cargo/BAR.h"
#include "game/cargo/CancelMissionButton.h"
#include "game/cargo/CargoDestination.h"
#include "game/cargo/CargoManager.h"
#include "game/cargo/DestinationSave.h"
#include "game/cargo/FreePlace.h"
#include "game/cargo/TrailerTPSDistance.h"
#include "game/cargo/TruckAttach.h"
#include "game/cargo/ontrigger.h"
#include "game/garage/GameManager.h"
#include "game/garage/GarageManager.h"
#include "game/garage/PrefKeys.h"
#include "tests/support/ByName.h"
#include "tests/support/WorldTest.h"

namespace {

using namespace engine;

constexpr const char* kDelivered = "[CargoDestination] تحویل محموله ثبت شد.";

class DeliveriesTest : public testing_support::WorldTest, protected testing_support::ByName {
protected:
    void SetUp() override {
        WorldTest::SetUp();
        content::RegisterGame();
        SceneManager::LoadSceneNow(content::driving::kSceneName);
        Step(30);  // the first-run coins are paid and the start-up restore has finished
    }
    static BAR* TrailerNo(int id) {
        for (BAR* b : FindObjectsOfType<BAR>(true))
            if (b->cargoID == id) return b;
        return nullptr;
    }
    // Hitches trailer `id` to the player's truck as its own proximity check would.
    static BAR* Hitch(int id) {
        BAR* trailer = TrailerNo(id);
        TruckAttach* hitch = TruckAttach::ins.get();
        if (!trailer || !hitch) return nullptr;
        hitch->At(trailer);
        Step();
        return hitch->attachedCargo.get() == trailer ? trailer : nullptr;
    }
    // Moves `roots` by the same offset at once, so that a hitched rig keeps its shape.
    static void Shift(const std::vector<Transform*>& roots, const Vector3& by) {
        for (Transform* t : roots) t->SetPosition(t->position() + by);
        Physics::SyncTransforms();
    }
    static Transform* Truck() { return TruckAttach::ins->transform()->root(); }
    static Vector3 ZoneCentre(int number) {
        return Object("DeliveryZone" + std::to_string(number))->transform()->position();
    }
};

TEST_F(DeliveriesTest, EachDestinationHasItsZoneMarkerAndButton) {
    auto* chooser = DestinationSave::Instance.get();
    ASSERT_NE(chooser, nullptr);
    ASSERT_EQ(chooser->destinations.size(), 3u);
    for (int number = 1; number <= 3; ++number) {
        SCOPED_TRACE(number);
        GameObject* destination = chooser->destinations[number - 1].get();
        ASSERT_NE(destination, nullptr);
        EXPECT_EQ(destination->tag(), "EndMove");  // hidden again by a cancel
        EXPECT_FALSE(destination->activeSelf());   // nothing chosen yet
        auto* zone = destination->GetComponentInChildren<CargoDestination>(true);
        ASSERT_NE(zone, nullptr);
        ASSERT_TRUE(zone->destinationTrigger);
        EXPECT_TRUE(zone->destinationTrigger->isTrigger());
        ASSERT_TRUE(zone->destinationVisual);
        EXPECT_NE(zone->destinationVisual.get(), zone->gameObject());
        EXPECT_TRUE(zone->requireTrailerAttached);
        EXPECT_NE(Object("DestinationButton" + std::to_string(number)), nullptr);
    }

    ASSERT_TRUE(Click("DestinationButton2"));
    EXPECT_TRUE(chooser->destinations[1]->activeSelf());
    EXPECT_FALSE(chooser->destinations[0]->activeSelf());
    EXPECT_EQ(std::get<int>(PlayerPrefs::LastSaved().at(DestinationSave::SaveKey)), 1);
    // The chosen destination's zone is shown, but stays off while no mission runs.
    auto* zone = chooser->destinations[1]->GetComponentInChildren<CargoDestination>();
    ASSERT_NE(zone, nullptr);
    Step();
    EXPECT_FALSE(zone->destinationTrigger->enabled());
    EXPECT_FALSE(zone->destinationVisual->activeSelf());
    ASSERT_TRUE(Click("ClearDestinationButton"));
    EXPECT_FALSE(PlayerPrefs::LastSaved().count(DestinationSave::SaveKey));
    EXPECT_TRUE(chooser->destinations[1]->activeSelf());  // the objects stay as they are
}

TEST_F(DeliveriesTest, TheTrailersCountAtTheGatesAndTheTruckDoesNot) {
    for (BAR* trailer : FindObjectsOfType<BAR>(true)) {
        SCOPED_TRACE(trailer->name());
        int gateColliders = 0;
        for (Collider* c : trailer->GetComponentsInChildren<Collider>(true))
            if (!c->isTrigger() && c->CompareTag("IaCar")) ++gateColliders;
        EXPECT_GT(gateColliders, 0);
    }
    for (Collider* c : Truck()->gameObject()->GetComponentsInChildren<Collider>(true)) EXPECT_FALSE(c->CompareTag("IaCar"));
}

TEST_F(DeliveriesTest, ADeliveryThroughTheZonePaysTheRewardOnce) {
    ASSERT_TRUE(Click("DestinationButton1"));
    BAR* trailer = Hitch(1);
    ASSERT_NE(trailer, nullptr);
    auto* zone = Object("DeliveryZone1")->GetComponent<CargoDestination>();
    EXPECT_TRUE(zone->destinationTrigger->enabled());
    EXPECT_TRUE(zone->destinationVisual->activeSelf());
    const int before = GarageManager::FakeGold();

    // The rig arrives in the zone: the truck and several trailer colliders enter together.
    const Vector3 by = ZoneCentre(1) - Truck()->position();
    Shift({Truck(), trailer->transform()}, {by.x, 0, by.z});
    Step(5);
    EXPECT_EQ(log().count(kDelivered), 1u);
    EXPECT_EQ(GarageManager::FakeGold(), before + 1000);
    EXPECT_FALSE(CargoManager::Instance->cargoActive);
    EXPECT_FALSE(trailer->gameObject()->activeSelf());
    EXPECT_FALSE(PlayerPrefs::LastSaved().count(DestinationSave::SaveKey));
    // The delivery and its reward are on disk together: a kill right after the
    // delivery can never start again with the trailer delivered and the coins unpaid.
    const PlayerPrefs::Snapshot saved = PlayerPrefs::LastSaved();
    ASSERT_TRUE(saved.count(prefkeys::kCurrency));
    EXPECT_EQ(std::get<int>(saved.at(prefkeys::kCurrency)), before + 1000);
    ASSERT_TRUE(saved.count(CargoManager::GetKey(1) + "Delivered"));
    EXPECT_EQ(std::get<int>(saved.at(CargoManager::GetKey(1) + "Delivered")), 1);
    EXPECT_FALSE(zone->destinationTrigger->enabled());
    Step(30);
    EXPECT_EQ(GarageManager::FakeGold(), before + 1000);
}

TEST_F(DeliveriesTest, AnotherTrailerInTheLiveZonePaysNothing) {
    ASSERT_TRUE(Click("DestinationButton1"));
    ASSERT_NE(Hitch(1), nullptr);
    const int before = GarageManager::FakeGold();
    // A parked trailer ends up in the zone while the mission trailer is still on its way.
    BAR* parked = TrailerNo(2);
    ASSERT_NE(parked, nullptr);
    const Vector3 by = ZoneCentre(1) - parked->transform()->position();
    Shift({parked->transform()}, {by.x, 0, by.z});
    Step(5);
    EXPECT_EQ(GarageManager::FakeGold(), before);
    EXPECT_FALSE(log().contains(kDelivered));
    EXPECT_TRUE(CargoManager::Instance->cargoActive);
    EXPECT_TRUE(Object("DeliveryZone1")->GetComponent<CargoDestination>()->destinationTrigger->enabled());
}

TEST_F(DeliveriesTest, TheCancelButtonOpensTheConfirmPanel) {
    GameObject* button = Object("CancelMissionButton");
    GameObject* panel = Object("CancelMissionPanel");
    ASSERT_NE(button, nullptr);
    ASSERT_NE(panel, nullptr);
    EXPECT_FALSE(button->activeSelf());
    EXPECT_FALSE(panel->activeSelf());

    ASSERT_TRUE(Click("DestinationButton1"));
    BAR* trailer = Hitch(1);
    ASSERT_NE(trailer, nullptr);
    Step();
    EXPECT_TRUE(button->activeSelf());
    ASSERT_TRUE(Click("CancelMissionButton"));
    EXPECT_TRUE(panel->activeSelf());
    ASSERT_TRUE(Click("CloseCancelPanelButton"));
    EXPECT_FALSE(panel->activeSelf());

    ASSERT_TRUE(Click("CancelMissionButton"));
    const int before = GarageManager::FakeGold();
    ASSERT_TRUE(Click("ConfirmCancelButton"));
    EXPECT_FALSE(panel->activeSelf());
    EXPECT_FALSE(CargoManager::Instance->cargoActive);
    EXPECT_EQ(GarageManager::FakeGold(), before - CargoManager::Instance->cancelCost);
    // The choice stays stored; the destinations are hidden until the next scene load shows it again.
    EXPECT_EQ(std::get<int>(PlayerPrefs::LastSaved().at(DestinationSave::SaveKey)), 0);
    Step();
    EXPECT_FALSE(button->activeSelf());
    SceneManager::LoadSceneNow(content::driving::kSceneName);
    Step();
    EXPECT_TRUE(DestinationSave::Instance->destinations[0]->activeSelf());
}

TEST_F(DeliveriesTest, CameraObjectsAndTheirButtons) {
    GameObject* main = Object("RovanCamera=0");
    GameObject* second = Object("RovanCamera=1");
    ASSERT_NE(main, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second->GetComponentInChildren<Rovan_Camera>(true), nullptr);
    EXPECT_FALSE(second->activeSelf());
    // The distance component sits with the main chase camera and drives it.
    auto* distance = main->GetComponentInChildren<TrailerTPSDistance>(true);
    ASSERT_NE(distance, nullptr);
    EXPECT_NE(distance->GetComponent<Rovan_Camera>(), nullptr);

    ASSERT_TRUE(Click("TrailerCameraButton"));  // nothing hitched: no change
    EXPECT_TRUE(main->activeSelf());
    EXPECT_FALSE(second->activeSelf());

    ASSERT_NE(Hitch(1), nullptr);
    EXPECT_TRUE(distance->trailerAttached);
    EXPECT_TRUE(main->activeSelf());
    ASSERT_TRUE(Click("TrailerCameraButton"));
    EXPECT_FALSE(main->activeSelf());
    EXPECT_TRUE(second->activeSelf());
    ASSERT_TRUE(Click("MainCameraButton"));
    EXPECT_TRUE(main->activeSelf());
    EXPECT_FALSE(second->activeSelf());
    EXPECT_EQ(TruckAttach::ins->attachedCargo.get(), TrailerNo(1));  // the trailer stays hitched
}

TEST_F(DeliveriesTest, PauseAndResumeButtons) {
    GameObject* panel = Object("DeliveryPausePanel");
    ASSERT_NE(panel, nullptr);
    ASSERT_TRUE(Click("PauseGameButton"));
    EXPECT_EQ(Time::timeScale, 0.0f);
    EXPECT_TRUE(panel->activeSelf());
    ASSERT_TRUE(Click("ResumeGameButton"));
    EXPECT_EQ(Time::timeScale, 1.0f);
    EXPECT_FALSE(panel->activeSelf());
}

}  // namespace

namespace {

using engine::GameObject;

bool Upright(const Transform* t) { return t->up().y > 0.95f; }

// The reset button with a trailer hitched brings the whole rig back to the
// start, still hitched and straight, beside the start when a parked trailer
// stands where the hitched one would go; nothing is thrown about.
TEST_F(DeliveriesTest, TheResetButtonBringsAHitchedRigBackTogetherWithoutLaunchingIt) {
    BAR* trailer = Hitch(2);
    ASSERT_NE(trailer, nullptr);
    auto* controller = Truck()->GetComponent<Rovan_CarControllerV3>();
    controller->StartEngine();
    controller->inputs.throttleInput = 1;
    controller->inputs.steerInput = 0.3f;
    Step(400);
    controller->inputs.throttleInput = 0;
    controller->inputs.steerInput = 0;
    ASSERT_GT(math::Distance(Truck()->position(), Vector3(0, 0, 0)), 10.0f);

    ASSERT_TRUE(Click("ResetButton"));
    EXPECT_EQ(TruckAttach::ins->attachedCargo.get(), trailer);
    // Trailer 1 is parked where a trailer straight behind the start would stand.
    EXPECT_FALSE(freeplace::Overlaps(trailer->gameObject(), {Truck()->gameObject()}));
    EXPECT_FALSE(freeplace::Overlaps(Truck()->gameObject(), {trailer->gameObject()}));
    const Vector3 resetAt = Truck()->position();
    EXPECT_LT(math::Distance(resetAt, Vector3(0, 0, 0)), 40.0f);
    float fastest = 0;
    for (int i = 0; i < 90; ++i) {
        Step();
        fastest = std::max(fastest, glm::length(Truck()->GetComponent<Rigidbody>()->velocity()) * 3.6f);
    }
    EXPECT_LT(fastest, 5.0f);
    EXPECT_LT(math::Distance(Truck()->position(), resetAt), 0.5f);
    EXPECT_TRUE(Upright(Truck()));
    EXPECT_TRUE(Upright(trailer->transform()));
    EXPECT_EQ(TruckAttach::ins->attachedCargo.get(), trailer);
    Transform* kingpin = trailer->transform()->FindDeep(TruckAttach::TrailerAttachPointName);
    EXPECT_LT(math::Distance(kingpin->position(), TruckAttach::ins->FindTruckAttachPoint()->position()), 0.3f);
}

// Hitch trailer 1 where it stands (the truck reversed onto it), cancel, quit
// and start again: the trailer comes back at its place, which the truck now
// covers, so it is put down beside it, standing free and ready to be hitched.
TEST_F(DeliveriesTest, ATrailerBackAtItsPlaceIsNeverPutInsideTheTruck) {
    BAR* trailer = TrailerNo(1);
    ASSERT_NE(trailer, nullptr);
    Transform* kingpin = trailer->transform()->FindDeep(TruckAttach::TrailerAttachPointName);
    const Vector3 by = kingpin->position() - TruckAttach::ins->FindTruckAttachPoint()->position();
    Shift({Truck()}, {by.x, 0, by.z});
    ASSERT_EQ(Hitch(1), trailer);
    ASSERT_TRUE(CargoManager::Instance->CancelCargo());
    FindObjectOfType<GameManager>()->OnApplicationQuit();

    SceneManager::LoadSceneNow(content::driving::kSceneName);
    Step(30);
    trailer = TrailerNo(1);
    ASSERT_NE(trailer, nullptr);
    EXPECT_TRUE(trailer->gameObject()->activeInHierarchy());
    EXPECT_LT(math::Distance(Truck()->position(), Vector3(by.x, 0.05f, by.z)), 1.0f);  // the truck is where it was saved
    EXPECT_FALSE(freeplace::Overlaps(trailer->gameObject()));
    EXPECT_TRUE(log().contains("RESTORE: Moved trailer off another body: "));
    EXPECT_TRUE(Upright(trailer->transform()));
    EXPECT_FALSE(CargoManager::Instance->cargoActive);
}

}  // namespace

namespace {

// Every trailer of the map stands free and at rest at its place, with its own
// id and its own loading point, so each one can be fetched and delivered.
TEST_F(DeliveriesTest, EveryTrailerOfTheYardsStandsFreeWithItsLoadingPoint) {
    std::set<int> ids;
    std::vector<BAR*> trailers = FindObjectsOfType<BAR>(true);
    ASSERT_FALSE(trailers.empty());
    for (BAR* b : trailers) {
        SCOPED_TRACE(b->name());
        EXPECT_TRUE(ids.insert(b->cargoID).second);
        EXPECT_FALSE(freeplace::Overlaps(b->gameObject()));
        EXPECT_NE(Object("LoadingPoint " + std::to_string(b->cargoID)), nullptr);
    }
    std::map<int, Vector3> before;
    for (BAR* b : trailers) before[b->cargoID] = b->transform()->position();
    Step(120);
    for (BAR* b : trailers) {
        SCOPED_TRACE(b->name());
        EXPECT_TRUE(b->transform()->up().y > 0.95f);
        EXPECT_LT(math::Distance(b->transform()->position(), before[b->cargoID]), 0.3f);
        EXPECT_FALSE(b->isAttached());
    }
}

}  // namespace
