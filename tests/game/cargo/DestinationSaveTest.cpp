/*
 * Checks how a chosen destination is shown, stored, restored, cleared and completed. A registered
 * scene builds three destinations and a chooser on each load, and the tests reach that chooser
 * through its static Instance. Shown turns the three objects into an array of flags, while the
 * save counter and the stored index tell whether an operation wrote anything. A second Load within
 * a test stands for a fresh start with the same preferences.
 */
#include "game/cargo/DestinationSave.h"

#include <gtest/gtest.h>

#include <array>

#include "engine/prefs/PlayerPrefs.h"
#include "tests/support/WorldTest.h"

namespace {

using namespace engine;

constexpr const char* kInvalid = "شماره مقصد معتبر نیست.";

// A scene with three destinations and their chooser, built again on every load.
struct ChooserScene {
    static constexpr const char* kName = "DestinationChooserTest";
    static void Register() {
        // SetUp runs for each test, but the scene name is registered once per process.
        static bool done = false;
        if (done) return;
        done = true;
        SceneManager::RegisterScene(kName, [] {
            auto* chooser = GameObject::Create("Chooser")->AddComponent<DestinationSave>();
            for (int i = 0; i < 3; ++i)
                chooser->destinations.push_back(GameObject::Create("Destination" + std::to_string(i)));
        });
    }
    // Needs a loaded scene and three live destinations, because it follows Instance and each entry
    // without a null test.
    static std::array<bool, 3> Shown() {
        std::array<bool, 3> out{};
        auto* chooser = DestinationSave::Instance.get();
        for (int i = 0; i < 3; ++i) out[i] = chooser->destinations[i]->activeSelf();
        return out;
    }
};

class DestinationSaveTest : public testing_support::WorldTest {
protected:
    void SetUp() override {
        WorldTest::SetUp();
        ChooserScene::Register();
    }
    // Replaces the scene, so a chooser pointer from an earlier Load must not be used afterwards.
    DestinationSave* Load() {
        SceneManager::LoadSceneNow(ChooserScene::kName);
        return DestinationSave::Instance.get();
    }
};

TEST_F(DestinationSaveTest, NothingStoredShowsNoDestination) {
    Load();
    EXPECT_EQ(ChooserScene::Shown(), (std::array<bool, 3>{false, false, false}));
}

TEST_F(DestinationSaveTest, SelectShowsOnlyThatOneStoresItAndSurvivesAReload) {
    auto* chooser = Load();
    // Taken after the load, so the difference of one below belongs to the selection alone.
    const auto saves = PlayerPrefs::SaveCount();
    chooser->SelectDestination(1);
    EXPECT_EQ(ChooserScene::Shown(), (std::array<bool, 3>{false, true, false}));
    EXPECT_EQ(PlayerPrefs::SaveCount(), saves + 1);
    EXPECT_EQ(std::get<int>(PlayerPrefs::LastSaved().at("SelectedDestination")), 1);

    Load();  // a new scene: the stored choice is shown again by the new chooser
    EXPECT_EQ(ChooserScene::Shown(), (std::array<bool, 3>{false, true, false}));
}

TEST_F(DestinationSaveTest, IndexOutsideTheArrayWarnsAndChangesNothing) {
    auto* chooser = Load();
    // A valid choice comes first, so a bad index has something to disturb: 2 must stay both shown
    // and stored.
    chooser->SelectDestination(2);
    for (int bad : {3, -1, 1000}) {
        // Cleared for each index, so one warning per bad value is counted.
        log().clear();
        const auto saves = PlayerPrefs::SaveCount();
        chooser->SelectDestination(bad);
        EXPECT_EQ(log().count(kInvalid), 1u) << bad;
        EXPECT_EQ(ChooserScene::Shown(), (std::array<bool, 3>{false, false, true})) << bad;
        EXPECT_EQ(PlayerPrefs::GetInt("SelectedDestination", -1), 2) << bad;
        EXPECT_EQ(PlayerPrefs::SaveCount(), saves) << bad;
    }
}

TEST_F(DestinationSaveTest, StoredIndexOutsideTheArrayShowsNone) {
    // 3 is the first index past the end of three entries; -5 lies below the start.
    for (int stored : {3, -5}) {
        PlayerPrefs::SetInt("SelectedDestination", stored);
        Load();
        EXPECT_EQ(ChooserScene::Shown(), (std::array<bool, 3>{false, false, false})) << stored;
    }
}

TEST_F(DestinationSaveTest, ClearForgetsTheChoiceButLeavesTheObjects) {
    auto* chooser = Load();
    chooser->SelectDestination(0);
    const auto saves = PlayerPrefs::SaveCount();
    chooser->ClearSavedDestination();
    EXPECT_FALSE(PlayerPrefs::HasKey("SelectedDestination"));
    EXPECT_EQ(PlayerPrefs::SaveCount(), saves + 1);
    EXPECT_EQ(ChooserScene::Shown(), (std::array<bool, 3>{true, false, false}));
}

TEST_F(DestinationSaveTest, CompleteHidesThatDestinationAndForgetsTheChoice) {
    auto* chooser = Load();
    chooser->SelectDestination(2);
    const auto saves = PlayerPrefs::SaveCount();
    // Out-of-range completions must neither save nor drop the stored 2.
    for (int bad : {-1, 3}) chooser->CompleteDestination(bad);
    EXPECT_EQ(PlayerPrefs::SaveCount(), saves);
    EXPECT_EQ(PlayerPrefs::GetInt("SelectedDestination", -1), 2);

    chooser->CompleteDestination(2);
    EXPECT_EQ(ChooserScene::Shown(), (std::array<bool, 3>{false, false, false}));
    EXPECT_FALSE(PlayerPrefs::HasKey("SelectedDestination"));
    EXPECT_EQ(PlayerPrefs::SaveCount(), saves + 1);
}

TEST_F(DestinationSaveTest, EmptyEntriesAreSkipped) {
    auto* chooser = Load();
    // Emptying the slot keeps the array at three entries, so index 0 is still in range and is
    // stored without a warning.
    DestroyImmediate(chooser->destinations[0].get());
    chooser->SelectDestination(0);  // the slot exists, its object is gone
    EXPECT_EQ(PlayerPrefs::GetInt("SelectedDestination", -1), 0);
    chooser->SelectDestination(1);
    EXPECT_TRUE(chooser->destinations[1]->activeSelf());
    EXPECT_FALSE(log().contains(kInvalid));
}

TEST_F(DestinationSaveTest, ASecondChooserInTheSameSceneRemovesItself) {
    // These are Ref handles because both objects are destroyed during the test, and a Ref can
    // still be tested then.
    Ref<DestinationSave> first = Load();
    Ref<GameObject> extra = GameObject::Create("ExtraChooser");
    extra->AddComponent<DestinationSave>();
    // The extra chooser's removal is checked only after a full step.
    Step();
    EXPECT_EQ(DestinationSave::Instance.get(), first.get());
    EXPECT_FALSE(extra);

    // The next scene's chooser takes over from the destroyed one.
    DestinationSave* next = Load();
    EXPECT_FALSE(first);
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(next->name(), "Chooser");
}

}  // namespace
