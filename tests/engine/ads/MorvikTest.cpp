// The advertising SDK stand-in: scripted outcomes, records, the three
// deliveries and callbacks dropped once their owner has gone.

#include "engine/ads/Morvik.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "engine/core/Transform.h"

using namespace engine::ads;

namespace {

// Morvik keeps its scripts, defaults, delivery mode and records in static state, so each test
// resets it on the way in and on the way out. Without that, an outcome scripted by one test could
// answer a call of the next. owner_ is the lifetime token handed over with each request: it lives
// as long as the fixture, so the callbacks tied to it are delivered.
class MorvikTest : public testing::Test {
protected:
    void SetUp() override { Morvik::Reset(); }
    void TearDown() override { Morvik::Reset(); }
    std::shared_ptr<int> owner_ = std::make_shared<int>(0);
};

TEST_F(MorvikTest, ScriptedOutcomesComeInOrderThenTheDefault) {
    // Two outcomes are scripted for three calls. The first two calls use them up and the third
    // falls back to the default, which is success after a reset.
    Morvik::Script(Call::Initialize, {Outcome::Fail, Outcome::Fail});
    std::vector<std::string> seen;
    for (int i = 0; i < 3; ++i)
        Morvik::Initialize("key", owner_, [&](std::string) { seen.push_back("ok"); },
                           [&](AdNetworkError e) { seen.push_back("fail:" + std::to_string(e.code)); });
    EXPECT_EQ(seen, (std::vector<std::string>{"fail:2", "fail:2", "ok"}));
    const auto records = Morvik::Records();
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[0].call, Call::Initialize);
    EXPECT_EQ(records[0].argument, "key");
}

TEST_F(MorvikTest, RewardedShowNeedsAResponseTheSdkGaveAndShowsItOnce) {
    std::string id;
    Morvik::RequestRewardedVideo("zone", owner_, [&](std::string r) { id = r; }, [](std::string) {});
    ASSERT_FALSE(id.empty());
    struct Case {
        Outcome outcome;
        std::string responseId;
        std::string expected;
    };
    // A response can be shown only once, so three are requested up front: id serves the first two
    // rows, again the fourth and third the last.
    std::string again;
    Morvik::RequestRewardedVideo("zone", owner_, [&](std::string r) { again = r; }, [](std::string) {});
    std::string third;
    Morvik::RequestRewardedVideo("zone", owner_, [&](std::string r) { third = r; }, [](std::string) {});
    // The order of the rows matters: the second row repeats the id of the first and is refused
    // only because the first has already shown it.
    const Case cases[] = {
        {Outcome::Success, id, "open reward close "},
        {Outcome::Success, id, "error:no rewarded video with that response id "},  // shown already
        {Outcome::Success, "", "error:no rewarded video with that response id "},
        {Outcome::ClosedWithoutReward, again, "open close "},
        {Outcome::RewardedTwice, third, "open reward reward close "},
    };
    for (const Case& c : cases) {
        // One outcome is scripted just before each show. The last two rows also prove that nothing
        // scripted for a refused row is left over to answer them first.
        Morvik::Script(Call::ShowRewarded, {c.outcome});
        // The string is new for each row and is compared straight after the call, which works
        // because callbacks run inside the call until another delivery is set.
        std::string events;
        Morvik::ShowRewardedVideo(c.responseId, owner_, [&] { events += "open "; }, [&] { events += "reward "; },
                                  [&] { events += "close "; }, [&](std::string m) { events += "error:" + m + " "; });
        EXPECT_EQ(events, c.expected) << c.responseId;
    }
}

TEST_F(MorvikTest, RequestsAnswerNoFillAndNativeShowsOpenAnAdvertisement) {
    // A default answers each call of its kind until it is changed, while a scripted outcome is
    // used up by one call.
    Morvik::SetDefault(Call::RequestNative, Outcome::NoFill);
    std::string error;
    Morvik::RequestNativeBanner("zone", owner_, [](NativeResponse) {}, [&](std::string m) { error = m; });
    EXPECT_EQ(error, "no fill");

    Morvik::SetDefault(Call::RequestNative, Outcome::Success);
    NativeResponse response;
    Morvik::RequestNativeBanner("zone", owner_, [&](NativeResponse r) { response = r; }, [](std::string) {});
    NativeAdPtr ad;
    engine::GameObject* holder = engine::GameObject::Create("NativeBanner");
    // The caller is passed as a component, and the record keeps the name of its game object,
    // checked below as "NativeBanner".
    const engine::Component* caller = holder->transform();
    Morvik::ShowNativeBanner(response.responseId, caller, owner_, [&](NativeAdPtr a) { ad = a; },
                             [](const AdError*) {});
    ASSERT_TRUE(ad);
    EXPECT_FALSE(ad->description.empty());
    ASSERT_TRUE(ad->landscapeBannerImage && ad->iconImage);
    EXPECT_EQ(Morvik::Records().back().caller, "NativeBanner");

    Morvik::Script(Call::ShowNative, {Outcome::Fail});
    std::string shown;
    // The error comes as a pointer, so the callback checks it before use. A null error would give
    // "none" and fail the comparison.
    Morvik::ShowNativeBanner(response.responseId, caller, owner_, [](NativeAdPtr) {},
                             [&](const AdError* e) { shown = e ? e->ToString() : "none"; });
    EXPECT_EQ(shown, "AdError(3): native banner could not be shown");
}

