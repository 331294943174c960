// The rewarded video with the SDK answering on its own thread while the game
// steps frames: every reward is paid exactly once, and nothing races. Run
// under ThreadSanitizer by scripts/tsan-test.

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "engine/Engine.h"
#include "engine/ads/Morvik.h"
#include "game/app/FirstScene.h"
#include "game/app/RewardedScene.h"
#include "game/garage/GarageManager.h"
#include "tests/support/WorldTest.h"

using namespace engine;
using namespace engine::ads;

namespace {

class RewardedThreadTest : public testing_support::WorldTest {
protected:
    void SetUp() override {
        WorldTest::SetUp();
        Morvik::Reset();
        FirstScene::ResetState();
    }
    void TearDown() override {
        Morvik::Reset();
        FirstScene::ResetState();
        WorldTest::TearDown();
    }
};

TEST_F(RewardedThreadTest, EachRewardIsPaidOnceWhileCallbacksRaceTheFrame) {
    Morvik::SetDelivery(Delivery::Thread);
    Morvik::SetLatency(std::chrono::microseconds(50));
    GarageManager::SetFakeGold(0);
    auto* rewarded = GameObject::Create("Rewarded")->AddComponent<RewardedScene>();
    GameObject* panel = GameObject::Create("Reward");
    panel->SetActive(false);
    rewarded->panelreward = panel;
    // The start-up runs too: its answers come through the main-thread queue.
    GameObject::Create("FirstScene")->AddComponent<FirstScene>()->appKey = "key";

    constexpr int kRounds = 40;
    for (int round = 0; round < kRounds; ++round) {
        panel->SetActive(false);
        rewarded->Request();
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (!panel->activeSelf() && std::chrono::steady_clock::now() < deadline) Step();
        ASSERT_TRUE(panel->activeSelf()) << "round " << round;
    }
    ASSERT_TRUE(Morvik::WaitIdle());
    Step(3);
    EXPECT_EQ(GarageManager::FakeGold(), kRounds * RewardedScene::kReward);
    EXPECT_EQ(Morvik::CountOf(Call::ShowRewarded), kRounds);
    EXPECT_TRUE(FirstScene::isinit);
}

TEST_F(RewardedThreadTest, AComponentDestroyedWhileItsAnswersAreOnTheWay) {
    Morvik::SetDelivery(Delivery::Thread);
    Morvik::SetLatency(std::chrono::microseconds(200));
    GarageManager::SetFakeGold(0);
    for (int i = 0; i < 20; ++i) {
        auto* rewarded = GameObject::Create("Rewarded")->AddComponent<RewardedScene>();
        rewarded->Request();
        Step();  // the video may be shown here; its reward is still on the way
        DestroyImmediate(rewarded->gameObject());
    }
    ASSERT_TRUE(Morvik::WaitIdle());
    Step(2);
    EXPECT_EQ(GarageManager::FakeGold(), 0) << "no component lived to read a reward";
}

}  // namespace
