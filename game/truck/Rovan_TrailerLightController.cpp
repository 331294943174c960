#include "game/truck/Rovan_TrailerLightController.h"

#include <bit>
#include <iterator>

#include "engine/Engine.h"
#include "engine/vehicle/Rovan_CarControllerV3.h"
#include "game/cargo/BAR.h"
#include "game/cargo/TruckAttach.h"
#include "game/truck/TrailerTruckSearch.h"

using namespace engine;

namespace {

constexpr const char* kEmission = "_EmissionColor";

// Which kinds of lamp the truck lights this frame.
constexpr unsigned kTailOn = 1, kBrakeOn = 2, kLeftOn = 4, kRightOn = 8, kReverseOn = 16;

struct KeywordGroup {
    Rovan_TrailerLightController::LampType type;
    std::vector<std::string> keywords;
};

// Tested in this order, each group's keywords in order. The keywords are not
// normalised: "indicator_l", "indicator_r" and "tail lamp" hold characters that
// normalisation removes from the name, so they never match.
const std::vector<KeywordGroup>& Groups() {
    using T = Rovan_TrailerLightController::LampType;
    static const std::vector<KeywordGroup> groups = {
        {T::Reverse, {"reverse", "reversinglight", "backuplight", "backup", "reverselight", "reversegear"}},
        {T::LeftIndicator,
         {"indicatorleft", "leftindicator", "turnleft", "leftturn", "leftblinker", "indicator_l", "leftsignal"}},
        {T::RightIndicator,
         {"indicatorright", "rightindicator", "turnright", "rightturn", "rightblinker", "indicator_r", "rightsignal"}},
        {T::Brake, {"brake", "stoplight", "stoplamp"}},
        {T::Tail, {"taillight", "tail lamp", "rearlight", "parkinglight", "parklight", "backlight"}},
    };
    return groups;
}

}  // namespace

Rovan_TrailerLightController::LampType Rovan_TrailerLightController::DetectType(const std::string& objectName) {
    std::string n;
    n.reserve(objectName.size());
    for (char ch : objectName) {
        if (ch == ' ' || ch == '_' || ch == '-') continue;
        // Culture-invariant lower case: only ASCII letters change; other bytes stay as they are.
        n += (ch >= 'A' && ch <= 'Z') ? static_cast<char>(ch - 'A' + 'a') : ch;
    }
    // The first match wins, so the group order settles names that fit two types: "Brake_TailLight"
    // becomes "braketaillight" and gives Brake, because that group stands before Tail.
    for (const KeywordGroup& g : Groups())
        for (const std::string& k : g.keywords)
            if (n.find(k) != std::string::npos) return g.type;
    return LampType::Unknown;
}

// The trailer's object once Awake has found one, otherwise this component's own, so the scans have
// a tree to search either way.
GameObject* Rovan_TrailerLightController::Root() const {
    if (BAR* t = trailer_.get()) return t->gameObject();
    return gameObject();
}

// Looks for the trailer on this object, then upwards, then downwards with inactive children
// included. This must come before the scans, as both start from Root() and the lamp typing stops
// at the trailer.
void Rovan_TrailerLightController::Awake() {
    BAR* bar = GetComponent<BAR>();
    if (!bar) bar = GetComponentInParent<BAR>();
    if (!bar) bar = GetComponentInChildren<BAR>(true);
    trailer_ = bar;
    ScanLamps();
    ScanTrailerWheels();
}

void Rovan_TrailerLightController::OnEnable() { FindTruck(); }

void Rovan_TrailerLightController::OnDisable() { RestoreTrailerBrakeTorques(); }

