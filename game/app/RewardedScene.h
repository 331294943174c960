#pragma once
// A rewarded video: requested by a button, shown when the SDK answers, paid
// with 1000 coins after the reward. The SDK's callbacks, which may come on any
// thread, only post into a key-value table used as a mailbox; every frame the
// component reads the mailbox on the main thread and acts on it.

#include <memory>
#include <string>

#include "engine/core/Behaviour.h"
#include "engine/core/Ref.h"
#include "game/net/Brennix.h"

class RewardedScene : public engine::Behaviour {
public:
    // Coins paid for one reward.
    static constexpr int kReward = 1000;

    // The mailbox. The SDK holds it by weak handle: a callback that comes after
    // this component has gone finds no mailbox and does nothing.
    std::shared_ptr<varnel::Brennix> sc = std::make_shared<varnel::Brennix>();
    // The rewarded placement's zone id: a setting of the scene, never logged.
    std::string ZONE_ID;
    engine::Ref<engine::GameObject> panelload;    // shown from the request until the answer
    engine::Ref<engine::GameObject> panelreward;  // shown after a reward
    engine::Ref<engine::GameObject> panelerror;   // shown after an error
    bool loado = false;  // load the scene with build index 2 after a reward
    bool riward = true;  // pay the coins after a reward

    // Shows the loading panel and requests a video (a left-over response id is dropped first).
    void Request();
    // Shows the video whose response id the mailbox holds.
    void Show();

    // The mailbox pass: error, then reward, then show.
    void Update() override;

    // The SDK's callbacks: they post into the mailbox and nothing else.
    static void rs(varnel::Brennix& box, const std::string& responseId);
    static void err(varnel::Brennix& box, const std::string& message);
    static void revard(varnel::Brennix& box);
    static void errr(varnel::Brennix& box, const std::string& message);
    static void nla() {}
};
