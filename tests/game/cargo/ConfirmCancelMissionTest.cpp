/*
 * Checks the component that confirms a mission cancel in three situations: no manager exists, the
 * cancel is refused, and the cancel goes through. SetUp builds only the panel and the component,
 * so the first test runs without a manager; the other two call StartHitchedMission before they
 * confirm. Results are read from the panel, the manager, the gold balance, the log and the saved
 * preferences.
 */
#include "game/cargo/ConfirmCancelMission.h"

#include <gtest/gtest.h>

#include "game/cargo/DestinationSave.h"
#include "game/garage/GarageManager.h"
#include "tests/game/cargo/TruckAttachRig.h"

namespace {

using namespace engine;
using namespace cargo_rig;

constexpr const char* kNoManager = "CargoManager پیدا نشد!";
constexpr const char* kRefused = "لغو مأموریت انجام نشد. موجودی سکه یا وضعیت تریلر را بررسی کن.";
constexpr const char* kDone = "ماموریت با موفقیت لغو شد.";

class ConfirmCancelMissionTest : public testing_support::WorldTest {
protected:
    void SetUp() override {
        WorldTest::SetUp();
        DefineTags();
        panel = GameObject::Create("CancelPanel");
        confirm = GameObject::Create("ConfirmCancel", panel->transform())->AddComponent<ConfirmCancelMission>();
        confirm->cancelPanel = panel;
    }
    void StartHitchedMission() {
        manager = MakeManager();
        truck = MakeTruck();
        trailer = MakeTrailer();
        Step();
        HitchForMission(manager, truck, trailer);
    }
    GameObject* panel = nullptr;
    ConfirmCancelMission* confirm = nullptr;
    CargoManager* manager = nullptr;
    Truck truck;
    Trailer trailer;
};

TEST_F(ConfirmCancelMissionTest, WithoutManagerReportsAndLeavesThePanel) {
    confirm->ConfirmCancel();
    EXPECT_EQ(log().messages(LogType::Error), std::vector<std::string>{kNoManager});
    EXPECT_TRUE(panel->activeSelf());
}

TEST_F(ConfirmCancelMissionTest, RefusedCancelKeepsThePanelOpen) {
    StartHitchedMission();
    // One coin below the price is the nearest balance that must be refused; at a cost of 100 it
    // stays at 99.
    GarageManager::SetFakeGold(manager->cancelCost - 1);
    confirm->ConfirmCancel();
    const auto warnings = log().messages(LogType::Warning);
    ASSERT_FALSE(warnings.empty());
    // Earlier steps may warn too, so only the last warning is compared.
    EXPECT_EQ(warnings.back(), kRefused);
    EXPECT_TRUE(panel->activeSelf());
    EXPECT_TRUE(manager->cargoActive);
    EXPECT_EQ(GarageManager::FakeGold(), manager->cancelCost - 1);
    EXPECT_FALSE(log().contains(kDone));
}

TEST_F(ConfirmCancelMissionTest, CancelClosesThePanelAndKeepsTheChosenDestination) {
    StartHitchedMission();
    // Stored before the cancel and read from the last save afterwards, so a cancel that cleared
    // the choice would fail here.
    PlayerPrefs::SetInt(DestinationSave::SaveKey, 1);
    // Exactly the price is enough and leaves 0.
    GarageManager::SetFakeGold(manager->cancelCost);
    confirm->ConfirmCancel();
    EXPECT_FALSE(panel->activeSelf());
    EXPECT_TRUE(log().contains(kDone));
    EXPECT_FALSE(manager->cargoActive);
    EXPECT_EQ(GarageManager::FakeGold(), 0);
    EXPECT_EQ(std::get<int>(PlayerPrefs::LastSaved().at(DestinationSave::SaveKey)), 1);
}

}  // namespace
