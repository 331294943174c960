// The rewarded video: the mailbox that the SDK's callbacks post into, the
// per-frame pass that opens the panels, pays the coins and loads a scene.

#include "game/app/RewardedScene.h"

#include <gtest/gtest.h>

#include "tests/game/app/AdsFixture.h"
#include "game/garage/GarageManager.h"

using namespace engine;
using namespace engine::ads;
using varnel::Brennix;

namespace {

// Tests drive the component either through the SDK or by putting values straight into its mailbox,
// sc. Both ways take effect only in a later frame, so a Step separates each post from its check.
class RewardedSceneTest : public testing_support::AdsTest {
protected:
    void SetUp() override {
        AdsTest::SetUp();
        SceneManager::LoadSceneNow("app-0");
        // A reward is worth 1000, so the balance tells the outcomes apart: 500 is unpaid, 1500 is
        // paid once and 2500 would be paid twice.
        GarageManager::SetFakeGold(500);
        rewarded = GameObject::Create("Rewarded")->AddComponent<RewardedScene>();
        rewarded->ZONE_ID = "0123456789abcdef01234567";
        load = Panel("Loading");
        reward = Panel("Reward");
        error = Panel("Error");
        rewarded->panelload = load;
        rewarded->panelreward = reward;
        rewarded->panelerror = error;
        // One frame passes before the test body, so the component has started when a test reaches
        // into its mailbox.
        Step();
    }
    // Lists the ids in the order of the calls. A show that failed is recorded too, so the size
    // counts attempts and not videos that were seen.
    std::vector<std::string> ShownIds() const {
        std::vector<std::string> ids;
        for (const auto& r : Morvik::Records())
            if (r.call == Call::ShowRewarded) ids.push_back(r.argument);
        return ids;
    }
    // Builds the std::string explicitly so that the value holds a text. The per-frame pass looks
    // at the type as well as the key, and a value of another type under the right key is ignored.
    static Brennix::Value T(const char* s) { return Brennix::Value{std::string(s)}; }

