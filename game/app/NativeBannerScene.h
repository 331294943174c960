#pragma once
// A native banner advertisement in a panel while the device has network
// access: requested when the device goes online, shown with an image view, an
// icon view, a body text and a call-to-action object, cleared when it goes
// offline. The SDK's answers reach the component through the main thread.

#include <memory>
#include <optional>
#include <string>

#include "engine/ads/Morvik.h"
#include "engine/core/Behaviour.h"
#include "engine/core/Ref.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"

class NativeBannerScene : public engine::Behaviour {
public:
    // The native-banner placement's zone id: a setting of the scene, never logged.
    std::string ZONE_ID;
    // The last response to a request, and the advertisement being shown.
    std::optional<engine::ads::NativeResponse> nativeA;
    engine::ads::NativeAdPtr nativeAd;
    // A show call is pending or has succeeded.
    bool showRequested = false;
    // The last network state seen.
    bool internetAvailable = false;

    engine::Ref<engine::RawImage> raw;     // the landscape banner image
    engine::Ref<engine::RawImage> AdIcon;  // the icon image
    engine::Ref<engine::Text> tex;         // the description
    engine::Ref<engine::GameObject> callToAction;
    engine::Ref<engine::GameObject> bannerPanel;  // active exactly while the device is online

    // Requests a banner when online.
    void Request();
    // The show's callbacks (on the main thread).
    void OpenAd(const engine::ads::NativeAdPtr& ad);
    void OnAdError(const engine::ads::AdError* e);

    // Checks the network.
    void OnEnable() override;
    // Checks the network, then asks for a show of a response not shown yet.
    void Update() override;

private:
    void CheckInternet();
    void Clear();
    std::shared_ptr<int> life_ = std::make_shared<int>(0);
};
