// The truck catalogue's templates and the driving scene: its objects, the
// spawned player truck, and a drive that survives quitting and starting again.

#include <filesystem>
#include <set>
#include <string>
#include <unistd.h>

#include "content/Game.h"
#include "content/driving/Driving.h"
#include "content/trucks/Catalogue.h"
#include "engine/Engine.h"
#include "engine/physics/Rigidbody.h"
#include "engine/physics/WheelCollider.h"
#include "engine/prefs/PlayerPrefs.h"
#include "engine/render/Camera.h"
#include "engine/render/Light.h"
#include "engine/ui/Button.h"
#include "engine/ui/Text.h"
#include "engine/vehicle/Rovan_Camera.h"
#include "engine/vehicle/Rovan_CarControllerV3.h"
#include "engine/vehicle/Rovan_SceneManager.h"
#include "game/cargo/BAR.h"
#include "game/cargo/CargoManager.h"
#include "game/garage/CarCode.h"
#include "game/garage/CarManager1.h"
#include "game/garage/GameManager.h"
#include "game/garage/GarageManager.h"
#include "game/garage/PrefKeys.h"
#include "game/garage/vehicleList.h"
#include "game/net/LocalOBJ.h"
#include "tests/support/WorldTest.h"

using engine::GameObject;
using engine::PlayerPrefs;
using engine::Vector3;