TEST_F(MorvikTest, QueuedCallbacksWaitForDeliverAndSkipAGoneOwner) {
    Morvik::SetDelivery(Delivery::Queued);
    int calls = 0;
    auto gone = std::make_shared<int>(0);
    Morvik::Initialize("key", owner_, [&](std::string) { ++calls; }, [](AdNetworkError) {});
    Morvik::Initialize("key", gone, [&](std::string) { ++calls; }, [](AdNetworkError) {});
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(Morvik::Pending(), 2);
    // This drops the only strong reference the test holds, and it must happen before Deliver: the
    // owner is looked at when the callback is due, not when the call is made.
    gone.reset();
    // The count covers callbacks taken off the queue, the dropped one included: two are taken but
    // calls rises only to 1.
    EXPECT_EQ(Morvik::Deliver(), 2);
    EXPECT_EQ(calls, 1) << "the callback of an owner that has gone is dropped";
    EXPECT_EQ(Morvik::Pending(), 0);
}

TEST_F(MorvikTest, ThreadDeliveryCallsBackOnTheSdksOwnThread) {
    Morvik::SetDelivery(Delivery::Thread);
    // Atomic because the SDK's thread writes it while this thread owns it and reads it later.
    std::atomic<bool> onOtherThread{false};
    const auto main = std::this_thread::get_id();
    Morvik::Initialize("key", owner_, [&](std::string) { onOtherThread = std::this_thread::get_id() != main; },
                       [](AdNetworkError) {});
    // The callback holds references to locals of this test, so the test must not read them or
    // return before the wait has succeeded.
    ASSERT_TRUE(Morvik::WaitIdle());
    EXPECT_TRUE(onOtherThread);
    EXPECT_EQ(Morvik::Records().front().thread, main) << "the call itself is recorded on the caller's thread";
}

// The wait for idle answers without the lock when nothing is queued or
// running: it must still see each callback queued, taken or finished.
TEST_F(MorvikTest, WaitIdleIsIdleOnlyWhenNoCallbackIsQueuedOrRunning) {
    Morvik::SetDelivery(Delivery::Queued);
    int calls = 0;
    Morvik::Initialize("key", owner_, [&](std::string) { ++calls; }, [](AdNetworkError) {});
    // Nobody calls Deliver during the wait, so it has to run its full 20 ms and give up.
    EXPECT_FALSE(Morvik::WaitIdle(std::chrono::milliseconds(20))) << "a queued callback is waiting";
    EXPECT_EQ(Morvik::Deliver(), 1);
    EXPECT_TRUE(Morvik::WaitIdle(std::chrono::milliseconds(0)));

    Morvik::SetDelivery(Delivery::Thread);
    // The latency keeps the callback outstanding while the zero wait below looks at it. Without it
    // the thread might already be done, and the expected false would depend on timing.
    Morvik::SetLatency(std::chrono::milliseconds(30));
    for (int round = 0; round < 3; ++round) {
        int seen = 0;  // written on the SDK's thread, read here once idle
        Morvik::Initialize("key", owner_, [&](std::string) { seen = 1; }, [](AdNetworkError) {});
        EXPECT_FALSE(Morvik::WaitIdle(std::chrono::milliseconds(0))) << "the callback is queued or running";
        ASSERT_TRUE(Morvik::WaitIdle());
        EXPECT_EQ(seen, 1) << "idle only once the callback has run";
    }
    // The three threaded rounds write to seen, so calls still holds the single queued delivery.
    EXPECT_EQ(calls, 1);
}

TEST_F(MorvikTest, PresetsNameThePlayersChoices) {
    for (const std::string& name : Morvik::PresetNames()) {
        // Each preset is applied to a fresh state, so none can lean on settings left by the one
        // before.
        Morvik::Reset();
        EXPECT_TRUE(Morvik::UsePreset(name)) << name;
    }
    EXPECT_FALSE(Morvik::UsePreset("sometimes"));
    Morvik::Reset();
    ASSERT_TRUE(Morvik::UsePreset("no-reward"));
    std::string id, events;
    Morvik::RequestRewardedVideo("zone", owner_, [&](std::string r) { id = r; }, [](std::string) {});
    Morvik::ShowRewardedVideo(id, owner_, [] {}, [&] { events += "reward"; }, [&] { events += "close"; },
                              [](std::string) {});
    EXPECT_EQ(events, "close");
}

}  // namespace
