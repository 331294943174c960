/*
 * Each frame the lamps and wheel brakes of one trailer are set from the truck whose hitch
 * currently holds it. The lamp lists are filled together, once, and share one index, so entry i in
 * each describes the same lamp. Brakes are handled before the synchronisation switch is looked at,
 * so switching the lamps off leaves braking alone. Lamps go dark through zero intensity, not by
 * disabling their lights.
 */
#include "game/truck/Rovan_TrailerLightSync.h"

#include <algorithm>

#include "engine/Engine.h"
#include "engine/vehicle/Rovan_CarControllerV3.h"
#include "engine/vehicle/Rovan_Light.h"
#include "game/cargo/BAR.h"
#include "game/cargo/TruckAttach.h"
#include "game/truck/TrailerTruckSearch.h"

using namespace engine;

// Looks on this object, then its parents, then its children, inactive ones included. A found
// trailer is kept; until then every frame tries again.
void Rovan_TrailerLightSync::FindTrailer() {
    if (thisTrailer_) return;
    BAR* bar = GetComponent<BAR>();
    if (!bar) bar = GetComponentInParent<BAR>();
    if (!bar) bar = GetComponentInChildren<BAR>(true);
    thisTrailer_ = bar;
}

void Rovan_TrailerLightSync::Awake() {
    FindTrailer();
    if (Button* b = controlButton.get()) {
        // Remembered separately so that OnDestroy removes the listener from the button that got
        // it, even if controlButton has been reassigned since.
        listenedButton_ = b;
        listener_ = b->onClick.AddListener(this, &Rovan_TrailerLightSync::ToggleSync);
    }
    InitializeLights();
    // The wheels under the trailer (or this object, without one), with their own torques.
    brakes_.Scan(thisTrailer_ ? thisTrailer_->gameObject() : gameObject());
}

void Rovan_TrailerLightSync::OnDisable() {
    brakes_.Restore();
    brakeTruck_ = nullptr;
}

void Rovan_TrailerLightSync::OnEnable() {
    FindTrailer();
    InitializeLights();
}

void Rovan_TrailerLightSync::OnDestroy() {
    if (Button* b = listenedButton_.get()) b->onClick.RemoveListener(listener_);
}

void Rovan_TrailerLightSync::ToggleSync() { SetSyncEnabled(!syncEnabled); }

// Switching on lights nothing here; the next Update does, if the trailer is hitched.
void Rovan_TrailerLightSync::SetSyncEnabled(bool value) {
    syncEnabled = value;
    if (!syncEnabled) SetAllLights(0);
}

// Does its work once. Without a trailer it returns with initialized_ still false, so a later call
// can complete it.
void Rovan_TrailerLightSync::InitializeLights() {
    BAR* trailer = thisTrailer_.get();
    if (initialized_ || !trailer) return;
    trailerLights_.clear();
    for (Rovan_Light* l : trailer->gameObject()->GetComponentsInChildren<Rovan_Light>(true)) trailerLights_.emplace_back(l);
    const std::size_t n = trailerLights_.size();
    lightComponents_.assign(n, nullptr);
    originalIntensities_.assign(n, 0.0f);
    parkLightsFound_.assign(n, false);
    bool anyPark = false;
    const float fallback = std::max(fallbackIntensity, 0.01f);
    for (std::size_t i = 0; i < n; ++i) {
        Rovan_Light* pl = trailerLights_[i].get();
        if (!pl) continue;
        Light* light = pl->GetComponent<Light>();
        lightComponents_[i] = light;
        if (light) {
            // Must be read before SetAllLights(0) first overwrites the light's intensity. With a
            // default of 0 and a light at 1.5 the full value is 1.5; with both at 0 and
            // fallbackIntensity 0 it is 0.01.
            originalIntensities_[i] = pl->defaultIntensity > 0   ? pl->defaultIntensity
                                      : light->intensity > 0 ? light->intensity
                                                             : fallback;
            light->SetEnabled(true);
        }
        if (pl->lightType == Rovan_Light::LightType::ParkLight) anyPark = true;
    }
    // A second pass, because whether the trailer has any park lamp is known only once all have
    // been seen.
    for (std::size_t i = 0; i < n; ++i) {
        Rovan_Light* pl = trailerLights_[i].get();
        if (!pl) continue;
        parkLightsFound_[i] = anyPark;
        pl->SetEnabled(false);  // the package no longer drives this lamp
    }
    initialized_ = true;
}