    RewardedScene* rewarded = nullptr;
    GameObject *load = nullptr, *reward = nullptr, *error = nullptr;
};

TEST_F(RewardedSceneTest, RewardTable) {
    struct Case {
        const char* what;
        bool riward, loado;
        bool rewardPostedTwice;  // a second "reward" reaches the mailbox before the frame
        int coinsAfter;
        const char* sceneAfter;
    };
    const Case cases[] = {
        {"paid once", true, false, false, 1500, "app-0"},
        {"a duplicate before the frame is dropped", true, false, true, 1500, "app-0"},
        {"not paid when riward is off", false, false, false, 500, "app-0"},
        {"paid, then build index 2 loaded", true, true, false, 1500, "app-2"},
    };
    for (const Case& c : cases) {
        // This load takes away the objects that SetUp made, so the loop works with its own
        // component and panel and must not touch the fixture's pointers.
        SceneManager::LoadSceneNow("app-0");
        GarageManager::SetFakeGold(500);
        auto* r = GameObject::Create("Rewarded")->AddComponent<RewardedScene>();
        GameObject* panel = Panel("Reward");
        r->panelreward = panel;
        r->riward = c.riward;
        r->loado = c.loado;
        Step();
        // Calls the SDK's callback by hand, which leaves a "reward" in the mailbox for the next
        // frame. With the second call below, the balance still has to be 1500 and not 2500.
        RewardedScene::revard(*r->sc);
        if (c.rewardPostedTwice) RewardedScene::revard(*r->sc);
        // Puts in the id that a real show would have left, so that the emptiness check below
        // covers its removal together with the reward.
        r->sc->addobj(T("respid"), T("morvik-rv-7"), true);
        Step();
        EXPECT_EQ(GarageManager::FakeGold(), c.coinsAfter) << c.what;
        EXPECT_EQ(SceneManager::GetActiveScene().name(), c.sceneAfter) << c.what;
        if (!c.loado) {  // (a load replaced the scene with its panel and component)
            EXPECT_TRUE(panel->activeSelf()) << c.what;
            EXPECT_TRUE(r->sc->GetEnumerator().empty()) << c.what << ": reward and respid removed";
            // An entry that stayed in the mailbox would be paid again in this frame.
            Step();
            EXPECT_EQ(GarageManager::FakeGold(), c.coinsAfter) << c.what << ": nothing more on the next frame";
        }
    }
}

TEST_F(RewardedSceneTest, RequestShowRewardThroughTheSdk) {
    rewarded->Request();
    EXPECT_TRUE(load->activeSelf());
    ASSERT_EQ(Morvik::Records().back().argument, "0123456789abcdef01234567");
    Step();  // "show" is read: the video is shown, the loading panel closes
    EXPECT_FALSE(load->activeSelf());
    // Fatal, because the next line indexes the list.
    ASSERT_EQ(ShownIds().size(), 1u);
    EXPECT_EQ(ShownIds()[0], "morvik-rv-1");
    Step();  // the reward posted during the show is paid
    EXPECT_TRUE(reward->activeSelf());
    EXPECT_EQ(GarageManager::FakeGold(), 1500);
    EXPECT_FALSE(error->activeSelf());
}

TEST_F(RewardedSceneTest, TwoResponsesBeforeOneFrameGiveOneShowOfTheFirst) {
    Morvik::SetDelivery(Delivery::Queued);
    rewarded->Request();
    rewarded->Request();
    // Both answers are posted here, before any frame has read the mailbox. The first id is kept,
    // and the extra frame below shows that the second response is dropped and not merely
    // postponed.
    Morvik::Deliver();
    Step();
    EXPECT_EQ(ShownIds(), (std::vector<std::string>{"morvik-rv-1"}));
    Step();
    EXPECT_EQ(ShownIds().size(), 1u);
}

TEST_F(RewardedSceneTest, AVideoClosedWithoutRewardDoesNotBlockTheNextOne) {
    Morvik::Script(Call::ShowRewarded, {Outcome::ClosedWithoutReward});
    rewarded->Request();
    Step(2);
    EXPECT_EQ(GarageManager::FakeGold(), 500);
    // std::get throws if the entry is not a text, so this checks the type as well as the id.
    // Nothing removed the id because that happens when a reward is handled, and none came.
    EXPECT_EQ(std::get<std::string>((*rewarded->sc)[T("respid")]), "morvik-rv-1") << "left behind by the show";
    rewarded->Request();  // drops the left-over id, so the new response's id is kept
    Step(2);
    EXPECT_EQ(ShownIds(), (std::vector<std::string>{"morvik-rv-1", "morvik-rv-2"}));
    EXPECT_EQ(GarageManager::FakeGold(), 1500);
}

TEST_F(RewardedSceneTest, ErrorsOpenTheErrorPanelAndTheFirstScenesLabel) {
    struct Case {
        const char* what;
        Call call;
        Outcome outcome;
        const char* message;
        int shows;
    };
    const Case cases[] = {
        {"request finds no video", Call::RequestRewarded, Outcome::NoFill, "no fill", 0},
        {"request fails", Call::RequestRewarded, Outcome::Fail, "rewarded video request failed", 0},
        {"show fails", Call::ShowRewarded, Outcome::Fail, "rewarded video could not be shown", 1},
    };
    for (const Case& c : cases) {
        // The same component serves all three cases, so the records, the stored error and the
        // panel are cleared by hand. Otherwise a later case could pass on what an earlier one left
        // behind.
        Morvik::Reset();
        FirstScene::error.reset();
        error->SetActive(false);
        Morvik::Script(c.call, {c.outcome});
        rewarded->Request();
        // The failing show needs both frames: the video is tried in the first, and its error can
        // be picked up in the second. The request errors use the same wait.
        Step(2);
        EXPECT_TRUE(error->activeSelf()) << c.what;
        EXPECT_FALSE(load->activeSelf()) << c.what;
        ASSERT_TRUE(FirstScene::error) << c.what;
        EXPECT_EQ(FirstScene::error->message, c.message) << c.what;
        EXPECT_EQ(static_cast<int>(ShownIds().size()), c.shows) << c.what;
        EXPECT_EQ(GarageManager::FakeGold(), 500) << c.what;
    }
}

TEST_F(RewardedSceneTest, AValueThatIsNotATextIsLeftAndIgnored) {
    rewarded->sc->addobj(T("reward"), Brennix::Value{std::int32_t{1}}, true);
    // Both keys are ones the pass looks for, but they hold an integer and a boolean. The size of 2
    // after two frames shows that they are neither acted on nor removed.
    rewarded->sc->addobj(T("show"), Brennix::Value{true}, true);
    Step(2);
    EXPECT_EQ(GarageManager::FakeGold(), 500);
    EXPECT_FALSE(reward->activeSelf());
    EXPECT_EQ(rewarded->sc->GetEnumerator().size(), 2u);
    EXPECT_EQ(Morvik::CountOf(Call::ShowRewarded), 0);
}

TEST_F(RewardedSceneTest, ACallbackAfterTheComponentHasGoneFindsNoMailbox) {
    // Queued delivery holds the answer back, so that the component can be destroyed between its
    // request and the reply. From then on the test must not use the rewarded pointer.
    Morvik::SetDelivery(Delivery::Queued);
    rewarded->Request();
    DestroyImmediate(rewarded->gameObject());
    Morvik::Deliver();  // the mailbox went with the component: the answer is dropped
    Step(2);
    EXPECT_EQ(GarageManager::FakeGold(), 500);
}

}  // namespace
