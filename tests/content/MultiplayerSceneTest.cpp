// The multiplayer scene: the session controller with its menu and template
// list, the player's replicated truck, and a peer's truck mirrored in it.

#include <algorithm>
#include <string>

#include "content/Game.h"
#include "content/multiplayer/Multiplayer.h"
#include "content/start/Start.h"
#include "content/trucks/Catalogue.h"
#include "content/trucks/Parts.h"
#include "engine/Engine.h"
#include "engine/prefs/PlayerPrefs.h"
#include "engine/physics/Rigidbody.h"
#include "engine/render/Light.h"
#include "engine/ui/Button.h"
#include "engine/ui/GUI.h"
#include "engine/ui/Text.h"
#include "engine/vehicle/Rovan_CarControllerV3.h"
#include "engine/vehicle/Rovan_Light.h"
#include "engine/vehicle/Rovan_SceneManager.h"
#include "game/app/FPSDisplay.h"
#include "game/app/NewBehaviourScript.h"
#include "game/cargo/FreePlace.h"
#include "game/cargo/TruckAttach.h"
#include "game/garage/CarCode.h"
#include "game/garage/GameManager.h"
#include "game/garage/PrefKeys.h"
#include "game/net/LocalOBJ.h"
#include "game/net/localhost.h"
#include "tests/support/WorldTest.h"

using engine::GameObject;

