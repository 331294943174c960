// The driving scene's truck manager: spawn, saved pose, accessory restore, coin label.

#include <cmath>
#include <string>
#include <vector>

#include "engine/Engine.h"
#include "engine/physics/Rigidbody.h"
#include "engine/prefs/PlayerPrefs.h"
#include "engine/ui/Text.h"
#include "engine/vehicle/Rovan_CarControllerV3.h"
#include "game/cargo/TruckRolloverStatePersistence.h"
#include "game/garage/CarCode.h"
#include "game/garage/GameManager.h"
#include "game/garage/GarageManager.h"
#include "game/garage/PrefKeys.h"
#include "tests/game/garage/RigFixture.h"
#include "tests/support/WorldTest.h"

using engine::PlayerPrefs;
using engine::Vector3;
using namespace rig_fixture;

namespace {

// The tests append a truck's NameLogo to this text and compare it with the log, so the wording and
// the trailing space have to match what the manager writes.
const std::string kRestored = "GameManager: لوازم ذخیرهشده کامیون بازیابی شدند: ";
const std::string kInvalid = "GameManager: مقدار نامعتبر برای ";
const std::string kRigMissing = "GameManager: CarCode / CarManager1 / Model / Position روی کامیون پیدا نشد.";

// Together these keys form one saved pose. The absence checks loop over this list, so a pose key
// the manager gains has to be added here or those checks will not notice it. CarID is left out
// because deleting the saved pose is expected to keep it.
const std::vector<std::string> kPoseKeys = {"HasCarSave",   "SavedCarPosX", "SavedCarPosY", "SavedCarPosZ",
                                            "SavedCarRotX", "SavedCarRotY", "SavedCarRotZ", "SavedCarID"};

// Spawning happens while Manager() runs, so a test sets up its preferences, catalogue and ground
// first and then reads the result from the returned manager. Preferences set after that call do
// not affect the spawn; tests that do so are exercising later calls.
class GameManagerTest : public testing_support::WorldTest {
protected:
    void SetUp() override {
        WorldTest::SetUp();
        // Trucks are expected to carry this tag after spawning. Fresh() does not define it again.
        engine::Tags::Define("CarPlayer");
        MakeScene();
    }
    // A fresh world and store with the start pose and the coin label (for table rows).
    void Fresh() {
        // Pointers taken before this call, start and label included, belong to the old world.
        // MakeScene() therefore comes last and points both at new objects. Clearing the log keeps
        // each table row's warning count separate.
        engine::World::Reset();
        PlayerPrefs::UseMemoryOnly();
        log().clear();
        MakeScene();
    }
    void MakeScene() {
        start = engine::GameObject::Create("StartPosition");
        // The start pose is off the origin and turned by 90 degrees, so a truck placed there can
        // be told from one left at the default pose.
        start->transform()->SetPositionAndRotation({5, 0, 7}, engine::math::Euler(0, 90, 0));
        label = engine::GameObject::Create("CoinText")->AddComponent<engine::Text>();
    }
    // A catalogue of `n` rigs with key names Rig0, Rig1, ...
    vehicleList* Catalogue(int n, bool vehicle = true) {
        // An entry's position in the list is the id the tests use: entry 1 has the name Rig1, and
        // its preference keys end in [Rig1]. The spec key gains a "v" for rigs with vehicle parts,
        // so the two kinds do not share a key.
        auto* list = engine::GameObject::Create("Catalogue")->AddComponent<vehicleList>();
        for (int i = 0; i < n; ++i) {
            RigSpec s;
            s.key = "rig" + std::to_string(i) + (vehicle ? "v" : "");
            s.nameLogo = "Rig" + std::to_string(i);
            s.vehicle = vehicle;
            list->vehicles.emplace_back(RigTemplate(s));
        }
        return list;
    }
    // The manager, created the way a scene creates it: fields first, then its creation.
    GameManager* Manager(vehicleList* list, engine::Collider* ground = nullptr,
                         const std::vector<engine::Color>& bodyColours = {},
                         const std::vector<engine::Color>& glassColours = {}) {
        // The lambda copies the list, the ground and both colour lists, so the default empty
        // vectors cannot dangle. The start pose and label are read through this when the lambda
        // runs. Each call uses a new template name, beginning with test/gm1.
        auto* t = engine::World::Get().Template("test/gm" + std::to_string(++made_), [=, this] {
            auto* go = engine::GameObject::Create("GameManager");
            auto* gm = go->AddComponent<GameManager>();
            gm->list = list;
            gm->StartPosition = start;
            gm->Currency = label;
            gm->Ground = ground;
            gm->bodyColours = bodyColours;
            gm->glassColours = glassColours;
            return go;
        });
        // The truck has already been spawned when this returns; the callers read instancet
        // straight away without a step.
        return engine::Instantiate(t)->GetComponent<GameManager>();
    }
    // The angles are Euler degrees. A negative id leaves SavedCarID unwritten, which is how a test
    // gets a pose without a truck id. The values go into the current store, and no save is
    // requested here.
    static void SavePose(const Vector3& p, const Vector3& e, int id) {
        PlayerPrefs::SetInt("HasCarSave", 1);
        PlayerPrefs::SetFloat("SavedCarPosX", p.x);
        PlayerPrefs::SetFloat("SavedCarPosY", p.y);
        PlayerPrefs::SetFloat("SavedCarPosZ", p.z);
        PlayerPrefs::SetFloat("SavedCarRotX", e.x);
        PlayerPrefs::SetFloat("SavedCarRotY", e.y);
        PlayerPrefs::SetFloat("SavedCarRotZ", e.z);
        if (id >= 0) PlayerPrefs::SetInt("SavedCarID", id);
    }
    // Angles are compared component by component, so 0 and 360 count as different. A component
    // that is not a number fails the check.
    static void ExpectNear(const Vector3& a, const Vector3& b, float eps = 1e-3f) {
        EXPECT_NEAR(a.x, b.x, eps);
        EXPECT_NEAR(a.y, b.y, eps);
        EXPECT_NEAR(a.z, b.z, eps);
    }
    // One leftover key is enough to return true, so a half-written or half-deleted pose is caught
    // too. This looks at the current store, while LastSaved() shows what the last save held.
    static bool AnyPoseKey() {
        for (const auto& k : kPoseKeys)
            if (PlayerPrefs::HasKey(k)) return true;
        return false;
    }
    std::vector<std::string> warnings() { return log().messages(engine::LogType::Warning); }

