/*
 * Drives the gate component by calling its trigger, button and coin methods directly, so no
 * physics step has to produce a contact. The tests set a gate's public switches, hand it a tagged
 * collider and then read back what changed: its panel, its event, the cargo manager, the log. Much
 * of the state is global (the time scale, the published truck, the cargo manager, the coin
 * balance), so the fixtures put it in a known state first. Delivery tests need a fixed order:
 * manager, truck and trailer, one frame, mission start, and then the entry into the gate.
 */
#include "game/cargo/ontrigger.h"

#include <gtest/gtest.h>

#include <limits>

#include "engine/physics/Collider.h"
#include "engine/vehicle/Rovan_Camera.h"
#include "game/garage/GarageManager.h"
#include "tests/game/cargo/TruckAttachRig.h"

namespace {

using namespace engine;
using namespace cargo_rig;

// Expected log text. The first says that CargoManager.Instance was not found and the cargo was not
// delivered; the second that automatic delivery was not done because the active mission or the
// current trailer is not valid.
constexpr const char* kNoManager = "CargoManager.Instance پیدا نشد؛ تحویل بار انجام نشد.";
constexpr const char* kRefused = "تحویل خودکار انجام نشد؛ مأموریت فعال یا تریلر جاری معتبر نیست.";

class OntriggerTest : public testing_support::WorldTest {
protected:
    void SetUp() override {
        WorldTest::SetUp();
        DefineTags();
        Tags::Define("IaCar");
        // The time scale is static and outlives a test, so it is set to 1 both here and in
        // TearDown(). Otherwise a test that pauses the game could leave time stopped for the next
        // one.
        Time::timeScale = 1;
    }
    void TearDown() override {
        Time::timeScale = 1;
        WorldTest::TearDown();
    }
    // A collider on its own object with `tag`.
    static Collider* Probe(const std::string& tag) {
        auto* go = GameObject::Create("Probe" + tag);
        go->SetTag(tag);
        auto* c = go->AddComponent<BoxCollider>();
        return c;
    }
};

// ---- the camera objects ----

class CameraSwitchTest : public OntriggerTest {
protected:
    // Builds the two ways a camera can belong to a named object: on the object itself (main) and
    // on a child of it (second). The second starts switched off. The stray camera has neither name
    // above it and serves as the control that must stay on.
    void SetUp() override {
        OntriggerTest::SetUp();
        main = GameObject::Create("RovanCamera=0");
        main->AddComponent<Rovan_Camera>();
        second = GameObject::Create("RovanCamera=1");
        GameObject::Create("Lens", second->transform())->AddComponent<Rovan_Camera>();  // owned by its named parent
        second->SetActive(false);
        stray = GameObject::Create("FreeCamera");
        stray->AddComponent<Rovan_Camera>();
        truck = MakeTruck();
        trailer = MakeTrailer();
        gate = GameObject::Create("Gate")->AddComponent<ontrigger>();
    }
    // Writes the hitch's field directly instead of coupling by physics; a non-null attachedCargo
    // is what the gate takes as a hitched trailer.
    void Hitch() { truck.hitch->attachedCargo = trailer.bar; }
    GameObject *main = nullptr, *second = nullptr, *stray = nullptr;
    Truck truck;
    Trailer trailer;
    ontrigger* gate = nullptr;
};

// Follows one permission through its life. setmodes(true) switches the main camera off and clears
// the hitch's flag, but leaves the second camera dark until the button asks for it.
// setmodes(false) reverses all of this and takes the permission back.
TEST_F(CameraSwitchTest, SetmodesAndTheSecondCameraButton) {
    Hitch();
    ontrigger::setmodes(true);
    EXPECT_FALSE(main->activeSelf());
    EXPECT_FALSE(second->activeSelf());
    EXPECT_FALSE(truck.hitch->at);

    gate->EnableCamera1Button();
    EXPECT_FALSE(main->activeSelf());
    EXPECT_TRUE(second->activeSelf());

    ontrigger::setmodes(false);  // withdraws the permission
    EXPECT_TRUE(main->activeSelf());
    EXPECT_FALSE(second->activeSelf());
    EXPECT_TRUE(truck.hitch->at);
    // The trailer is still hitched here, so the withdrawn permission is the one reason why this
    // request leaves the second camera off.
    ontrigger::UpdateTrailerCameras(true);
    EXPECT_FALSE(second->activeSelf());

    gate->setmode(true);  // the scene control runs the same rule
    EXPECT_FALSE(main->activeSelf());
    EXPECT_FALSE(truck.hitch->at);
    EXPECT_TRUE(stray->activeSelf());  // cameras outside the named objects are left alone
}

// The button needs both the permission and a hitched trailer. When it is refused it also leaves
// the main camera as setmodes(true) left it, which is off.
TEST_F(CameraSwitchTest, SecondCameraButtonNeedsAHitchedTrailer) {
    ontrigger::setmodes(true);  // disarmed, but nothing hitched
    gate->EnableCamera1Button();
    EXPECT_FALSE(second->activeSelf());
    EXPECT_FALSE(main->activeSelf());
}

// With the truck gone, setmodes(false) must change nothing. The cameras are first put in the
// opposite state to what it would set (main off, second on), so that any change would show.
TEST_F(CameraSwitchTest, SetmodesWithoutAPublishedTruckDoesNothing) {
    Hitch();
    ontrigger::setmodes(true);
    gate->EnableCamera1Button();
    DestroyImmediate(truck.root);
    // Fatal on purpose: if the destroyed truck were still published, the checks below would test
    // the ordinary path.
    ASSERT_FALSE(TruckAttach::ins);
    ontrigger::setmodes(false);
    EXPECT_FALSE(main->activeSelf());
    EXPECT_TRUE(second->activeSelf());
}

// ---- the gate ----

TEST_F(OntriggerTest, EntryAndExitFilters) {
    // One row of the filter table; `counts` says whether the entry and the exit should have an
    // effect.
    struct Case {
        const char* what;
        bool onlyIaCar, requireTrailer;
        const char* tag;
        bool hitched;
        bool counts;
    };
    // A filter that is off is not consulted, and filters that are on must both hold. Row three
    // passes on the tag alone with nothing hitched; row five passes on the trailer alone with an
    // untagged collider.
    const Case cases[] = {
        {"no filters", false, false, "Untagged", false, true},
        {"IaCar only, other tag", true, false, "Untagged", false, false},
        {"IaCar only, IaCar tag", true, false, "IaCar", false, true},
        {"trailer required, none hitched", false, true, "IaCar", false, false},
        {"trailer required, hitched", false, true, "Untagged", true, true},
        {"both, both hold", true, true, "IaCar", true, true},
    };
    Truck truck = MakeTruck();
    Trailer trailer = MakeTrailer();
    for (const Case& c : cases) {
        truck.hitch->attachedCargo = c.hitched ? trailer.bar : nullptr;
        auto* panel = GameObject::Create("Panel");
        panel->SetActive(false);
        auto* withPanel = GameObject::Create("PanelGate")->AddComponent<ontrigger>();
        withPanel->panle = panel;
        auto* withEvent = GameObject::Create("EventGate")->AddComponent<ontrigger>();
        std::vector<bool> raised, raisedWithPanel;
        withEvent->onTriggerEnter.AddListener([&](bool v) { raised.push_back(v); });
        // A gate with a panel shows and hides it instead of raising its event.
        withPanel->onTriggerEnter.AddListener([&](bool v) { raisedWithPanel.push_back(v); });
        // Both gates get the same filters, so a row tests the decision once for the panel and once
        // for the event.
        for (ontrigger* g : {withPanel, withEvent}) {
            g->onlyIaCarCanTrigger = c.onlyIaCar;
            g->requireTrailerAttached = c.requireTrailer;
        }
        Collider* other = Probe(c.tag);
        withPanel->OnTriggerEnter(*other);
        withEvent->OnTriggerEnter(*other);
        EXPECT_EQ(panel->activeSelf(), c.counts) << c.what;
        EXPECT_EQ(raised, c.counts ? std::vector<bool>{true} : std::vector<bool>{}) << c.what;
        withPanel->OnTriggerExit(*other);
        withEvent->OnTriggerExit(*other);
        EXPECT_FALSE(panel->activeSelf()) << c.what;
        // A counted visit gives the event true on entry and then false on exit; a filtered one
        // leaves the list empty at both ends.
        EXPECT_EQ(raised, c.counts ? (std::vector<bool>{true, false}) : std::vector<bool>{}) << c.what;
        EXPECT_TRUE(raisedWithPanel.empty()) << c.what;
    }
}

TEST_F(OntriggerTest, DeliveryGateCompletesTheHitchedMissionTrailerAndKeepsItsPanel) {
    MakeManager();
    Truck truck = MakeTruck();
    Trailer trailer = MakeTrailer();
    Step();
    // Starts the mission for this trailer. Without it the manager refuses the delivery, as the
    // next test shows.
    CargoManager::Instance->CargoAttached(trailer.bar);
    truck.hitch->attachedCargo = trailer.bar;
    truck.hitch->at = false;

    auto* panel = GameObject::Create("DeliveredPanel");
    panel->SetActive(false);
    auto* gate = GameObject::Create("Gate")->AddComponent<ontrigger>();
    gate->panle = panel;
    gate->onlyIaCarCanTrigger = true;
    // This filter also decides the exit at the end: the delivery clears attachedCargo, so the exit
    // is filtered out and the panel stays up for the player.
    gate->requireTrailerAttached = true;
    gate->completeDeliveryOnEnter = true;
    // The collider that enters sits on a child of the trailer, so the delivery has to find its
    // trailer through the hitch or the hierarchy, not on the collider's own object.
    Collider* trailerGate = GameObject::Create("TrailerGate", trailer.root->transform())->AddComponent<BoxCollider>();
    trailerGate->gameObject()->SetTag("IaCar");

    gate->OnTriggerEnter(*trailerGate);
    EXPECT_FALSE(CargoManager::Instance->cargoActive);
    EXPECT_FALSE(trailer.root->activeSelf());
    EXPECT_FALSE(truck.hitch->attachedCargo);
    EXPECT_TRUE(panel->activeSelf());
    EXPECT_FALSE(log().contains(kRefused));

    gate->OnTriggerExit(*trailerGate);  // nothing is hitched any more: the exit does not count
    EXPECT_TRUE(panel->activeSelf());
}

// Two reasons for a delivery to fail, each with its own warning. The trailer is hitched and the
// tag matches in both, so the missing manager and then the missing mission are what stop it. The
// trailer must stay in the scene.
TEST_F(OntriggerTest, DeliveryGateWarnsWithoutManagerOrMission) {
    Truck truck = MakeTruck();
    Trailer trailer = MakeTrailer();
    truck.hitch->attachedCargo = trailer.bar;
    auto* gate = GameObject::Create("Gate")->AddComponent<ontrigger>();
    gate->onlyIaCarCanTrigger = true;
    gate->completeDeliveryOnEnter = true;
    int raised = 0;
    gate->onTriggerEnter.AddListener([&](bool) { ++raised; });
    Collider* iaCar = Probe("IaCar");

    gate->OnTriggerEnter(*iaCar);
    EXPECT_EQ(log().count(kNoManager), 1u);
    EXPECT_EQ(raised, 1);  // the event was raised before the delivery was tried

    MakeManager();
    Step();
    gate->OnTriggerEnter(*iaCar);  // a manager, but no mission
    EXPECT_EQ(log().count(kRefused), 1u);
    EXPECT_TRUE(trailer.root->activeSelf());
}

// Mission, hitched trailer and an IaCar collider are all present, so the switched-off filter alone
// holds the delivery back. The entry itself still passes, since a gate without filters accepts any
// tag.
TEST_F(OntriggerTest, DeliveryNeedsTheIaCarFilter) {
    MakeManager();
    Truck truck = MakeTruck();
    Trailer trailer = MakeTrailer();
    Step();
    CargoManager::Instance->CargoAttached(trailer.bar);
    truck.hitch->attachedCargo = trailer.bar;
    auto* gate = GameObject::Create("Gate")->AddComponent<ontrigger>();
    gate->completeDeliveryOnEnter = true;  // but onlyIaCarCanTrigger stays off
    gate->OnTriggerEnter(*Probe("IaCar"));
    EXPECT_TRUE(CargoManager::Instance->cargoActive);
    EXPECT_TRUE(trailer.root->activeSelf());
}

TEST_F(OntriggerTest, PauseAndResume) {
    auto* gate = GameObject::Create("Buttons")->AddComponent<ontrigger>();
    std::vector<std::string> seen;
    // The listeners record the time scale they see, which proves that it is changed before the
    // event is raised: 0 for the pause and 1 for the resume.
    gate->onPause.AddListener([&] { seen.push_back("pause@" + std::to_string(Time::timeScale)); });
    gate->onResume.AddListener([&] { seen.push_back("resume@" + std::to_string(Time::timeScale)); });
    gate->pausegame();
    EXPECT_EQ(Time::timeScale, 0.0f);
    Time::timeScale = 0.25f;
    gate->resumegame();  // 1, whatever it was before
    EXPECT_EQ(Time::timeScale, 1.0f);
    EXPECT_EQ(seen, (std::vector<std::string>{"pause@" + std::to_string(0.0f), "resume@" + std::to_string(1.0f)}));
}

// The value is passed through unchanged. The first call, made with no listener, is not kept for
// later: the list ends with two values, not three.
TEST_F(OntriggerTest, InvokeRaisesTheEventWithItsValue) {
    auto* gate = GameObject::Create("Gate")->AddComponent<ontrigger>();
    std::vector<bool> raised;
    gate->invoke(false);  // no listener: nothing happens
    gate->onTriggerEnter.AddListener([&](bool v) { raised.push_back(v); });
    gate->invoke(true);
    gate->invoke(false);
    EXPECT_EQ(raised, (std::vector<bool>{true, false}));
}

// 100 + 250 gives 350, and 350 - 400 gives -50. At the ends of int the sum stops at the limit: max
// - 5 plus 100 would pass it by 95 and stays at max, and the lower end mirrors this.
TEST_F(OntriggerTest, AddcoinRaisesAndLowersTheBalance) {
    auto* gate = GameObject::Create("Reward")->AddComponent<ontrigger>();
    GarageManager::SetFakeGold(100);
    gate->addcoin(250);
    EXPECT_EQ(GarageManager::FakeGold(), 350);
    gate->addcoin(-400);  // no floor at zero
    EXPECT_EQ(GarageManager::FakeGold(), -50);

    // The sum never wraps round to the other sign.
    GarageManager::SetFakeGold(std::numeric_limits<int>::max() - 5);
    gate->addcoin(100);
    EXPECT_EQ(GarageManager::FakeGold(), std::numeric_limits<int>::max());
    GarageManager::SetFakeGold(std::numeric_limits<int>::min() + 5);
    gate->addcoin(-100);
    EXPECT_EQ(GarageManager::FakeGold(), std::numeric_limits<int>::min());
}

}  // namespace