// Tries the item's own name first and then its parents', so the nearest telling name wins: a light
// "Bulb" under "Left_Indicator" is a LeftIndicator. Without a trailer the climb goes on to the top
// of the hierarchy.
Rovan_TrailerLightController::LampType Rovan_TrailerLightController::DetectTypeInHierarchy(Transform* item) const {
    Transform* own = trailer_ ? trailer_->transform() : nullptr;
    for (Transform* t = item; t; t = t->parent()) {
        if (own && !t->IsChildOf(own)) break;  // never above the trailer's own object
        const LampType type = DetectType(t->name());
        if (type != LampType::Unknown) return type;
        if (t == own) break;
    }
    return LampType::Unknown;
}

void Rovan_TrailerLightController::ScanLamps() {
    lamps_.clear();
    GameObject* root = Root();
    for (Light* l : root->GetComponentsInChildren<Light>(true)) {
        const LampType type = DetectTypeInHierarchy(l->transform());
        if (type == LampType::Unknown) continue;
        Lamp lamp;
        lamp.light = l;
        lamp.type = type;
        lamps_.push_back(lamp);
    }
    lightLamps_ = lamps_.size();
    for (Renderer* r : root->GetComponentsInChildren<Renderer>(true)) {
        const LampType type = DetectTypeInHierarchy(r->transform());
        if (type == LampType::Unknown) continue;
        const std::vector<MaterialPtr>& mats = r->materials();  // the renderer's own copies
        for (std::size_t j = 0; j < mats.size(); ++j) {
            Material* m = mats[j].get();
            if (!m || !m->HasProperty(kEmission)) continue;
            m->EnableKeyword("_EMISSION");
            Lamp lamp;
            lamp.renderer = r;
            lamp.materialIndex = static_cast<int>(j);
            lamp.type = type;
            lamp.hasEmission = true;
            lamps_.push_back(lamp);
        }
    }
    written_.assign(lamps_.size(), Written{});
    dark_ = false;
    lit_ = false;
}

void Rovan_TrailerLightController::ScanTrailerWheels() { brakes_.Scan(Root()); }

inline bool Rovan_TrailerLightController::IsAttachedToTruck() const {
    // The hitch's trailer first: a parked trailer's own handle is not read.
    TruckAttach* hitch = TruckAttach::ins.get();
    BAR* hitched = hitch ? hitch->attachedCargo.get() : nullptr;
    return hitched && trailer_.Names(hitched);
}

// Drops the truck as soon as the trailer is unhitched, which sends Update down its parked path.
void Rovan_TrailerLightController::FindTruck() {
    if (!IsAttachedToTruck()) {
        truck_ = nullptr;
        return;
    }
    TruckAttach* hitch = TruckAttach::ins.get();
    // Asked every frame while hitched: the controller above the hitch is the
    // one found last while nothing was added and no parent changed since.
    if (truck_ && truckAboveHitch_ && truckHitch_.get() == hitch && truckTreeChanges_ == Transform::HierarchyChanges() &&
        truckComponents_ == World::Get().componentsAdded())
        return;
    truck_ = trailer_truck::FindController(hitch);
    truckHitch_ = hitch;
    truckTreeChanges_ = Transform::HierarchyChanges();
    truckComponents_ = World::Get().componentsAdded();
    // Only a controller above the hitch may be reused by the check at the top. One found by the
    // wider search leaves this false, and the search runs again on the next call.
    truckAboveHitch_ = truck_ && hitch->GetComponentInParent<Rovan_CarControllerV3>() == truck_.get();
}

void Rovan_TrailerLightController::Update() {
    // Parked, dark and nothing changed that could light a lamp: what
    // FollowTruck does comes to forgetting the truck and the brakes' check.
    if (dark_ && QuietSinceDark() && !IsAttachedToTruck()) {
        // The handle is already none on nearly every such frame: letting go
        // of one is kept out of line, so that this frame calls nothing.
        if (truck_) [[unlikely]] return LetGoOfTruck();
        brakes_.Restore();
        return;
    }
    FollowTruck();
}

void Rovan_TrailerLightController::LetGoOfTruck() {
    truck_ = nullptr;
    brakes_.Restore();
}

