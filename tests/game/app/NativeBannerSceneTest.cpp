// The native banner across network changes, its request and show errors, and
// the description shaped for a renderer without shaping.

#include "game/app/NativeBannerScene.h"

#include <gtest/gtest.h>

#include "engine/ui/RtlShaper.h"
#include "tests/game/app/AdsFixture.h"

using namespace engine;
using namespace engine::ads;

namespace {

// The pointers stay null until Make runs, so each test calls Make before it steps or reads a view.
class NativeBannerSceneTest : public testing_support::AdsTest {
protected:
    void SetUp() override {
        AdsTest::SetUp();
        SceneManager::LoadSceneNow("app-0");
    }
    // The banner component with its panel and views; `online` is the network when it is created.
    void Make(bool online) {
        // The network is set before the holder is activated at the end, so the component's first
        // frame already sees the intended state.
        SetNetwork(online);
        panel = Panel("BannerPanel");
        image = GameObject::Create("Image", panel->transform())->AddComponent<RawImage>();
        icon = GameObject::Create("Icon", panel->transform())->AddComponent<RawImage>();
        body = GameObject::Create("Body", panel->transform())->AddComponent<Text>();
        action = GameObject::Create("Action", panel->transform());
        // Fields are set before the component wakes, as a scene load does.
        GameObject* holder = GameObject::Create("Banner");
        holder->SetActive(false);
        banner = holder->AddComponent<NativeBannerScene>();
        banner->ZONE_ID = "fedcba9876543210fedcba98";
        banner->raw = image;
        banner->AdIcon = icon;
        banner->tex = body;
        banner->callToAction = action;
        banner->bannerPanel = panel;
        holder->SetActive(true);
    }
    static void SetNetwork(bool online) {
        Platform::SetInternetReachability(online ? NetworkReachability::ReachableViaCarrierDataNetwork
                                                 : NetworkReachability::NotReachable);
    }
    // True only when both textures and the text are gone. A false result therefore proves no more
    // than that one of the three is filled, which is why the online checks compare each view by
    // itself.
    bool Cleared() const { return !image->texture && !icon->texture && body->text.empty(); }