void Rovan_TrailerLightSync::SetAllLights(float intensity) {
    for (const Ref<Light>& r : lightComponents_)
        if (Light* l = r.get()) l->intensity = intensity;
}

void Rovan_TrailerLightSync::Update() {
    FindTrailer();
    InitializeLights();
    TruckAttach* hitch = TruckAttach::ins.get();
    BAR* trailer = thisTrailer_.get();
    // Being hitched means this very trailer is the hitch's cargo; a truck pulling another one does
    // not count.
    const bool hitched = hitch && trailer && hitch->attachedCargo.get() == trailer;
    if (hitched) {
        // The search runs again only when no truck is held or the hitch is a different one.
        if (!brakeTruck_ || brakeHitch_.get() != hitch) {
            brakeTruck_ = trailer_truck::FindController(hitch);
            brakeHitch_ = hitch;
        }
        brakes_.Follow(brakeTruck_.get());
    } else {
        brakeTruck_ = nullptr;
        brakes_.Restore();
    }
    if (!hitched || !syncEnabled) {
        // Dropped so that the controller is searched for afresh when the lamps are next to be lit.
        truckController_ = nullptr;
        SetAllLights(0);
        return;
    }
    if (!truckController_) truckController_ = trailer_truck::FindController(hitch);
    if (!truckController_) {
        SetAllLights(0);
        return;
    }
    UpdateTrailerLights();
}

void Rovan_TrailerLightSync::UpdateTrailerLights() {
    Rovan_CarControllerV3* car = truckController_.get();
    if (!car) return;
    using T = Rovan_Light::LightType;
    using Mode = Rovan_CarControllerV3::IndicatorsOn;
    for (std::size_t i = 0; i < trailerLights_.size(); ++i) {
        Rovan_Light* pl = trailerLights_[i].get();
        Light* light = i < lightComponents_.size() ? lightComponents_[i].get() : nullptr;
        if (!pl || !light) continue;
        const float full = originalIntensities_[i];
        float intensity = 0;
        switch (pl->lightType) {
            case T::HeadLight:
            case T::ParkLight: intensity = car->lowBeamHeadLightsOn ? full : 0; break;
            // Below 0.3 of brake input the lamp doubles as a tail lamp only on trailers without
            // park lamps: at input 0.2 with low beams on it shows 0.25, or 0 if a park lamp
            // exists.
            case T::BrakeLight:
                // 0.25 is an absolute glow, not a share of the full intensity.
                intensity = car->brakeInput >= 0.3f ? full
                            : parkLightsFound_[i]    ? 0
                            : car->lowBeamHeadLightsOn ? 0.25f
                                                       : 0;
                break;
            case T::ReverseLight: intensity = car->direction == -1 ? full : 0; break;
            case T::Indicator: {
                // The side is judged in the truck's own space: a lamp at x = -1.2 is left, one at
                // exactly 0 counts as right.
                const bool left = car->transform()->InverseTransformPoint(pl->transform()->position()).x < 0;
                const Mode m = car->indicatorsOn;
                const bool side = m == Mode::All || (m == Mode::Left && left) || (m == Mode::Right && !left);
                // Lit only while the truck's indicator timer is below 0.5, so the trailer blinks
                // in step with it.
                intensity = car->indicatorTimer < 0.5f && side ? full : 0;
                break;
            }
            case T::HighBeamHeadLight: intensity = car->highBeamHeadLightsOn ? full : 0; break;
            case T::External: intensity = full; break;
            default: intensity = 0; break;
        }
        light->SetEnabled(true);
        light->intensity = intensity;
    }
}