namespace {

// Runs the multiplayer scene in the test's own process and checks the objects it builds. Each test
// loads the scene, lets frames run with Step, then reaches the session controller and the player's
// truck through lookups, which find nothing useful before Load. Traffic from other devices is made
// by hand: a record from LocalOBJ::BuildRecord goes into a Brennix table, its bytes are laid into
// a block of twenty slots, and the session's Invoke takes that block. Preferences that choose the
// truck or its accessories are written before Load.
class MultiplayerSceneTest : public testing_support::WorldTest {
protected:
    void SetUp() override {
        WorldTest::SetUp();
        content::RegisterGame();
    }
    static void Load() { engine::SceneManager::LoadSceneNow(content::multiplayer::kSceneName); }
    static varnel::localhost* Session() { return engine::FindObjectOfType<varnel::localhost>(); }
    // Goes through the GameManager, since the truck in play is the instance it holds; null when
    // there is no manager or it has no instance yet.
    static GameObject* Truck() {
        auto* gm = engine::FindObjectOfType<GameManager>();
        return gm && gm->instancet ? gm->instancet->gameObject() : nullptr;
    }
    // An absent button gives an empty string, so a comparison with the expected caption fails
    // instead of crashing. A button that is found must have a child named "Text" carrying a Text
    // component.
    static std::string Label(const std::string& button) {
        GameObject* b = GameObject::Find(button);
        return b ? b->transform()->Find("Text")->gameObject()->GetComponent<engine::Text>()->text : "";
    }
};

TEST_F(MultiplayerSceneTest, TheMenuShowsHostAndJoinWithTheAddressAndPortFields) {
    Load();
    Step();
    varnel::localhost* s = Session();
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(Label("HostButton"), "میزبانی");
    EXPECT_EQ(Label("JoinButton"), "پیوستن");
    EXPECT_EQ(GameObject::Find("DisconnectButton"), nullptr) << "hidden while neither hosting nor in a room";
    EXPECT_NE(GameObject::Find("NetMenu"), nullptr);
    // The fields are those of the last GUI pass, in drawing order: index 0 is the address, index 1
    // the port. The Step above is what makes a pass available.
    const auto& fields = engine::GUIInput::LastPass().fields;
    ASSERT_EQ(fields.size(), 2u);
    EXPECT_EQ(fields[0].text, varnel::localhost::computername);
    EXPECT_EQ(fields[1].text, std::to_string(s->port));

    // The port field: what is not a number becomes 0 and shows as 0.
    std::string err;
    ASSERT_TRUE(engine::GUIInput::Type(1, "12ab", err)) << err;
    Step();
    EXPECT_EQ(s->port, 0);
    // A second frame, so that the text read next comes from a pass that began with the port
    // already at 0.
    Step();
    EXPECT_EQ(engine::GUIInput::LastPass().fields[1].text, "0");
    // Spaces around a number are accepted, unlike the letters in "12ab": " 40123 " gives 40123.
    ASSERT_TRUE(engine::GUIInput::Type(1, " 40123 ", err)) << err;
    Step();
    EXPECT_EQ(s->port, 40123);
}

// Entered from the first scene, the room is left as the road is: through the
// pause panel's way back; settings, the overlay and the screenshot key are there too.
TEST_F(MultiplayerSceneTest, APlayerLeavesThroughThePausePanelAndHasTheRoadsControls) {
    Load();
    Step();
    EXPECT_NE(engine::FindObjectOfType<FPSDisplay>(), nullptr);
    EXPECT_NE(engine::FindObjectOfType<NewBehaviourScript>(), nullptr);
    ASSERT_TRUE(GameObject::Find("SettingsButton")->GetComponent<engine::Button>()->Click());
    EXPECT_NE(GameObject::Find("SettingsPanel"), nullptr);
    ASSERT_TRUE(GameObject::Find("CloseSettingsButton")->GetComponent<engine::Button>()->Click());
    ASSERT_TRUE(GameObject::Find("PauseButton")->GetComponent<engine::Button>()->Click());
    EXPECT_EQ(engine::Time::timeScale, 0.0f);
    GameObject* back = GameObject::Find("MenuButton");
    ASSERT_NE(back, nullptr) << "the pause panel's way back";
    ASSERT_TRUE(back->GetComponent<engine::Button>()->Click());
    // The way back takes a number of frames to reach the first scene. The bound of 300 turns a
    // scene change that never comes into a failed check rather than an endless loop.
    for (int i = 0; i < 300 && engine::SceneManager::GetActiveScene().name() != content::start::kSceneName; ++i)
        Step();
    EXPECT_EQ(engine::SceneManager::GetActiveScene().name(), content::start::kSceneName);
    // The time scale is global and outlives the scene, so leaving while paused must put it back to
    // 1, or the next scene would start frozen.
    EXPECT_EQ(engine::Time::timeScale, 1.0f);
}

TEST_F(MultiplayerSceneTest, ThePlayersTruckAndTheConesAreReplicatedFromTheSharedTemplateList) {
    engine::PlayerPrefs::SetInt(prefkeys::kCarID, 1);
    // The truck must count as bought as well as selected. The key is built from the design's own
    // logo name, so it follows the catalogue.
    engine::PlayerPrefs::SetInt(prefkeys::CarBought(prefkeys::SuffixOf(content::trucks::Designs()[1].nameLogo)), 1);
    Load();
    Step();
    varnel::localhost* s = Session();
    const auto templates = content::multiplayer::CopyTemplates();
    ASSERT_EQ(s->basesGs.size(), content::trucks::Designs().size() + 1);
    // Compares pointers: the session must hold the very templates of the shared list, in the same
    // order, because records name a template by its index.
    for (std::size_t i = 0; i < templates.size(); ++i) EXPECT_EQ(s->basesGs[i].get(), templates[i]);

    GameObject* truck = Truck();
    ASSERT_NE(truck, nullptr);
    auto* rec = truck->GetComponent<varnel::LocalOBJ>();
    ASSERT_NE(rec, nullptr);
    EXPECT_EQ(rec->basegobj, 1) << "the truck's catalogue id names its copy's template";
    EXPECT_EQ(s->basesGs[1]->name(), truck->GetComponent<CarManager1>()->NameLogo);
    EXPECT_TRUE(rec->sendpos && rec->sendrot && rec->sendrigidbody && rec->isthatcar);
    std::size_t cones = 0;
    for (const auto& [k, v] : s->MainManger.GetEnumerator()) {
        const auto& record = std::get<varnel::Brennix::Block>(v);
        // The first four bytes of a record are the template index, lowest byte first: 1, 0, 0, 0
        // reads as 1, and 0, 1, 0, 0 as 256.
        const std::int32_t t = record[0] | record[1] << 8 | record[2] << 16 | record[3] << 24;
        if (t == content::multiplayer::ConeTemplateIndex()) ++cones;
    }
    EXPECT_EQ(cones, 3u);

    // A copy runs none of a truck's own behaviour: it is gone before it could wake.
    std::vector<engine::Ref<GameObject>> copies;
    for (GameObject* t : templates) copies.emplace_back(engine::Instantiate(t));
    // Checked before any frame runs: a copy whose TruckAttach had woken inside Instantiate could
    // already have taken the static instance from the player's truck.
    EXPECT_EQ(TruckAttach::ins.get(), truck->GetComponent<TruckAttach>());
    Step();
    for (auto& copy : copies) {
        SCOPED_TRACE(copy->name());
        EXPECT_EQ(copy->GetComponentInChildren<Rovan_CarControllerV3>(true), nullptr);
        EXPECT_EQ(copy->GetComponentInChildren<TruckAttach>(true), nullptr);
        EXPECT_EQ(copy->GetComponentInChildren<varnel::LocalOBJ>(true), nullptr);
        EXPECT_EQ(copy->GetComponentInChildren<Rovan_Light>(true), nullptr);
    }
}

TEST_F(MultiplayerSceneTest, APeersTruckIsMirroredWithItsLooksAndLightsAndTakesNothingFromThePlayer) {
    // The player has fitted a few accessories on the starter truck.
    auto* list = content::trucks::TruckTemplate(0)->GetComponent<CarManager1>();
    const std::string suffix = "[" + list->NameLogo + "]";
    // Variant 1 is the second entry of PartsOf for that kind, which is the part looked for on the
    // mounts further down.
    engine::PlayerPrefs::SetInt(prefkeys::SelectedCar(AccessoryKind::Wheel, suffix), 1);
    engine::PlayerPrefs::SetInt(prefkeys::SelectedCar(AccessoryKind::Barband, suffix), 1);
    Load();
    Step();
    GameObject* truck = Truck();
    ASSERT_NE(truck, nullptr);
    auto* rec = truck->GetComponent<varnel::LocalOBJ>();
    rec->transform()->SetPosition({30, 0.05f, 5});
    // The pose and the lamp are changed before BuildRecord, as the record captures them at that
    // moment. The odd intensity of 2.5 shows later that the copy gets a lamp's on or off state,
    // not its strength.
    rec->_lensFlare[0]->intensity = 2.5f;

    // Another device whose truck is this one sends it in slot 3.
    varnel::Brennix peer;
    peer.addobj(std::int32_t{0}, rec->BuildRecord(), false);
    varnel::localhost* s = Session();
    std::vector<std::uint8_t> block;
    for (int slot = 0; slot < 20; ++slot) {
        // A block holds twenty tables back to back, their order giving the slot. Slots without a
        // peer are filled with 24 zero bytes, so the table for slot 3 starts at byte 72.
        const auto t = slot == 3 ? peer.bin() : std::vector<std::uint8_t>(24, 0);
        block.insert(block.end(), t.begin(), t.end());
    }
    // Invoke works at once: the copy exists and stands at the recorded pose before the next Step.
    // Its accessories are looked at after one.
    s->Invoke(block);
    ASSERT_EQ(s->OnlineObjs[3].size(), 1u);
    GameObject* copy = s->OnlineObjs[3].begin()->second.object.get();
    ASSERT_NE(copy, nullptr);
    EXPECT_NEAR(engine::math::Distance(copy->transform()->position(), {30, 0.05f, 5}), 0, 1e-4f);
    Step();
    auto* mine = truck->GetComponent<CarCode>();
    auto* theirs = copy->GetComponent<CarCode>();
    for (AccessoryKind k : {AccessoryKind::Wheel, AccessoryKind::Barband}) {
        const auto& row = CarCode::Row(k);
        // A row describes its mount through pointers to members, either an array of mounts or a
        // single one. For an array, the first mount stands for the rest.
        engine::Transform* m1 = row.isArray() ? (mine->_position.*row.mounts)[0].get() : (mine->_position.*row.mount).get();
        engine::Transform* m2 =
            row.isArray() ? (theirs->_position.*row.mounts)[0].get() : (theirs->_position.*row.mount).get();
        EXPECT_EQ(m1->GetChild(0)->gameObject()->name(), content::trucks::PartsOf(k)[1].key + "(Clone)")
            << "fitted as saved: " << KeyName(k);
        EXPECT_EQ(m2->GetChild(0)->gameObject()->name(), m1->GetChild(0)->gameObject()->name()) << KeyName(k);
    }
    // Lamp 0 was sent at 2.5 and shows as 1; lamp 1 was left unlit and shows as 0.
    EXPECT_EQ(theirs->_lensFlare[0]->intensity, 1.0f);
    EXPECT_EQ(theirs->_lensFlare[1]->intensity, 0.0f);
    Step(5);
    EXPECT_EQ(theirs->_lensFlare[0]->intensity, 1.0f) << "nothing on the copy switches its lights back";
    // The player keeps the hitch, the vehicle package's player and the only outgoing truck record.
    EXPECT_EQ(TruckAttach::ins.get(), truck->GetComponent<TruckAttach>());
    EXPECT_EQ(Rovan_SceneManager::Instance()->activePlayerVehicle.get(), truck->GetComponent<Rovan_CarControllerV3>());
    std::size_t trucks = 0;
    // Byte 4 comes right after the template index, and its bit 0x20 marks a truck's record here.
    // The cones are in the same table, so counting all records would not do.
    for (const auto& [k, v] : s->MainManger.GetEnumerator()) trucks += std::get<varnel::Brennix::Block>(v)[4] & 0x20 ? 1 : 0;
    EXPECT_EQ(trucks, 1u);
}

// Another device's truck, recorded where this device's truck stands (both spawned
// on one spawn point), follows its records: this truck is nudged aside and
// nothing is thrown, lifted or pressed into the ground.
TEST_F(MultiplayerSceneTest, APeersTruckPutWhereThePlayersTruckStandsNudgesItAsideAndThrowsNothing) {
    Load();
    // Two seconds' worth of frames at 60 per second would be 120; whatever the rate, the truck
    // settles on its wheels first, so that the drop at spawning is not measured as a throw.
    Step(120);
    GameObject* truck = Truck();
    ASSERT_NE(truck, nullptr);
    const engine::Vector3 start = truck->transform()->position();
    auto* body = truck->GetComponent<engine::Rigidbody>();
    const auto peer = truck->GetComponent<varnel::LocalOBJ>()->BuildRecord();  // this truck's pose and looks
    varnel::localhost* s = Session();
    float fastest = 0, highest = start.y, lowest = start.y;
    for (int frame = 0; frame < 600; ++frame) {
        // The same record is sent before each Step and never rebuilt, so the copy stays at the
        // original pose while the player's truck moves away from it.
        varnel::Brennix table;
        table.addobj(std::int32_t{0}, peer, false);
        std::vector<std::uint8_t> block;
        for (int slot = 0; slot < 20; ++slot) {
            const auto t = slot == 1 ? table.bin() : std::vector<std::uint8_t>(24, 0);
            block.insert(block.end(), t.begin(), t.end());
        }
        s->Invoke(block);
        Step();
        // Metres per second times 3.6 gives km/h, so the limit of 3 below is about 0.83 m/s. The
        // extremes are kept over all 600 frames, because a short jolt would no longer show in the
        // final pose.
        fastest = std::max(fastest, glm::length(body->velocity()) * 3.6f);
        highest = std::max(highest, truck->transform()->position().y);
        lowest = std::min(lowest, truck->transform()->position().y);
    }
    EXPECT_LT(fastest, 3.0f) << "km/h";
    EXPECT_LT(highest - start.y, 0.2f);
    EXPECT_GT(lowest - start.y, -0.2f);
    EXPECT_GT(engine::math::Distance(truck->transform()->position(), start), 1.0f) << "nudged aside";
    EXPECT_FALSE(freeplace::Overlaps(truck)) << "and apart from the copy";
}

}  // namespace