namespace {

// The tests load the scene themselves, so they can fill the store before the scene reads it. The
// helpers find the manager, and through it the spawned truck, in whatever world is current. After
// a World::Reset and a new Load, fetch these pointers again instead of reusing old ones.
class DrivingSceneTest : public testing_support::WorldTest {
protected:
    void SetUp() override {
        WorldTest::SetUp();
        // Registration has to come before the first Load or TruckTemplate call. The tests below
        // that reset the world load the scene again on the strength of this one call.
        content::RegisterGame();
    }
    static void Load() { engine::SceneManager::LoadSceneNow(content::driving::kSceneName); }
    static GameManager* Manager() { return engine::FindObjectOfType<GameManager>(); }
    static GameObject* Truck() {
        GameManager* gm = Manager();
        // Gives null both when the scene has no manager and when the manager has spawned no truck,
        // so a test asserts on the result before relying on it.
        return gm && gm->instancet ? gm->instancet->gameObject() : nullptr;
    }
    // Names of the models on every mount of a kind, in mount order.
    static std::vector<std::string> Fitted(GameObject* truck, AccessoryKind kind) {
        auto* code = truck->GetComponent<CarCode>();
        // The row holds pointers to members: it says which field of _position carries the mounts
        // of this kind. Array kinds have a list of mounts, the others a single one, and both are
        // gathered into one list so that the loop below treats them alike.
        const auto& row = CarCode::Row(kind);
        std::vector<engine::Transform*> mounts;
        if (row.isArray())
            for (auto& m : code->_position.*row.mounts) mounts.push_back(m.get());
        else
            mounts.push_back((code->_position.*row.mount).get());
        std::vector<std::string> out;
        for (auto* m : mounts)
            for (auto* c : m->children())
                if (!c->gameObject()->markedForDestroy()) out.push_back(c->gameObject()->name());
        return out;
    }
};

TEST_F(DrivingSceneTest, EveryCatalogueTruckIsACompleteTemplate) {
    const auto& designs = content::trucks::Designs();
    ASSERT_GE(designs.size(), 3u);
    std::set<std::string> keyNames;
    for (int id = 0; id < static_cast<int>(designs.size()); ++id) {
        GameObject* t = content::trucks::TruckTemplate(id);
        ASSERT_NE(t, nullptr);
        SCOPED_TRACE(t->name());
        EXPECT_TRUE(t->isTemplate());
        auto* info = t->GetComponent<CarManager1>();
        ASSERT_NE(info, nullptr);
        EXPECT_FALSE(info->Name.empty());
        // The insert reports false for a name already in the set. NameLogo supplies the suffix of
        // the truck's preference keys, so two trucks with the same one would share their purchases
        // and fitted parts.
        EXPECT_TRUE(keyNames.insert(info->NameLogo).second) << "two trucks share the key name " << info->NameLogo;
        auto* code = t->GetComponent<CarCode>();
        ASSERT_NE(code, nullptr);
        EXPECT_NE(t->GetComponent<varnel::LocalOBJ>(), nullptr);
        ASSERT_TRUE(code->BodyMat && code->GlassMat);
        EXPECT_FALSE(code->bodymat.empty());
        EXPECT_FALSE(code->glassmat.empty());
        // This compares material identity, not colour. The renderers must share the one BodyMat
        // object, because the garage paints the truck by writing a colour to that material alone.
        for (auto& r : code->bodymat) EXPECT_EQ(r->sharedMaterial(), code->BodyMat);
        for (auto& r : code->glassmat) EXPECT_EQ(r->sharedMaterial(), code->GlassMat);
        EXPECT_GE(t->GetComponentsInChildren<engine::Light>(true).size(), 2u);
        EXPECT_FALSE(code->Bar.empty());
        for (AccessoryKind k : kAllAccessoryKinds) {
            SCOPED_TRACE(std::string(KeyName(k)));
            const auto& row = CarCode::Row(k);
            const auto& models = code->_model.*row.models;
            const auto& prices = code->_price.*row.prices;
            ASSERT_GE(models.size(), 2u);
            // Models and prices are parallel lists, so prices[v] belongs to models[v]. A length
            // mismatch stops the test here, before the prices are indexed.
            ASSERT_EQ(prices.size(), models.size());
            // Variant 0 is the free one and is what a truck wears when no choice is stored. The
            // later variants must have a price above zero, or a preview of them would count as
            // free.
            EXPECT_EQ(prices[0], 0);
            for (std::size_t v = 1; v < prices.size(); ++v) EXPECT_GT(prices[v], 0);
            for (auto& m : models) EXPECT_TRUE(m && m->isTemplate());
            EXPECT_TRUE(code->*row.camera);
            EXPECT_FALSE((code->*row.camera)->activeSelf());
            if (row.isArray()) {
                ASSERT_FALSE((code->_position.*row.mounts).empty());
                if (k == AccessoryKind::Wheel) {
                    EXPECT_EQ((code->_position.*row.mounts).size(), 4u);
                }
                // One child per mount means the template already wears exactly one model of the
                // kind, before any stored choice is applied.
                for (auto& m : code->_position.*row.mounts) EXPECT_EQ(m->childCount(), 1);
            } else {
                ASSERT_TRUE(code->_position.*row.mount);
                EXPECT_EQ((code->_position.*row.mount)->childCount(), 1);
            }
        }
        EXPECT_TRUE(code->BodyCamera);
        // The chassis.
        EXPECT_NE(t->GetComponent<engine::Rigidbody>(), nullptr);
        EXPECT_EQ(t->GetComponentsInChildren<engine::WheelCollider>(true).size(), 4u);
        EXPECT_NE(t->GetComponent<Rovan_CarControllerV3>(), nullptr);
        EXPECT_NE(t->transform()->FindDeep("AT"), nullptr);
        // Not the player's truck until it is spawned as such.
        EXPECT_EQ(t->tag(), "Untagged");
    }
    // The starter is free; the others cost coins, dearer along the list.
    EXPECT_EQ(designs[0].price, -1);
    // The loop starts at 2 because truck 0 carries -1, which is not a price to compare with. With
    // three trucks only one pair is checked: truck 2 against truck 1.
    for (std::size_t i = 2; i < designs.size(); ++i) EXPECT_GT(designs[i].price, designs[i - 1].price);
}

TEST_F(DrivingSceneTest, SceneSpawnsThePlayersTruckAtTheStartPose) {
    Load();
    for (const char* name : {"Ground", "StartPosition", "CoinText", "ResetButton", "GameManager", "RovanCamera=0"})
        EXPECT_NE(GameObject::Find(name), nullptr) << name;
    EXPECT_EQ(engine::SceneManager::GetActiveScene().name(), content::driving::kSceneName);
    GameManager* gm = Manager();
    ASSERT_NE(gm, nullptr);
    ASSERT_GE(gm->list->count(), 3);
    GameObject* truck = Truck();
    ASSERT_NE(truck, nullptr);
    // Templates are untagged, so finding the truck by this tag shows that the tag was given at the
    // spawn, and that the lookup yields the spawned truck itself.
    EXPECT_EQ(GameObject::FindWithTag("CarPlayer"), truck);
    auto* controller = truck->GetComponent<Rovan_CarControllerV3>();
    EXPECT_FALSE(controller->engineRunning);
    ASSERT_NE(Rovan_SceneManager::Instance(), nullptr);
    EXPECT_EQ(Rovan_SceneManager::Instance()->activePlayerVehicle.get(), controller);
    EXPECT_NE(GameObject::Find("RovanCamera=0")->GetComponent<Rovan_Camera>(), nullptr);
    // Measured before the first Step, so physics has not moved the truck yet and the tolerance can
    // be as tight as 0.01.
    EXPECT_LT(engine::math::Distance(truck->transform()->position(), GameObject::Find("StartPosition")->transform()->position()),
              0.01f);

    // The first run pays the starting coins; the label shows them.
    Step(2);
    EXPECT_EQ(GarageManager::FakeGold(), 5000);
    EXPECT_EQ(GameObject::Find("CoinText")->GetComponent<engine::Text>()->text, "5000");
    // Standing still on the ground, nothing stored yet.
    Step(120);
    // A limit instead of an exact zero, because a body resting on its wheels may still have a
    // little motion left.
    EXPECT_LT(controller->speed, 1.0f);
    EXPECT_FALSE(controller->engineRunning);
    EXPECT_FALSE(PlayerPrefs::HasKey("HasCarSave"));
}

TEST_F(DrivingSceneTest, ResetButtonPutsTheTruckBackAtTheStart) {
    Load();
    GameObject* truck = Truck();
    auto* controller = truck->GetComponent<Rovan_CarControllerV3>();
    controller->StartEngine();
    controller->inputs.throttleInput = 1;
    Step(180);
    // Only the throttle is released. No brake is applied and no step follows, so the truck is
    // still rolling when the button is clicked, which gives the velocity check at the end its
    // meaning.
    controller->inputs.throttleInput = 0;
    // Without real travel first, a reset that did nothing would pass the distance check below.
    ASSERT_GT(engine::math::Distance(truck->transform()->position(), Vector3(0, 0, 0)), 3.0f);
    ASSERT_TRUE(GameObject::Find("ResetButton")->GetComponent<engine::Button>()->Click());
    EXPECT_LT(engine::math::Distance(truck->transform()->position(), GameObject::Find("StartPosition")->transform()->position()),
              0.01f);
    EXPECT_FALSE(controller->engineRunning);
    // The comparison is exact: the reset has to clear the velocity outright, not let it fade over
    // later steps.
    EXPECT_EQ(truck->GetComponent<engine::Rigidbody>()->velocity(), Vector3(0, 0, 0));
}

// A damaged or hand-edited store never launches a body: poses off the scene's
// ground are not used, the truck's nor a parked trailer's.
TEST_F(DrivingSceneTest, StoredPosesOffTheGroundLeaveTheTruckAndTrailerAtTheirStart) {
    // A lambda, not a stored pointer, because the world is rebuilt for each case and the trailer
    // has to be found anew. It gives null if no trailer has id 3.
    auto trailer3 = [] {
        for (BAR* b : engine::FindObjectsOfType<BAR>(true))
            if (b->cargoID == 3) return b;
        return static_cast<BAR*>(nullptr);
    };
    // Where the scene puts trailer 3 and the truck when nothing is stored.
    Load();
    Step(3);
    ASSERT_NE(Manager()->Ground.get(), nullptr);
    EXPECT_EQ(Manager()->Ground->gameObject()->name(), "Ground");
    ASSERT_NE(trailer3(), nullptr);
    // Copied as a plain value while the first world exists, so it can be compared with the
    // trailers of the later worlds.
    const Vector3 trailerHome = trailer3()->transform()->position();
    const Vector3 start = GameObject::Find("StartPosition")->transform()->position();

    struct Case {
        const char* what;
        const char* axis;  // "X" or "Y"
        float value;
    };
    for (const Case& c : {Case{"far along x", "X", 1e30f}, Case{"fallen through the ground", "Y", -1e9f}}) {
        SCOPED_TRACE(c.what);
        engine::World::Reset();
        PlayerPrefs::UseMemoryOnly();
        log().clear();
        PlayerPrefs::SetInt(prefkeys::kHasCarSave, 1);
        // The three axes first get a usable value, then the line after the loop overwrites the one
        // under test. In the first case the stored car position ends as (1e30, 10, 10), so only x
        // can cause the refusal.
        for (const char* k : {prefkeys::kSavedCarPosX, prefkeys::kSavedCarPosY, prefkeys::kSavedCarPosZ})
            PlayerPrefs::SetFloat(k, 10);
        PlayerPrefs::SetFloat(std::string("SavedCarPos") + c.axis, c.value);
        const std::string k = CargoManager::GetKey(3);
        PlayerPrefs::SetInt(k + "Active", 1);
        // Active but not attached describes a parked trailer, so its own stored world position is
        // what counts, not a place behind the truck.
        PlayerPrefs::SetInt(k + "Attached", 0);
        for (const char* f : {"PosX", "PosY", "PosZ"}) PlayerPrefs::SetFloat(k + f, 20);
        PlayerPrefs::SetFloat(k + "Pos" + c.axis, c.value);
        Load();
        Step(60);
        EXPECT_LT(engine::math::Distance(Truck()->transform()->position(), start), 0.05f);
        EXPECT_LT(engine::math::Distance(trailer3()->transform()->position(), trailerHome), 0.05f);
        // One message for the truck and one for the trailer. The count is taken after 60 steps, so
        // a check that repeated its message on later frames would fail here too.
        EXPECT_EQ(log().count("lies off the ground"), 2u);
    }
}

// The driving scene through a real profile folder: drive, quit, start again.
TEST_F(DrivingSceneTest, DrivenTruckStandsWhereItWasLeftAfterARestart) {
    // The process id keeps test processes that run side by side out of each other's folder. The
    // removal below clears what an earlier run with the same id may have left.
    const auto dir = std::filesystem::temp_directory_path() / ("tollvane-drive-" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    PlayerPrefs::Open(dir);
    // The garage sold truck 1 and selected it with gold plates and all-terrain tyres.
    PlayerPrefs::SetInt("CarID", 1);
    const std::string suffix = prefkeys::SuffixOf(content::trucks::Designs()[1].nameLogo);
    PlayerPrefs::SetInt(prefkeys::CarBought(suffix), 1);
    PlayerPrefs::SetInt(prefkeys::SelectedCar(AccessoryKind::Plack, suffix), 1);
    PlayerPrefs::SetInt(prefkeys::SelectedCar(AccessoryKind::Wheel, suffix), 1);
    // The choices must be in the store before Load, because the scene picks and dresses the truck
    // from them while it starts.
    PlayerPrefs::Save();

    Load();
    GameObject* truck = Truck();
    ASSERT_NE(truck, nullptr);
    EXPECT_EQ(Manager()->ID, 1);
    auto* controller = truck->GetComponent<Rovan_CarControllerV3>();
    controller->StartEngine();
    controller->inputs.throttleInput = 1;
    controller->inputs.steerInput = 0.5f;
    Step(300);
    controller->inputs.throttleInput = 0;
    controller->inputs.steerInput = 0;
    // The truck is braked to rest before its pose is noted. If it were still rolling, the saved
    // pose and the noted one could differ by more than the small tolerances below.
    controller->inputs.brakeInput = 1;
    Step(240);
    const Vector3 leftAt = truck->transform()->position();
    const engine::Quaternion facing = truck->transform()->rotation();
    // Both the distance and the turn must be large. Otherwise a restart that ignored the stored
    // position or rotation could pass by putting the truck at its start pose.
    ASSERT_GT(engine::math::Distance(leftAt, Vector3(0, 0, 0)), 10.0f);
    ASSERT_GT(engine::math::Angle(facing, engine::math::identity()), 10.0f);
    // Names are kept, not pointers, because the models fitted after the restart are new objects.
    const auto plates = Fitted(truck, AccessoryKind::Plack);
    const auto tyres = Fitted(truck, AccessoryKind::Wheel);
    EXPECT_EQ(plates, (std::vector<std::string>{"Plate_Gold(Clone)", "Plate_Gold(Clone)"}));
    // The test writes nothing itself after the drive, so the pose read back below has to reach the
    // folder through the saving that goes with quitting.
    engine::Application::Quit();

    // A new start of the program: a fresh world and the store read back from the folder.
    engine::World::Reset();
    // Leaving the folder and opening it again forces the values to come from disk, not from what
    // the first run still held in memory.
    PlayerPrefs::UseMemoryOnly();
    PlayerPrefs::Open(dir);
    Load();
    GameObject* again = Truck();
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(Manager()->ID, 1);
    // Checked before any Step, hence the tight tolerance. The second check, after 60 steps, allows
    // 0.05 for the wheels settling.
    EXPECT_LT(engine::math::Distance(again->transform()->position(), leftAt), 1e-3f);
    EXPECT_LT(engine::math::Angle(again->transform()->rotation(), facing), 0.05f);
    EXPECT_EQ(Fitted(again, AccessoryKind::Plack), plates);
    EXPECT_EQ(Fitted(again, AccessoryKind::Wheel), tyres);
    // It stays there.
    Step(60);
    EXPECT_LT(engine::math::Distance(again->transform()->position(), leftAt), 0.05f);

    // The store lets go of the folder before it is deleted, so that a later save does not write
    // into it again.
    PlayerPrefs::UseMemoryOnly();
    std::filesystem::remove_all(dir);
}

}  // namespace