    NativeBannerScene* banner = nullptr;
    GameObject *panel = nullptr, *action = nullptr;
    RawImage *image = nullptr, *icon = nullptr;
    Text* body = nullptr;
};

// Goes through offline, online, offline and online again on one component, so each phase starts
// from what the last one left. The request count rises only on a change to online: 0, then 1, then
// 2.
TEST_F(NativeBannerSceneTest, ShownWhileOnlineAndClearedOffline) {
    Make(false);
    Step(3);
    EXPECT_FALSE(panel->activeSelf());
    EXPECT_EQ(Morvik::CountOf(Call::RequestNative), 0) << "no request while offline";

    SetNetwork(true);
    Step();  // online: panel shown, request answered; the response reaches the component next frame
    EXPECT_TRUE(panel->activeSelf());
    EXPECT_EQ(Morvik::CountOf(Call::RequestNative), 1);
    EXPECT_EQ(Morvik::Records().back().argument, "fedcba9876543210fedcba98");
    Step(3);  // response stored, show called, advertisement opened
    EXPECT_TRUE(log().contains("Morvik native banner: on response"));
    EXPECT_TRUE(log().contains("Morvik native banner displayed and click targets registered."));
    ASSERT_TRUE(banner->nativeAd);
    EXPECT_EQ(Morvik::CountOf(Call::ShowNative), 1);
    EXPECT_EQ(Morvik::Records().back().caller, "Banner");
    EXPECT_EQ(body->text, RtlShaper::Fix(banner->nativeAd->description, false, true));
    // The check above takes its expected text from the shaper itself and would pass whatever the
    // shaper returned. This one looks for two fixed digits, so it fails if the digits are not
    // converted.
    EXPECT_NE(body->text.find("\u06F2\u06F0"), std::string::npos) << "the digits of the description are Persian";
    EXPECT_EQ(image->texture, banner->nativeAd->landscapeBannerImage);
    EXPECT_EQ(icon->texture, banner->nativeAd->iconImage);
    EXPECT_EQ(banner->nativeAd->bodyView.get(), body->gameObject());
    EXPECT_EQ(banner->nativeAd->callToActionView.get(), action);
    // Three spare frames would reveal a component that shows its advertisement on each frame.
    Step(3);
    EXPECT_EQ(Morvik::CountOf(Call::ShowNative), 1) << "shown once while it stays online";

    SetNetwork(false);
    Step();
    EXPECT_FALSE(panel->activeSelf());
    EXPECT_TRUE(Cleared());
    EXPECT_FALSE(banner->nativeAd);
    EXPECT_FALSE(banner->nativeA);

    SetNetwork(true);
    // Four frames cover the whole path seen above: one for the request and three for the response,
    // the show and the opening.
    Step(4);
    EXPECT_TRUE(panel->activeSelf());
    EXPECT_EQ(Morvik::CountOf(Call::RequestNative), 2) << "a new advertisement after going online again";
    EXPECT_FALSE(Cleared());
}

TEST_F(NativeBannerSceneTest, ARequestErrorIsLoggedAndAskedAgainOnlyAfterANetworkChange) {
    // The script holds one outcome, so only the first request goes unfilled; the second, after the
    // network change, is answered normally.
    Morvik::Script(Call::RequestNative, {Outcome::NoFill});
    Make(true);
    Step(5);
    EXPECT_TRUE(log().contains("Morvik native banner request error: no fill"));
    // Five online frames with a single request show that the error does not start a retry, and
    // without a response there is nothing to show.
    EXPECT_EQ(Morvik::CountOf(Call::RequestNative), 1);
    EXPECT_EQ(Morvik::CountOf(Call::ShowNative), 0);
    SetNetwork(false);
    Step();
    SetNetwork(true);
    Step(4);
    EXPECT_EQ(Morvik::CountOf(Call::RequestNative), 2);
    EXPECT_TRUE(banner->nativeAd);
}

TEST_F(NativeBannerSceneTest, AShowErrorMakesTheNextFrameShowTheSameResponseAgain) {
    // Only the first show fails. The second has no scripted outcome left and succeeds, which is
    // why an advertisement is open at the end.
    Morvik::Script(Call::ShowNative, {Outcome::Fail});
    Make(true);
    Step(6);
    EXPECT_TRUE(log().contains("Morvik native banner show error: AdError(3): native banner could not be shown"));
    std::vector<std::string> shown;
    for (const auto& r : Morvik::Records())
        if (r.call == Call::ShowNative) shown.push_back(r.argument);
    ASSERT_EQ(shown.size(), 2u);
    // Equal arguments mean that the stored response was used twice, not replaced by that of a new
    // request.
    EXPECT_EQ(shown[0], shown[1]);
    EXPECT_TRUE(banner->nativeAd);
    EXPECT_FALSE(log().contains("fedcba9876543210fedcba98")) << "the zone id is never logged";
}

TEST_F(NativeBannerSceneTest, AShowErrorWithoutARecordSaysUnknownError) {
    Make(true);
    Step();
    // The handler is called directly with a null record, and the flag is read before another frame
    // can change it.
    banner->OnAdError(nullptr);
    EXPECT_TRUE(log().contains("Morvik native banner show error: Unknown error"));
    EXPECT_FALSE(banner->showRequested);
}

TEST_F(NativeBannerSceneTest, AnOpenedAdvertisementIsIgnoredOfflineOrWhenNone) {
    Make(true);
    // A single frame sends the request, but its response reaches the component only on the next.
    // No advertisement of its own is open yet, so the empty pointer below reflects the null call
    // alone.
    Step();
    auto ad = std::make_shared<NativeAd>();
    ad->description = "";
    banner->OpenAd(nullptr);
    EXPECT_FALSE(banner->nativeAd);
    SetNetwork(false);
    Step();
    banner->OpenAd(ad);
    EXPECT_FALSE(banner->nativeAd);
    SetNetwork(true);
    Step();
    banner->OpenAd(ad);
    // Compares shared pointers, so it has to be the same object that was refused while offline:
    // the network state decided, not the advertisement.
    EXPECT_EQ(banner->nativeAd, ad);
    EXPECT_EQ(body->text, "") << "no description: an empty text";
}

}  // namespace