void Rovan_TrailerLightController::FollowTruck() {
    FindTruck();
    Rovan_CarControllerV3* car = truck_.get();
    if (!car || !IsAttachedToTruck()) {
        lit_ = false;
        // A parked trailer asks for dark every frame: its lamps are looked at
        // only when the engine's counts say something could have lit one.
        if (!dark_ || !QuietSinceDark()) {
            if (!StillDark()) SetAllOff();
            dark_ = true;
            darkToggles_ = Behaviour::EnabledChanges();
            darkColorWrites_ = Material::AllColorWrites();
            darkMaterialLists_ = Renderer::MaterialListChanges();
        }
        RestoreTrailerBrakeTorques();
        return;
    }
    dark_ = false;
    SyncTrailerWheelBrakes();
    using Mode = Rovan_CarControllerV3::IndicatorsOn;
    const bool head = car->lowBeamHeadLightsOn || car->highBeamHeadLightsOn;
    const bool blink = car->indicatorTimer < 0.5f;
    const bool left = blink && (car->indicatorsOn == Mode::Left || car->indicatorsOn == Mode::All);
    const bool right = blink && (car->indicatorsOn == Mode::Right || car->indicatorsOn == Mode::All);
    const bool reverse = reverseUsesRovanDirection && car->direction < 0;
    const bool braking = car->brakeInput > 0.08f;
    const unsigned states = ((head || !tailLightsFollowHeadlights) ? kTailOn : 0u) |
                            ((head || braking) ? kBrakeOn : 0u) | (left ? kLeftOn : 0u) | (right ? kRightOn : 0u) |
                            (reverse ? kReverseOn : 0u);
    const std::uint32_t multiplier = std::bit_cast<std::uint32_t>(emissionMultiplier);
    if (lit_ && litStates_ == states && litMultiplier_ == multiplier && Behaviour::EnabledChanges() == litToggles_ &&
        Material::AllColorWrites() == litColorWrites_ && Renderer::MaterialListChanges() == litMaterialLists_) {
        // No lamp was switched, no lens written and no material list changed
        // since every lamp was set for these same states: each still shows
        // them. A light's colour is a plain setting anyone may write, so the
        // lit lights get theirs again.
        for (std::size_t i = 0; i < lightLamps_; ++i) {
            const Lamp& lamp = lamps_[i];
            if (!LampOn(lamp.type, states)) continue;
            if (Light* l = lamp.light.get()) l->color = LampColor(lamp.type);
        }
        return;
    }
    for (std::size_t i = 0; i < lamps_.size(); ++i) {
        const Lamp& lamp = lamps_[i];
        if (!lamp.light && !lamp.renderer) continue;
        ApplyLamp(i, LampOn(lamp.type, states), LampColor(lamp.type));
    }
    lit_ = true;
    litStates_ = states;
    litMultiplier_ = multiplier;
    litToggles_ = Behaviour::EnabledChanges();
    litColorWrites_ = Material::AllColorWrites();
    litMaterialLists_ = Renderer::MaterialListChanges();
}

bool Rovan_TrailerLightController::LampOn(LampType type, unsigned states) {
    // The state bit of each lamp type, in the order of their values; Unknown has none.
    static constexpr unsigned kBit[] = {kTailOn, kBrakeOn, kLeftOn, kRightOn, kReverseOn, 0u};
    const auto i = static_cast<unsigned>(type);
    return i < std::size(kBit) && (states & kBit[i]) != 0;
}

Color Rovan_TrailerLightController::LampColor(LampType type) {
    switch (type) {
        case LampType::Tail:
        case LampType::Brake: return Color(1, 0, 0, 1);
        case LampType::LeftIndicator:
        case LampType::RightIndicator: return Color(1, 0.35f, 0.02f, 1);
        default: return Color(1, 1, 1, 1);
    }
}

