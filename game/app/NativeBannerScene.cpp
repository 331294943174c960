/*
 * Polls the network state and acts on its changes: coming online sends a request, going offline
 * empties the views. A response is stored in nativeA, a later Update turns it into a show call,
 * and OpenAd fills the views from the advertisement that comes back. The SDK callbacks change no
 * fields themselves; they post closures that hold a Ref to the component to the main thread.
 */
#include "game/app/NativeBannerScene.h"

#include "engine/core/Debug.h"
#include "engine/core/MainThread.h"
#include "engine/core/Platform.h"
#include "engine/capture/ScreenCapture.h"
#include "engine/ui/RtlShaper.h"

using namespace engine;

void NativeBannerScene::OnEnable() { CheckInternet(); }

void NativeBannerScene::Update() {
    CheckInternet();
    if (internetAvailable && nativeA && !nativeAd && !showRequested) {
        // Set before the call so that later frames do not ask again while the answer is pending.
        // OnAdError clears it, and the next Update online then retries with the same nativeA.
        showRequested = true;
        const Ref<NativeBannerScene> self(this);
        ads::Morvik::ShowNativeBanner(
            nativeA->responseId, this, life_,
            [self](ads::NativeAdPtr ad) {
                MainThread::Post(self, [self, ad] {
                    if (self) self->OpenAd(ad);
                });
            },
            [self](const ads::AdError* e) {
                // The posted closure may run after e has stopped pointing to a live error, so it
                // carries a copy; a null e stays null.
                std::optional<ads::AdError> copy;
                if (e) copy = *e;
                MainThread::Post(self, [self, copy] {
                    if (self) self->OnAdError(copy ? &*copy : nullptr);
                });
            });
    }
}

void NativeBannerScene::CheckInternet() {
    const bool available = Platform::internetReachability() != NetworkReachability::NotReachable;
    // Only a change gets past here. The flag starts false, so a first check made online counts as
    // one and sends the request.
    if (available == internetAvailable) return;
    internetAvailable = available;
    if (bannerPanel) bannerPanel->SetActive(available);
    if (available) Request();
    else Clear();
}

void NativeBannerScene::Clear() {
    nativeA.reset();
    nativeAd.reset();
    showRequested = false;
    if (raw) raw->texture.reset();
    if (AdIcon) AdIcon->texture.reset();
    if (tex) tex->text.clear();
}

void NativeBannerScene::Request() {
    if (!internetAvailable) return;
    Clear();
    const Ref<NativeBannerScene> self(this);
    ads::Morvik::RequestNativeBanner(
        ZONE_ID, life_,
        [self](ads::NativeResponse r) {
            MainThread::Post(self, [self, r] {
                // An answer handled after the connection dropped is discarded, or it would refill
                // the nativeA that Clear emptied.
                if (!self || !self->internetAvailable) return;
                Debug::Log("Morvik native banner: on response", self.get());
                self->nativeA = r;
            });
        },
        [self](std::string message) {
            MainThread::Post(self, [self, message] {
                Debug::LogError("Morvik native banner request error: " + message, self.get());
            });
        });
}

void NativeBannerScene::OpenAd(const ads::NativeAdPtr& ad) {
    if (!ad || !internetAvailable) return;
    nativeAd = ad;
    if (raw) ad->RegisterImageView(raw->gameObject());
    if (AdIcon) ad->RegisterIconView(AdIcon->gameObject());
    if (tex) ad->RegisterBodyView(tex->gameObject());
    if (callToAction) ad->RegisterCallToActionView(callToAction.get());
    // Shaped for its label: a description too long for one line is broken in reading order first.
    if (tex)
        tex->text = ad->description.empty()
                        ? std::string()
                        : RtlShaper::Fix(ad->description, false, true, ScreenCapture::LineFits(*tex));
    if (raw) raw->texture = ad->landscapeBannerImage;
    if (AdIcon) AdIcon->texture = ad->iconImage;
    Debug::Log("Morvik native banner displayed and click targets registered.", this);
}

void NativeBannerScene::OnAdError(const ads::AdError* e) {
    showRequested = false;
    Debug::LogError("Morvik native banner show error: " + (e ? e->ToString() : std::string("Unknown error")), this);
}
