#pragma once
// The advertising SDK the game's first scene talks to ("Morvik"), as a
// stand-in with the calls, records and callbacks the game uses: initialisation
// by application key, rewarded video (request, then show by response id) and
// native banners (request, show, views registered on the advertisement).
//
// Callbacks are delivered inline (inside the call), queued until the owner of
// the test calls Deliver(), or on a background thread of the SDK's own, as a
// real SDK does. Each call names an owner: a callback whose owner has gone is
// dropped, and the owner is kept alive while its callback runs. What each call
// answers is scripted (a queue of outcomes per kind of call, then a default),
// and every call is recorded. Arguments are never written to the log: the
// application key and zone ids are the game's settings, not log text.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/GameObject.h"
#include "engine/core/Ref.h"
#include "engine/render/Texture2D.h"

namespace engine::ads {

// The ad network's error record of a failed initialisation.
struct AdNetworkError {
    std::string message;
    int code = 0;
};

// The answer to a native-banner request.
struct NativeResponse {
    std::string responseId;
};

// An error of a native-banner show; its text form is what the game logs.
struct AdError {
    std::string message;
    int code = 0;
    std::string ToString() const;
};

// A native banner advertisement as the show call opens it.
class NativeAd {
public:
    std::string description;  // logical order, as the advertiser wrote it
    Texture2DPtr landscapeBannerImage;
    Texture2DPtr iconImage;

    // Make scene objects the advertisement's views and click targets.
    void RegisterImageView(GameObject* go) { imageView = go; }
    void RegisterIconView(GameObject* go) { iconView = go; }
    void RegisterBodyView(GameObject* go) { bodyView = go; }
    void RegisterCallToActionView(GameObject* go) { callToActionView = go; }
    Ref<GameObject> imageView, iconView, bodyView, callToActionView;
};
using NativeAdPtr = std::shared_ptr<NativeAd>;

enum class Call { Initialize, RequestRewarded, ShowRewarded, RequestNative, ShowNative };
// What a scripted call answers.
enum class Outcome {
    Success,              // initialised; a response; a video opened, rewarded, closed; a banner opened
    Fail,                 // the call's error callback
    NoFill,               // requests: the error callback with "no fill"
    ClosedWithoutReward,  // rewarded show: opened and closed, no reward
    RewardedTwice,        // rewarded show: the reward callback comes twice (a faulty network)
};
enum class Delivery { Inline, Queued, Thread };

struct CallRecord {
    Call call;
    std::string argument;  // the key, zone id or response id the call was given
    std::string caller;    // the calling component's name (native show), else empty
    std::thread::id thread;
};

using Owner = std::weak_ptr<const void>;

class Morvik {
public:
    // Set-up (main thread, tests and the program).
    static void SetDelivery(Delivery d);
    static Delivery delivery();
    // Background delivery waits this long before each callback (a network's latency).
    static void SetLatency(std::chrono::microseconds latency);
    static void Script(Call c, std::vector<Outcome> outcomes);
    static void SetDefault(Call c, Outcome o);
    // Scripted outcomes for a player: "ok" (every call succeeds), "init-fail"
    // (the first three initialisations fail), "no-fill" (video and banner
    // requests find no advertisement), "no-reward" (videos are closed before
    // their reward). Returns false for another name.
    static bool UsePreset(const std::string& name);
    static const std::vector<std::string>& PresetNames();
    // Back to inline delivery, success for every call, no records: stops the
    // background thread after it has delivered what it holds.
    static void Reset();

    // The SDK's calls. Callbacks may run on any thread.
    static void Initialize(const std::string& appKey, Owner owner, std::function<void(std::string)> onSuccess,
                           std::function<void(AdNetworkError)> onFailure);
    static void RequestRewardedVideo(const std::string& zoneId, Owner owner,
                                     std::function<void(std::string responseId)> onResponse,
                                     std::function<void(std::string message)> onError);
    static void ShowRewardedVideo(const std::string& responseId, Owner owner, std::function<void()> onOpened,
                                  std::function<void()> onRewarded, std::function<void()> onClosed,
                                  std::function<void(std::string message)> onError);
    static void RequestNativeBanner(const std::string& zoneId, Owner owner,
                                    std::function<void(NativeResponse)> onResponse,
                                    std::function<void(std::string message)> onError);
    static void ShowNativeBanner(const std::string& responseId, const Component* caller, Owner owner,
                                 std::function<void(NativeAdPtr)> onOpened,
                                 std::function<void(const AdError*)> onError);

    // Queued delivery: runs the callbacks held so far on the calling thread; returns how many ran.
    static int Deliver();
    // Callbacks not yet delivered (queued or waiting for the background thread).
    static int Pending();
    // Background delivery: waits until every callback has been delivered (or the timeout passed).
    static bool WaitIdle(std::chrono::milliseconds timeout = std::chrono::milliseconds(2000));
    // Every call so far, in order.
    static std::vector<CallRecord> Records();
    static int CountOf(Call c);
};

}  // namespace engine::ads