// Serves both kinds of entry: a light is switched and coloured, a material slot gets an emission
// colour. A lamp whose target is gone is passed over.
void Rovan_TrailerLightController::ApplyLamp(std::size_t index, bool on, const Color& color) {
    const Lamp& lamp = lamps_[index];
    if (Light* l = lamp.light.get()) {
        l->SetEnabled(on);
        if (on) l->color = color;  // a dark light keeps its last colour
    }
    Renderer* r = lamp.renderer.get();
    if (!lamp.hasEmission || !r) return;
    const std::vector<MaterialPtr>& mats = r->materials();
    // The renderer's material list may have changed since the scan, so the stored slot is checked
    // against its present length.
    if (lamp.materialIndex < 0 || static_cast<std::size_t>(lamp.materialIndex) >= mats.size()) return;
    Material* m = mats[static_cast<std::size_t>(lamp.materialIndex)].get();
    if (!m) return;
    const float k = emissionMultiplier;
    // All four channels are scaled: amber (1, 0.35, 0.02, 1) with a multiplier of 2.5 gives (2.5,
    // 0.875, 0.05, 2.5). Off is black with alpha 1, the same value StillDark compares with.
    const Color emission = on ? Color(color.r * k, color.g * k, color.b * k, color.a * k) : Color(0, 0, 0, 1);
    Written& w = written_[index];
    // All three must hold: another material in the slot, a colour written by someone else, or a
    // new colour or multiplier each leads to a fresh write.
    if (w.material.get() == m && w.writes == m->colorWrites() && w.color == emission) return;
    static const std::string emissionName = kEmission;
    if (!m->HasProperty(emissionName)) return;
    m->SetColor(emissionName, emission);
    // The count is read after SetColor so that it includes this write; an earlier reading would
    // look like a foreign write next time.
    w = Written{mats[static_cast<std::size_t>(lamp.materialIndex)], m->colorWrites(), emission};
}

// True while every lamp is as SetAllOff left it: each light off, each lens
// material the one it wrote dark, with no colour written to it since.
bool Rovan_TrailerLightController::StillDark() const {
    const Color dark(0, 0, 0, 1);
    for (std::size_t i = 0; i < lamps_.size(); ++i) {
        const Lamp& lamp = lamps_[i];
        if (const Light* l = lamp.light.get(); l && l->enabled()) return false;
        const Renderer* r = lamp.renderer.get();
        if (!lamp.hasEmission || !r) continue;
        if (!r->hasOwnMaterials()) return false;  // a read would copy the shared ones
        const std::vector<MaterialPtr>& mats = r->sharedMaterials();
        if (lamp.materialIndex < 0 || static_cast<std::size_t>(lamp.materialIndex) >= mats.size()) continue;
        const Material* m = mats[static_cast<std::size_t>(lamp.materialIndex)].get();
        if (!m) continue;
        const Written& w = written_[i];
        if (w.material.get() != m || w.writes != m->colorWrites() || w.color != dark) return false;
    }
    return true;
}

// True while nothing can have lit a lamp since it was last seen dark: no
// behaviour (a light among them) was switched on or off, no colour was written
// to any material, and no renderer's slot was given another material.
inline bool Rovan_TrailerLightController::QuietSinceDark() const {
    return Behaviour::EnabledChanges() == darkToggles_ && Material::AllColorWrites() == darkColorWrites_ &&
           Renderer::MaterialListChanges() == darkMaterialLists_;
}

void Rovan_TrailerLightController::SetAllOff() {
    // The colour passed here has no effect: with on false, ApplyLamp leaves a light's colour alone
    // and writes its own black.
    for (std::size_t i = 0; i < lamps_.size(); ++i) ApplyLamp(i, false, Color(0, 0, 0, 1));
}

void Rovan_TrailerLightController::SyncTrailerWheelBrakes() {
    if (syncTrailerWheelBrakes) brakes_.Follow(truck_.get());
}

void Rovan_TrailerLightController::RestoreTrailerBrakeTorques() { brakes_.Restore(); }