    engine::GameObject* start = nullptr;
    engine::Text* label = nullptr;
    // Fresh() leaves this counter alone, so template names keep rising across the rows of one
    // test.
    int made_ = 0;
};

TEST_F(GameManagerTest, FirstRunSpawnsAtTheStartPoseStoppedAndStoresNothing) {
    // The balance is set before the manager exists, because the label is expected to show it
    // without a single step.
    GarageManager::SetFakeGold(321);
    GameManager* gm = Manager(Catalogue(3));
    engine::Transform* truck = gm->instancet.get();
    ASSERT_NE(truck, nullptr);
    EXPECT_EQ(gm->ID, 0);
    ExpectNear(truck->position(), {5, 0, 7});
    // Orientations are compared by the angle between them, since a quaternion and its negation
    // describe the same rotation.
    EXPECT_LT(engine::math::Angle(truck->rotation(), start->transform()->rotation()), 0.01f);
    auto* controller = truck->gameObject()->GetComponent<Rovan_CarControllerV3>();
    ASSERT_NE(controller, nullptr);
    EXPECT_FALSE(controller->engineRunning);
    auto* body = truck->gameObject()->GetComponent<engine::Rigidbody>();
    EXPECT_EQ(body->velocity(), Vector3(0, 0, 0));
    EXPECT_EQ(body->angularVelocity(), Vector3(0, 0, 0));
    EXPECT_EQ(gm->carcode.get(), truck->gameObject()->GetComponent<CarManager1>());
    EXPECT_EQ(label->text, "321");
    // The player's truck for everyone else.
    EXPECT_EQ(truck->gameObject()->tag(), "CarPlayer");
    EXPECT_EQ(engine::GameObject::FindWithTag("CarPlayer"), truck->gameObject());
    auto* rollover = truck->gameObject()->GetComponent<TruckRolloverStatePersistence>();
    ASSERT_NE(rollover, nullptr);
    // Added to the live truck, it has found the truck's body.
    EXPECT_EQ(rollover->truckRb.get(), body);

    // Thirty steps give per-frame or delayed code the chance to write a pose. Both the current
    // store and the last saved one must still be without it.
    Step(30);
    EXPECT_FALSE(AnyPoseKey());
    for (const auto& k : kPoseKeys) EXPECT_EQ(PlayerPrefs::LastSaved().count(k), 0u) << k;
    // No accessory keys: no warning, and the closing line names the truck.
    EXPECT_TRUE(warnings().empty());
    EXPECT_EQ(log().count(kRestored + "Test rig Rig0"), 1u);
}

// Since -1 stands for an absent key here, rows that need a negative stored value use another
// number, such as -1000 or -2.
struct SpawnCase {
    const char* what;
    int hasCarSave;  // -1: absent
    int savedCarID;  // -1: absent
    int carID;       // -1: absent
    int catalogue;
    int expectedID;
    bool atSavedPose;
};

// A valid pose flag gives SavedCarID priority over CarID. A saved id outside the catalogue falls
// back to entry 0 and not to CarID: the row with -1000 and CarID 3 expects 0. The saved pose is
// still used in that case, since pose and truck are judged separately.
TEST_F(GameManagerTest, SpawnChoosesTruckAndPose) {
    const std::vector<SpawnCase> cases = {
        {"saved truck wins over the selection", 1, 2, 0, 5, 2, true},
        {"saved id outside the catalogue", 1, 7, 0, 5, 0, true},
        {"negative saved id", 1, -1000, 3, 5, 0, true},  // -1000 is written as is
        {"no saved id: the selection", 1, -1, 3, 5, 3, true},
        {"no saved pose: the selection at the start", -1, 2, 4, 5, 4, false},
        {"flag not 1", 2, 2, 4, 5, 4, false},
        {"selection outside the catalogue", -1, -1, 9, 5, 0, false},
        {"negative selection", -1, -1, -2, 5, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Fresh();
        if (c.hasCarSave >= 0) SavePose({-40, 1.5f, 120}, {0, 180, 0}, -1);
        // This replaces the 1 that SavePose() wrote. With the flag at 2 the pose keys are all
        // present, yet the truck must come from CarID (4) and stand at the start pose.
        if (c.hasCarSave >= 0) PlayerPrefs::SetInt("HasCarSave", c.hasCarSave);
        if (c.savedCarID != -1) PlayerPrefs::SetInt("SavedCarID", c.savedCarID);
        if (c.carID != -1) PlayerPrefs::SetInt("CarID", c.carID);
        GameManager* gm = Manager(Catalogue(c.catalogue));
        EXPECT_EQ(gm->ID, c.expectedID);
        ASSERT_TRUE(gm->instancet);
        // The name is read from the spawned truck itself, so an ID that is right while the wrong
        // entry was created would still fail.
        EXPECT_EQ(gm->carcode->NameLogo, "Rig" + std::to_string(c.expectedID));
        if (c.atSavedPose) {
            ExpectNear(gm->instancet->position(), {-40, 1.5f, 120});
            ExpectNear(gm->instancet->eulerAngles(), {0, 180, 0});
        } else {
            ExpectNear(gm->instancet->position(), {5, 0, 7});
        }
    }
}

TEST_F(GameManagerTest, SavedOrientationComesBackInTheEngineConvention) {
    // Three different angles expose swapped axes or a changed rotation order. The 270 must come
    // back as 270 and not as -90.
    SavePose({1, 2, 3}, {10, 270, 5}, 0);
    GameManager* gm = Manager(Catalogue(1));
    ExpectNear(gm->instancet->eulerAngles(), {10, 270, 5});
}

TEST_F(GameManagerTest, SavedPoseThatIsNotANumberFallsBackToTheStartPose) {
    // Both the position and the rotation are bad here, yet one warning is expected for the pair.
    // The saved id is still honoured, so truck 1 appears at the start pose.
    SavePose({NAN, 0, 0}, {0, INFINITY, 0}, 1);
    GameManager* gm = Manager(Catalogue(2));
    EXPECT_EQ(gm->ID, 1);
    ExpectNear(gm->instancet->position(), {5, 0, 7});
    EXPECT_EQ(warnings().size(), 1u);
}

TEST_F(GameManagerTest, ASavedPoseOffTheScenesGroundFallsBackToTheStartPoseWithOneWarning) {
    struct Case {
        const char* what;
        Vector3 saved;
        bool used;
    };
    // The ground: 200 m square, its top at y = 0.
    const Case cases[] = {
        {"on the ground", {40, 0, -30}, true},
        {"on its roof on a ramp", {40, 3, -30}, true},
        {"at the ground's corner", {100, 0, -100}, true},
        {"far along x", {1e30f, 0, 0}, false},
        {"just past the ground's edge", {100.5f, 0, 0}, false},
        {"fallen through the ground", {0, -1e9f, 0}, false},
        {"sunk into the ground", {0, -0.6f, 0}, false},
        {"thrown high above it", {0, 21, 0}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Fresh();
        auto* ground = engine::GameObject::Create("Ground")->AddComponent<engine::BoxCollider>();
        ground->SetSize({200, 2, 200});
        // With a height of 2 and its centre at y = -1, the box spans y from -2 to 0, and x and z
        // from -100 to 100. So x = 100 is still on the ground and 100.5 is not. In height, the
        // rows accept 0 and 3 and refuse -0.6 and 21.
        ground->SetCenter({0, -1, 0});
        SavePose(c.saved, {0, 30, 0}, 1);
        GameManager* gm = Manager(Catalogue(2), ground);
        EXPECT_EQ(gm->ID, 1);  // the saved truck, wherever it starts
        ExpectNear(gm->instancet->position(), c.used ? c.saved : Vector3{5, 0, 7});
        const std::vector<std::string> warned = warnings();
        if (c.used) {
            EXPECT_TRUE(warned.empty());
            // An accepted pose must pass without a warning, so the message checks below are for
            // refused poses.
            continue;
        }
        ASSERT_EQ(warned.size(), 1u);
        // The text is checked on both sides of the coordinates, which leaves the number format
        // free to change.
        EXPECT_NE(warned[0].find("GameManager: the saved truck pose ("), std::string::npos) << warned[0];
        EXPECT_NE(warned[0].find(") lies off the ground; the truck starts at the start pose"), std::string::npos);
    }
}

TEST_F(GameManagerTest, TheSpawnedTruckWearsItsStoredBodyAndGlassColours) {
    using engine::Color;
    const std::vector<Color> bodies = {Color(0.9f, 0.9f, 0.9f, 1), Color(0.7f, 0, 0, 1)};
    const std::vector<Color> tints = {Color(0.5f, 0.6f, 0.7f, 0.5f), Color(0.1f, 0.1f, 0.1f, 0.7f)};
    // The factory colour is in neither list and is not white, so an untouched material cannot be
    // mistaken for a painted one.
    const Color factory(0.2f, 0.3f, 0.4f, 1), white(1, 1, 1, 1);
    struct Case {
        const char* what;
        // The marker for "not stored" is -9 because -1 is a meaningful body colour, expected to
        // give white without a warning.
        int body, glass;  // stored; -9: not stored
        Color expectBody, expectGlass;
        std::size_t warnings;
    };
    // Each list has two colours, so valid indices are 0 and 1. In the last row body 5 and glass 9
    // both miss: the body turns white, the glass takes tint 0, and each miss adds one warning,
    // giving 2.
    const Case cases[] = {
        {"stored colours", 1, 1, bodies[1], tints[1], 0},
        {"nothing stored: as the garage shows it", -9, -9, white, tints[0], 0},
        {"body colour -1 is white", -1, 0, white, tints[0], 0},
        {"indices the lists lack", 5, 9, white, tints[0], 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Fresh();
        RigSpec spec;
        // The test keeps these shared pointers and reads the colours back through them, so the
        // painting has to reach these very material objects. New ones are made for each row
        // because the previous row has repainted its own.
        spec.body = std::make_shared<engine::Material>("Body");
        spec.glass = std::make_shared<engine::Material>("Glass");
        spec.body->color = spec.glass->color = factory;
        auto* list = engine::GameObject::Create("Catalogue")->AddComponent<vehicleList>();
        list->vehicles.emplace_back(RigTemplate(spec));
        if (c.body != -9) PlayerPrefs::SetInt(prefkeys::SelectedCarColor("[Rig]"), c.body);
        if (c.glass != -9) PlayerPrefs::SetInt(prefkeys::CarGlass("[Rig]"), c.glass);
        GameManager* gm = Manager(list, nullptr, bodies, tints);
        EXPECT_EQ(spec.body->color, c.expectBody);
        EXPECT_EQ(spec.glass->color, c.expectGlass);
        EXPECT_EQ(warnings().size(), c.warnings);
        // The replicated record carries the same colours, for the copies on other devices.
        ASSERT_TRUE(gm->instancet);
        // The codes are computed from the materials after painting. A record filled before the
        // paint went on would still hold the factory colour and fail here.
        const auto* record = gm->instancet->GetComponent<varnel::LocalOBJ>();
        ASSERT_TRUE(record);
        EXPECT_EQ(record->mat, CarCode::ColourCodeOf(spec.body));
        EXPECT_EQ(record->colorGlass, CarCode::ColourCodeOf(spec.glass));
    }
    // A scene that gives no colours leaves the materials as they are.
    Fresh();
    RigSpec spec;
    spec.body = std::make_shared<engine::Material>("Body");
    spec.body->color = factory;
    auto* list = engine::GameObject::Create("Catalogue")->AddComponent<vehicleList>();
    list->vehicles.emplace_back(RigTemplate(spec));
    // A valid index is stored, but the manager gets empty colour lists, and the material must stay
    // as it was. This differs from an index that a filled list lacks, which turns the body white.
    PlayerPrefs::SetInt(prefkeys::SelectedCarColor("[Rig]"), 1);
    Manager(list);
    EXPECT_EQ(spec.body->color, factory);
}

TEST_F(GameManagerTest, PausingSavesThePoseResumingDoesNot) {
    GameManager* gm = Manager(Catalogue(3));
    gm->instancet->SetPositionAndRotation({12.5f, 0, -3.25f}, engine::math::Euler(0, 45, 0));
    // The truck was spawned as entry 0. Changing ID by hand shows that the saved truck id is taken
    // from this field at the time of saving.
    gm->ID = 2;

    // Resuming comes first, while the store holds no pose, so a key written by mistake would be
    // visible.
    engine::Application::Pause(false);
    EXPECT_FALSE(AnyPoseKey());

    const auto saves = PlayerPrefs::SaveCount();
    engine::Application::Pause(true);
    // The check asks for more saves, not exactly one, so other code may also save on a pause.
    // LastSaved() then proves that the pose was written before a save and not after the last one.
    EXPECT_GT(PlayerPrefs::SaveCount(), saves);
    const auto saved = PlayerPrefs::LastSaved();
    EXPECT_EQ(std::get<int>(saved.at("HasCarSave")), 1);
    EXPECT_EQ(std::get<int>(saved.at("SavedCarID")), 2);
    EXPECT_FLOAT_EQ(std::get<float>(saved.at("SavedCarPosX")), 12.5f);
    EXPECT_FLOAT_EQ(std::get<float>(saved.at("SavedCarPosZ")), -3.25f);
    EXPECT_NEAR(std::get<float>(saved.at("SavedCarRotY")), 45, 1e-3);
    EXPECT_TRUE(log().contains("Car position saved: (12.50, 0.00, -3.25)"));
}

TEST_F(GameManagerTest, QuittingSavesThePose) {
    GameManager* gm = Manager(Catalogue(1));
    gm->instancet->SetPosition({-7, 0.5f, 300});
    // There is no pause before this, so quitting has to save the pose by itself.
    engine::Application::Quit();
    const auto saved = PlayerPrefs::LastSaved();
    EXPECT_EQ(std::get<int>(saved.at("HasCarSave")), 1);
    EXPECT_FLOAT_EQ(std::get<float>(saved.at("SavedCarPosZ")), 300);
    EXPECT_TRUE(log().contains("Car position saved: (-7.00, 0.50, 300.00)"));
}

TEST_F(GameManagerTest, WithoutATruckNothingIsSaved) {
    GameManager* gm = Manager(Catalogue(1));
    engine::Destroy(gm->instancet->gameObject());
    // The step lets the destruction take effect. After it, both a direct save and a save on pause
    // must leave the store without a pose.
    Step();
    gm->SaveCarPosition();
    engine::Application::Pause(true);
    EXPECT_FALSE(AnyPoseKey());
}

TEST_F(GameManagerTest, ResetAfterAPauseSaveKeepsTheSavedPose) {
    GameManager* gm = Manager(Catalogue(1));
    engine::Transform* truck = gm->instancet.get();
    auto* body = truck->gameObject()->GetComponent<engine::Rigidbody>();
    auto* controller = truck->gameObject()->GetComponent<Rovan_CarControllerV3>();
    truck->SetPositionAndRotation({30, 0, 40}, engine::math::Euler(0, 120, 0));
    // The pause stores (30, 0, 40). The snapshot taken after resuming is what the reset must leave
    // unchanged.
    engine::Application::Pause(true);
    engine::Application::Pause(false);
    const auto before = PlayerPrefs::Current();

    // The engine is started and the body set moving so that the reset has something to stop.
    // Without this the zero checks below could pass with no work done.
    controller->StartEngine();
    body->SetVelocity({3, 0, 4});
    body->SetAngularVelocity({0, 1, 0});
    gm->resetpos();
    ExpectNear(truck->position(), {5, 0, 7});
    EXPECT_LT(engine::math::Angle(truck->rotation(), start->transform()->rotation()), 0.01f);
    EXPECT_EQ(body->velocity(), Vector3(0, 0, 0));
    EXPECT_EQ(body->angularVelocity(), Vector3(0, 0, 0));
    EXPECT_FALSE(controller->engineRunning);
    // Each pose key is compared with the snapshot, and at() throws if a key has vanished. A reset
    // that saved its new pose would put 5 in SavedCarPosX in place of 30.
    for (const auto& k : kPoseKeys) EXPECT_EQ(PlayerPrefs::Current().at(k), before.at(k)) << k;
    EXPECT_FLOAT_EQ(PlayerPrefs::GetFloat("SavedCarPosX"), 30);
}

TEST_F(GameManagerTest, DeleteCarSaveRemovesEveryPoseKeyAndSaves) {
    SavePose({1, 2, 3}, {0, 0, 0}, 1);
    PlayerPrefs::SetInt("CarID", 1);
    const auto saves = PlayerPrefs::SaveCount();
    GameManager::DeleteCarSave();
    EXPECT_FALSE(AnyPoseKey());
    // Deleting the saved pose must not touch the truck selection, which is a separate choice.
    EXPECT_EQ(PlayerPrefs::GetInt("CarID"), 1);
    // Exactly one save is expected, so the removals have to be written out together.
    EXPECT_EQ(PlayerPrefs::SaveCount(), saves + 1);
    for (const auto& k : kPoseKeys) EXPECT_EQ(PlayerPrefs::LastSaved().count(k), 0u) << k;
    EXPECT_TRUE(log().contains("Car Save Deleted"));
}

struct RestoreCase {
    const char* what;
    int stored;
    bool fitted;
};

// Index 3 is "one past", so the valid plate indices are 0 to 2. An invalid index is reported and
// the plate already on the truck stays.
TEST_F(GameManagerTest, StoredPlateIndexIsFittedOnlyWhenItNamesAModel) {
    const std::vector<RestoreCase> cases = {
        {"valid", 2, true}, {"free one", 0, true}, {"too large", 9, false}, {"one past", 3, false}, {"negative", -1, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Fresh();
        PlayerPrefs::SetInt("CarID", 1);
        PlayerPrefs::SetInt(prefkeys::SelectedCar(AccessoryKind::Plack, "[Rig1]"), c.stored);
        GameManager* gm = Manager(Catalogue(2));
        Step();
        auto* code = gm->instancet->gameObject()->GetComponent<CarCode>();
        // A fitted part is a clone and its name shows it. This tells a stored index of 0 from the
        // default plate, which is plainly called Plack0.
        const std::string expected = c.fitted ? ModelName(AccessoryKind::Plack, c.stored) + "(Clone)" : "Plack0";
        // Each mount must hold exactly one child, so a new plate added beside the old one would
        // fail. The step above gives a replaced part time to disappear before the names are read.
        for (auto& m : code->_position.Placksposition) EXPECT_EQ(ChildNames(m.get()), std::vector<std::string>{expected});
        if (c.fitted) {
            EXPECT_TRUE(warnings().empty());
        } else {
            EXPECT_EQ(warnings(), std::vector<std::string>{kInvalid + "SelectedCarPlack[Rig1] = " + std::to_string(c.stored)});
        }
        // The closing line is expected even when an index was refused: one bad accessory does not
        // stop the restore.
        EXPECT_EQ(log().count(kRestored + "Test rig Rig1"), 1u);
    }
}

TEST_F(GameManagerTest, EveryStoredKindIsFittedAndTheRestKeepTheirDefaults) {
    PlayerPrefs::SetInt("CarID", 0);
    // Meh gets no key for this truck, so it shows what happens to a kind with nothing stored. Its
    // key for Rig1, set below, must have no influence on Rig0.
    for (AccessoryKind k : kAllAccessoryKinds)
        if (k != AccessoryKind::Meh) PlayerPrefs::SetInt(prefkeys::SelectedCar(k, "[Rig0]"), 1);
    // Another truck's keys are not this truck's.
    PlayerPrefs::SetInt(prefkeys::SelectedCar(AccessoryKind::Meh, "[Rig1]"), 2);
    GameManager* gm = Manager(Catalogue(2));
    Step();
    auto* code = gm->instancet->gameObject()->GetComponent<CarCode>();
    for (AccessoryKind k : kAllAccessoryKinds) {
        const auto& row = CarCode::Row(k);
        const std::string expected = k == AccessoryKind::Meh ? "Meh0" : ModelName(k, 1) + "(Clone)";
        // A table row points either to a list of mounts or to a single mount, and reading the
        // wrong one would be meaningless, so isArray() is asked first.
        if (row.isArray()) {
            for (auto& m : code->_position.*row.mounts) EXPECT_EQ(ChildNames(m.get()), std::vector<std::string>{expected});
        } else {
            EXPECT_EQ(ChildNames((code->_position.*row.mount).get()), std::vector<std::string>{expected});
        }
    }
    EXPECT_TRUE(warnings().empty());
}

TEST_F(GameManagerTest, TruckWithoutRigGetsOneWarningAndNoAccessories) {
    auto* bare = engine::World::Get().Template("test/bare", [] {
        auto* root = engine::GameObject::Create("Bare");
        root->AddComponent<CarManager1>()->NameLogo = "Bare";
        return root;
    });
    auto* list = engine::GameObject::Create("Catalogue")->AddComponent<vehicleList>();
    list->vehicles.emplace_back(bare);
    // A wheel index is stored on purpose, so there is something to restore. The missing rig must
    // still lead to the one warning and no closing line.
    PlayerPrefs::SetInt(prefkeys::SelectedCar(AccessoryKind::Wheel, "[Bare]"), 1);
    GameManager* gm = Manager(list);
    ASSERT_TRUE(gm->instancet);
    EXPECT_EQ(warnings(), std::vector<std::string>{kRigMissing});
    EXPECT_EQ(log().count(kRestored), 0u);
    // Without a body or controller the truck is still the player's.
    EXPECT_EQ(gm->instancet->gameObject()->tag(), "CarPlayer");
    EXPECT_NE(gm->instancet->gameObject()->GetComponent<TruckRolloverStatePersistence>(), nullptr);
}

TEST_F(GameManagerTest, RestorePartStopsSilentlyWithoutKeyModelsMountsOrCallback) {
    GameManager* gm = Manager(Catalogue(1));
    // This drops the lines logged during the spawn, so the final empty-log check covers the
    // RestorePart() calls alone.
    log().clear();
    int calls = 0;
    const GameManager::Apply count = [&](int) { ++calls; };
    const std::vector<engine::Ref<engine::GameObject>> models = {ModelTemplate(AccessoryKind::Egzoz, 0)};
    const std::vector<engine::Ref<engine::Transform>> mounts = {start->transform()};
    PlayerPrefs::SetInt("k", 0);
    // Each of the next five calls lacks one thing: the key, the models, the mounts, the callback,
    // and then the single mount.
    gm->RestorePart("absent", models, mounts, count);
    gm->RestorePart("k", {}, mounts, count);
    // The empty list is written with its full type to choose the overload for several mounts.
    gm->RestorePart("k", models, std::vector<engine::Ref<engine::Transform>>{}, count);
    gm->RestorePart("k", models, mounts, nullptr);
    gm->RestorePart("k", models, engine::Ref<engine::Transform>(), count);
    EXPECT_EQ(calls, 0);
    // The same arguments with nothing missing must reach the callback, once for each overload.
    // This proves that the calls above stopped because of what they lacked.
    gm->RestorePart("k", models, mounts, count);
    gm->RestorePart("k", models, engine::Ref<engine::Transform>(start->transform()), count);
    EXPECT_EQ(calls, 2);
    EXPECT_TRUE(log().all().empty());
}

TEST_F(GameManagerTest, CoinLabelFollowsTheBalance) {
    GarageManager::SetFakeGold(10);
    Manager(Catalogue(1));
    EXPECT_EQ(label->text, "10");
    GarageManager::SetFakeGold(2500);
    // Setting the balance does not touch the label. The new figure appears with the next step,
    // when the manager brings the text up to date.
    EXPECT_EQ(label->text, "10");
    Step();
    EXPECT_EQ(label->text, "2500");
}

TEST_F(GameManagerTest, EmptyCatalogueSpawnsNothingAndSaysSo) {
    auto* list = engine::GameObject::Create("Catalogue")->AddComponent<vehicleList>();
    GameManager* gm = Manager(list);
    EXPECT_FALSE(gm->instancet);
    EXPECT_EQ(log().messages(engine::LogType::Error).size(), 1u);
    // Pausing without a truck must not write a pose either, since there is nothing to take it
    // from.
    engine::Application::Pause(true);
    EXPECT_FALSE(AnyPoseKey());
}

// The two managers have to agree on the suffix, because both build preference keys from it. A
// choice stored under one spelling would not be found under another.
TEST_F(GameManagerTest, BothManagersNameTheSameKeySuffix) {
    vehicleList* list = Catalogue(3, false);
    GameManager* gm = Manager(list);
    auto* garage = engine::GameObject::Create("Garage")->AddComponent<GarageManager>();
    garage->Cars = list;
    for (int id = 0; id < 3; ++id) {
        EXPECT_EQ(gm->IdToname(id), "[Rig" + std::to_string(id) + "]");
        EXPECT_EQ(garage->IdToname(id), gm->IdToname(id));
    }
    EXPECT_THROW(gm->IdToname(3), std::out_of_range);
    EXPECT_THROW(garage->IdToname(-1), std::out_of_range);
    // Without a catalogue no id is valid, so even 0 must throw.
    garage->Cars = nullptr;
    EXPECT_THROW(garage->IdToname(0), std::out_of_range);
}

// The index 1 lies inside the list but names an empty entry, and it must be refused with the same
// warning as 3 or -1.
TEST_F(GameManagerTest, RestorePartFitsOnlyAnIndexThatNamesAModel) {
    GameManager* gm = Manager(Catalogue(1));
    // Three variants with a hole at 1.
    const std::vector<engine::Ref<engine::GameObject>> models = {ModelTemplate(AccessoryKind::Meh, 0), nullptr,
                                                                 ModelTemplate(AccessoryKind::Meh, 2)};
    const std::vector<engine::Ref<engine::Transform>> mounts = {start->transform()};
    const engine::Ref<engine::Transform> mount = start->transform();
    struct Case {
        int stored;
        bool fitted;
    };
    const std::vector<Case> cases = {{0, true}, {2, true}, {1, false}, {3, false}, {-1, false}, {-2147483647, false}};
    // Both overloads run through the same rows, so they cannot drift apart in what they accept.
    for (bool single : {false, true}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(single ? "single mount, " : "array mounts, ") + std::to_string(c.stored));
            log().clear();
            PlayerPrefs::SetInt("SelectedCarMeh[Rig0]", c.stored);
            std::vector<int> calls;
            const GameManager::Apply record = [&](int n) { calls.push_back(n); };
            if (single) gm->RestorePart("SelectedCarMeh[Rig0]", models, mount, record);
            else gm->RestorePart("SelectedCarMeh[Rig0]", models, mounts, record);
            if (c.fitted) {
                // The callback receives the stored index unchanged. RestorePart() checks the
                // index, and the fitting itself is left to the callback.
                EXPECT_EQ(calls, std::vector<int>{c.stored});
                EXPECT_TRUE(log().all().empty());
            } else {
                EXPECT_TRUE(calls.empty());
                EXPECT_EQ(warnings(),
                          std::vector<std::string>{kInvalid + "SelectedCarMeh[Rig0] = " + std::to_string(c.stored)});
            }
        }
    }
}

TEST_F(GameManagerTest, AccessoriesAreRestoredKindByKindInTheirFixedOrder) {
    // An invalid index for every kind: the warnings show the order in which the kinds are visited.
    for (AccessoryKind k : kAllAccessoryKinds) PlayerPrefs::SetInt(prefkeys::SelectedCar(k, "[Rig0]"), 99);
    Manager(Catalogue(1));
    std::vector<std::string> expected;
    // The order is spelled out here and not taken from kAllAccessoryKinds, so a change of order in
    // that list alone cannot make the test agree with itself.
    for (const char* k : {"Wheel", "Wheelr", "pich", "pichJ", "Egzoz", "Plack", "Farman", "Barband", "topy", "topyJ",
                          "light", "Meh", "Police"})
        expected.push_back(kInvalid + "SelectedCar" + k + "[Rig0] = 99");
    EXPECT_EQ(warnings(), expected);
    // The closing line comes after them all.
    const auto all = log().all();
    // back() on an empty vector is undefined, so the test has to stop here if nothing was logged.
    ASSERT_FALSE(all.empty());
    EXPECT_EQ(all.back(), kRestored + "Test rig Rig0");
}

TEST_F(GameManagerTest, TruckMissingEitherRigComponentGetsTheOneWarning) {
    struct Case {
        const char* what;
        bool carCode;
        bool info;
    };
    for (const Case& c : {Case{"no CarCode", false, true}, Case{"no CarManager1", true, false}}) {
        SCOPED_TRACE(c.what);
        Fresh();
        // The row is captured by value, so the builder does not depend on the loop's reference.
        // Its text is part of the template name, which keeps the two partial trucks apart.
        auto* t = engine::World::Get().Template(std::string("test/partial/") + c.what, [c] {
            auto* root = engine::GameObject::Create("Partial");
            if (c.info) root->AddComponent<CarManager1>()->NameLogo = "Partial";
            if (c.carCode) root->AddComponent<CarCode>();
            return root;
        });
        auto* list = engine::GameObject::Create("Catalogue")->AddComponent<vehicleList>();
        list->vehicles.emplace_back(t);
        GameManager* gm = Manager(list);
        ASSERT_TRUE(gm->instancet);
        EXPECT_EQ(warnings(), std::vector<std::string>{kRigMissing});
        EXPECT_EQ(log().count(kRestored), 0u);
    }
}

TEST_F(GameManagerTest, AccessoryRestoreWithoutATruckOrWithAnUnknownIdFitsNothing) {
    GameManager* gm = Manager(Catalogue(2));
    // A handle: the truck is destroyed below, and a raw pointer to it would dangle.
    engine::Ref<engine::GameObject> truck = gm->instancet->gameObject();
    // The key is stored after the spawn, so the truck still has its default part. Fitting index 2
    // later would show as a changed child name.
    PlayerPrefs::SetInt(prefkeys::SelectedCar(AccessoryKind::Egzoz, "[Rig0]"), 2);
    log().clear();
    // No truck at all is a silent case, unlike an unknown id, which gets a warning.
    gm->ApplySavedAccessories(nullptr);
    EXPECT_TRUE(log().all().empty());

    // An id outside the catalogue names no truck: nothing is fitted, and it says why.
    gm->ID = 5;
    gm->ApplySavedAccessories(truck);
    Step();
    auto* code = truck->GetComponent<CarCode>();
    EXPECT_EQ(ChildNames(code->_position.Egzozposition.get()), std::vector<std::string>{"Egzoz0"});
    ASSERT_EQ(warnings().size(), 1u);
    EXPECT_NE(warnings()[0].find("GameManager: no accessories restored"), std::string::npos) << warnings()[0];
    EXPECT_EQ(log().count(kRestored), 0u);

    // A destroyed truck counts as none.
    log().clear();
    // The id is valid again, so the silence that follows can be put down to the destroyed truck
    // and not to the id.
    gm->ID = 0;
    engine::Destroy(truck.get());
    Step();
    ASSERT_TRUE(engine::IsNone(truck));
    gm->ApplySavedAccessories(truck);
    EXPECT_TRUE(log().all().empty());
}

TEST_F(GameManagerTest, PoseThatIsNotANumberIsNotSavedOverAGoodOne) {
    GameManager* gm = Manager(Catalogue(1));
    gm->instancet->SetPosition({4, 0, 9});
    gm->SaveCarPosition();
    // The first, good save logged its own line. Clearing it lets the checks below speak for the
    // second attempt alone.
    log().clear();
    gm->instancet->SetPosition({NAN, 0, 9});
    engine::Application::Pause(true);
    EXPECT_FLOAT_EQ(PlayerPrefs::GetFloat("SavedCarPosX"), 4);
    // The last saved store is checked as well as the current one, so a bad value cannot have been
    // written out and then put right.
    EXPECT_FLOAT_EQ(std::get<float>(PlayerPrefs::LastSaved().at("SavedCarPosX")), 4);
    EXPECT_FALSE(log().contains("Car position saved"));
    EXPECT_EQ(warnings().size(), 1u);
}

TEST_F(GameManagerTest, WithoutAStartPoseTheTruckStartsAtTheOriginAndResetLeavesItAlone) {
    auto* list = Catalogue(1);
    // This template is built by hand because Manager() would fill in the start pose.
    auto* t = engine::World::Get().Template("test/gm-nostart", [=] {
        auto* go = engine::GameObject::Create("GameManager");
        go->AddComponent<GameManager>()->list = list;
        return go;
    });
    GameManager* gm = engine::Instantiate(t)->GetComponent<GameManager>();
    ASSERT_TRUE(gm->instancet);
    ExpectNear(gm->instancet->position(), {0, 0, 0});
    EXPECT_EQ(warnings().size(), 1u);
    gm->instancet->SetPosition({8, 0, 8});
    gm->resetpos();
    ExpectNear(gm->instancet->position(), {8, 0, 8});
    // One warning came from the spawn and the second from the reset, which had nowhere to move the
    // truck and left it at (8, 0, 8).
    EXPECT_EQ(warnings().size(), 2u);
    EXPECT_FALSE(AnyPoseKey());
}

TEST_F(GameManagerTest, TruckThatCarriesItsRolloverWatchKeepsItsOwn) {
    auto* t = engine::World::Get().Template("test/watched", [] {
        auto* root = engine::GameObject::Create("Watched");
        root->AddComponent<CarManager1>()->NameLogo = "Watched";
        auto* body = engine::GameObject::Create("Body", root->transform());
        // The component sits on a child and carries the unusual value 3. A check of the root alone
        // would miss it and add a second one, and a replacement would lose the 3.
        body->AddComponent<TruckRolloverStatePersistence>()->uprightStableSeconds = 3;
        return root;
    });
    auto* list = engine::GameObject::Create("Catalogue")->AddComponent<vehicleList>();
    list->vehicles.emplace_back(t);
    GameManager* gm = Manager(list);
    ASSERT_TRUE(gm->instancet);
    const auto watches = gm->instancet->gameObject()->GetComponentsInChildren<TruckRolloverStatePersistence>(true);
    ASSERT_EQ(watches.size(), 1u);
    EXPECT_FLOAT_EQ(watches[0]->uprightStableSeconds, 3);
}

TEST_F(GameManagerTest, EmptyCatalogueEntrySpawnsNothingAndSaysSo) {
    auto* list = Catalogue(2);
    // Entry 1 exists but is empty, so CarID 1 is within range. The expected result is an error
    // naming that entry, not a fallback to entry 0.
    list->vehicles[1] = nullptr;
    PlayerPrefs::SetInt("CarID", 1);
    GameManager* gm = Manager(list);
    EXPECT_FALSE(gm->instancet);
    const auto errors = log().messages(engine::LogType::Error);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("catalogue entry 1"), std::string::npos) << errors[0];
}

// These names are what stored preferences are found by, so a changed spelling would leave existing
// values unread. The forms are not uniform: saveCar and carglass begin in lower case, and a bought
// part puts its index after the suffix.
TEST(PrefKeysTest, PerTruckKeyNames) {
    const std::string s = prefkeys::SuffixOf("Karvan600");
    EXPECT_EQ(s, "[Karvan600]");
    EXPECT_EQ(prefkeys::CarBought(s), "CarBought[Karvan600]");
    EXPECT_EQ(prefkeys::KindBought(AccessoryKind::Plack, s, 2), "PlackBought[Karvan600]2");
    EXPECT_EQ(prefkeys::SelectedCar(AccessoryKind::Wheel, s), "SelectedCarWheel[Karvan600]");
    EXPECT_EQ(prefkeys::SelectedCar(AccessoryKind::topyJ, s), "SelectedCartopyJ[Karvan600]");
    EXPECT_EQ(prefkeys::SaveCar(AccessoryKind::pichJ, s), "saveCarpichJ[Karvan600]");
    EXPECT_EQ(prefkeys::SelectedCarColor(s), "SelectedCarColor[Karvan600]");
    EXPECT_EQ(prefkeys::CarGlass(s), "carglass[Karvan600]");
    // The odometer key takes the plain truck name after an underscore, without the square brackets
    // the other keys use.
    EXPECT_EQ(prefkeys::TruckOdometer("Karvan600"), "TruckOdometer_Karvan600");
}

}  // namespace
