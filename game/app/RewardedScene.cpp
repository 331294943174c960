#include "game/app/RewardedScene.h"

#include "engine/Engine.h"
#include "engine/ads/Morvik.h"
#include "game/app/FirstScene.h"
#include "game/garage/Wallet.h"

using namespace engine;
using varnel::Brennix;

namespace {

const Brennix::Value kShow{std::string("show")};
const Brennix::Value kRespid{std::string("respid")};
const Brennix::Value kError{std::string("error")};
const Brennix::Value kReward{std::string("reward")};

void Post(Brennix& box, const Brennix::Value& key, const std::string& value) {
    box.addobj(key, Brennix::Value{value}, true);
}

// The text under `key`, or none when absent or not a text.
const std::string* TextOf(const Brennix::Value& v) { return std::get_if<std::string>(&v); }

// The callbacks hold the mailbox by weak handle.
template <class Fn>
auto WithBox(const std::weak_ptr<Brennix>& weak, Fn fn) {
    return [weak, fn](auto&&... args) {
        if (auto box = weak.lock()) fn(*box, std::forward<decltype(args)>(args)...);
    };
}

}  // namespace

void RewardedScene::rs(Brennix& box, const std::string& responseId) {
    // The id goes in before "show": a frame that sees "show" must find the id
    // it is to show, even when this runs on another thread during the frame.
    Post(box, kRespid, responseId);
    Post(box, kShow, "true");
}

void RewardedScene::err(Brennix& box, const std::string& message) {
    Post(box, kShow, "false");
    Post(box, kError, message);
}

void RewardedScene::revard(Brennix& box) { Post(box, kReward, "true"); }

void RewardedScene::errr(Brennix& box, const std::string& message) { Post(box, kError, message); }

void RewardedScene::Request() {
    // A show that ended without a reward left its response id behind; with it
    // the duplicate check would drop every later id and block later videos.
    sc->remove(kRespid);
    if (panelload) panelload->SetActive(true);
    const std::weak_ptr<Brennix> weak = sc;
    ads::Morvik::RequestRewardedVideo(ZONE_ID, sc, WithBox(weak, [](Brennix& b, std::string id) { rs(b, id); }),
                                      WithBox(weak, [](Brennix& b, std::string m) { err(b, m); }));
}

void RewardedScene::Show() {
    const Brennix::Value v = (*sc)[kRespid];
    const std::string* id = TextOf(v);
    const std::weak_ptr<Brennix> weak = sc;
    ads::Morvik::ShowRewardedVideo(
        id ? *id : std::string(), sc, [] { nla(); }, WithBox(weak, [](Brennix& b) { revard(b); }), [] { nla(); },
        WithBox(weak, [](Brennix& b, std::string m) { errr(b, m); }));
}

void RewardedScene::Update() {
    if (const Brennix::Value v = (*sc)[kError]; const std::string* message = TextOf(v)) {
        FirstScene::error = ads::AdNetworkError{*message, 0};
        if (panelerror) panelerror->SetActive(true);
        sc->remove(kError);
    }
    if (const Brennix::Value v = (*sc)[kReward]; TextOf(v)) {
        if (panelreward) panelreward->SetActive(true);
        sc->remove(kReward);
        sc->remove(kRespid);
        if (riward) wallet::Change(kReward);
        if (loado) SceneManager::LoadScene(2);
    }
    if (const Brennix::Value v = (*sc)[kShow]; const std::string* show = TextOf(v)) {
        if (*show == "true") Show();
        if (panelload) panelload->SetActive(false);
        sc->remove(kShow);
    }
}
