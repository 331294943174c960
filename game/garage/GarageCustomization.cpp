// The garage's customisation of the shown truck: the modes of the accessory
// kinds and the body and glass colours, previews and purchases of variants,
// and putting the saved look back. Every accessory kind is one row of a table;
// the named operations only pass their kind on.

#include <array>
#include <cstdint>
#include <optional>

#include "engine/Engine.h"
#include "engine/prefs/PlayerPrefs.h"
#include "engine/ui/Image.h"
#include "game/garage/CarCode.h"
#include "game/garage/ColorChanger.h"
#include "game/garage/GarageManager.h"
#include "game/garage/PrefKeys.h"

using engine::PlayerPrefs;
using GM = GarageManager;
using K = AccessoryKind;
using U = UpgradingType;

namespace {

// One accessory mode: its kind, where the garage keeps its section, buy
// button, price text and previewed index, and whether a shortfall opens the
// go-to-shop prompt.
struct Mode {
    U type;
    K kind;
    // Pointers to members rather than to objects, so one constant table serves whichever
    // GarageManager runs the code; a column is resolved with this->*m.section at the moment of
    // use.
    GM::Object GM::*section;
    GM::Object GM::*buyBtn;
    GM::Label GM::*buyText;
    int GM::*selected;
    bool goToShop;
};

// Rows are found by search, so their order does not matter, but their number does: with fewer rows
// than kAccessoryKindCount the array still compiles and is filled up with zeroed entries whose
// member pointers are null.
const std::array<Mode, kAccessoryKindCount> kModes = {{
    {U::Wheeel, K::Wheel, &GM::upgradeWheelsSections, &GM::wheelBuyBtn, &GM::wheelBuyText, &GM::SelectedWheelToBuy, true},
    {U::Wheelr, K::Wheelr, &GM::upgradeWheelrsSections, &GM::WheelrBuyBtn, &GM::WheelrBuyText, &GM::SelectedWheelrToBuy,
     true},
    {U::pich, K::pich, &GM::upgradepichsSections, &GM::pichBuyBtn, &GM::pichBuyText, &GM::SelectedpichToBuy, true},
    {U::pichJ, K::pichJ, &GM::upgradepichJsSections, &GM::pichJBuyBtn, &GM::pichJBuyText, &GM::SelectedpichJToBuy, true},
    {U::Egzoz, K::Egzoz, &GM::upgradeEgzozSections, &GM::EgzozBuyBtn, &GM::EgzozBuyText, &GM::SelectedEgzozToBuy, false},
    {U::Plack, K::Plack, &GM::upgradePlackSections, &GM::PlackBuyBtn, &GM::PlackBuyText, &GM::SelectedPlackToBuy, true},
    {U::Barband, K::Barband, &GM::upgradeBarbandSections, &GM::BarbandBuyBtn, &GM::BarbandBuyText,
     &GM::SelectedBarbandToBuy, false},
    {U::Farman, K::Farman, &GM::upgradeFarmanSections, &GM::FarmanBuyBtn, &GM::FarmanBuyText, &GM::SelectedFarmanToBuy,
     false},
    {U::topy, K::topy, &GM::upgradetopySections, &GM::topyBuyBtn, &GM::topyBuyText, &GM::SelectedtopyToBuy, true},
    {U::topyJ, K::topyJ, &GM::upgradetopyJSections, &GM::topyJBuyBtn, &GM::topyJBuyText, &GM::SelectedtopyJToBuy, true},
    {U::light, K::light, &GM::upgradelightSections, &GM::lightBuyBtn, &GM::lightBuyText, &GM::SelectedlightToBuy, false},
    {U::Meh, K::Meh, &GM::upgradeMehSections, &GM::MehBuyBtn, &GM::MehBuyText, &GM::SelectedMehToBuy, false},
    {U::Police, K::Police, &GM::upgradePoliceSections, &GM::PoliceBuyBtn, &GM::PoliceBuyText, &GM::SelectedPoliceToBuy,
     false},
}};

// Null tells the callers that the mode is not an accessory kind: None, Color and Glass have no
// row. StartCustomization and EndCustomization then test for Color themselves.
const Mode* ModeOf(U type) {
    for (const Mode& m : kModes)
        if (m.type == type) return &m;
    return nullptr;
}

const Mode& ModeOf(K kind) {
    for (const Mode& m : kModes)
        if (m.kind == kind) return m;
    return kModes.front();  // every kind has a row
}

// The order in which the saved accessories go back on the shown truck.
constexpr std::array<K, kAccessoryKindCount> kReapplyOrder = {
    K::Egzoz, K::Plack, K::Farman, K::Barband, K::topy,  K::topyJ, K::light,
    K::Meh,   K::Police, K::Wheel, K::Wheelr, K::pich, K::pichJ,
};

void Show(const GM::Object& o, bool on) {
    if (engine::GameObject* go = o.get()) go->SetActive(on);
}

void Show(engine::GameObject* go, bool on) {
    if (go) go->SetActive(on);
}

template <class V>
bool Within(int n, const V& v) {
    // The sign test comes first because -1 cast to size_t becomes a huge number. With 3 elements,
    // 0 to 2 pass while 3 and -1 fail.
    return n >= 0 && static_cast<std::size_t>(n) < v.size();
}

}  // namespace

// Looks on the preview instance, not the catalogue template. The result is null between ShowTruck,
// which clears carcode, and getCarInfo, which sets it.
CarCode* GarageManager::ShownRig() const {
    CarManager1* shown = carcode.get();
    return shown ? shown->GetComponent<CarCode>() : nullptr;
}

// The type must be stored first, as StartCustomization picks the camera and section from it.
void GarageManager::Enter(UpgradingType type) {
    upgradingType = type;
    StartCustomization();
}

// Switches the shared objects whatever the mode, then opens what belongs to upgradingType.
// EndCustomization reverses these steps, so an object added here needs its counterpart there.
void GarageManager::StartCustomization() {
    Show(BackButton, true);
    Show(MenuItem, false);
    Show(MainCamera, false);
    Show(CloseButton, false);
    CarCode* code = ShownRig();
    if (const Mode* m = ModeOf(upgradingType)) {
        if (code) Show((code->*CarCode::Row(m->kind).camera).get(), true);
        Show(this->*m->section, true);
    } else if (upgradingType == U::Color) {
        // Stops at the shorter list: with 5 colours and 3 swatches the first 3 are painted.
        for (std::size_t i = 0; i < colorPickerImages.size() && i < colorUpgradeList.size(); ++i)
            if (engine::Image* swatch = colorPickerImages[i].get()) swatch->color = colorUpgradeList[i];
        if (code) Show(code->BodyCamera.get(), true);
        Show(upgradeColorSections, true);
    }
}

// Finds what to close from upgradingType, which is therefore cleared last. Called with None, it
// still brings back the menu and main camera but closes no section.
void GarageManager::EndCustomization() {
    Show(BackButton, false);
    Show(MenuItem, true);
    Show(CloseButton, true);
    Show(MainCamera, true);
    CarCode* code = ShownRig();
    if (const Mode* m = ModeOf(upgradingType)) {
        if (code) Show((code->*CarCode::Row(m->kind).camera).get(), false);
        Show(this->*m->section, false);
        Show(this->*m->buyBtn, false);
        // Refits from the preferences, which drops a variant that was merely previewed. A purchase
        // survives because BuyThis stores its selection before it ends the mode.
        CheckUpgrades();
    } else if (upgradingType == U::Color) {
        if (code) Show(code->BodyCamera.get(), false);
        Show(upgradeColorSections, false);
        Show(ColorBuyBtn, false);
        CheckUpgrades();
    }
    upgradingType = U::None;
}

// Fits variant n and decides whether it is chosen straight away. A bought or free variant is
// stored as the selection at once; another is just shown, with its buy button. With prices 0 and
// 500 and variant 1 not bought, previewing 1 shows 500 and leaves the stored selection alone, so
// EndCustomization puts the old part back.
void GarageManager::ChangePreview(AccessoryKind kind, int n) {
    CarCode* code = ShownRig();
    if (!code) return;
    const Mode& m = ModeOf(kind);
    const CarCode::KindRow& row = CarCode::Row(kind);
    const auto& prices = code->_price.*row.prices;
    const auto& models = code->_model.*row.models;
    const std::string word(KeyName(kind));
    // Prices and models are separate arrays that may differ in length, and a model slot may be
    // empty, so the index has to pass all three tests before anything is stored or fitted.
    if (!Within(n, prices) || !Within(n, models) || !models[static_cast<std::size_t>(n)]) {
        engine::Debug::LogWarning("GarageManager: " + word + " has no variant " + std::to_string(n) +
                                      " on this truck; the preview is ignored",
                                  this);
        return;
    }
    const std::string suffix = IdToname(ID);
    const int price = prices[static_cast<std::size_t>(n)];
    if (PlayerPrefs::GetInt(prefkeys::KindBought(kind, suffix, n), 0) != 0) {
        Show(this->*m.buyBtn, false);
        PlayerPrefs::SetInt(prefkeys::SelectedCar(kind, suffix), n);
        engine::Debug::Log("Saved" + word + std::to_string(n), this);
    } else {
        Show(this->*m.buyBtn, true);
    }
    // Runs after the bought test so that a free variant ends with the button hidden even when no
    // purchase is on record.
    if (price == 0) {
        Show(this->*m.buyBtn, false);
        PlayerPrefs::SetInt(prefkeys::SelectedCar(kind, suffix), n);
        PlayerPrefs::SetInt(prefkeys::SaveCar(kind, suffix), n);
        engine::Debug::Log("Saved" + word + std::to_string(n), this);
    }
    this->*m.selected = n;
    (code->*row.fit)(n);
    if (engine::Text* label = (this->*m.buyText).get()) label->text = std::to_string(price);
}

// Debits first, then records ownership and selection, then leaves the mode so that CheckUpgrades
// fits what was just stored. A refusal returns before the debit and leaves the mode open.
void GarageManager::BuyThis(AccessoryKind kind) {
    CarCode* code = ShownRig();
    if (!code) return;
    const Mode& m = ModeOf(kind);
    const auto& prices = code->_price.*CarCode::Row(kind).prices;
    // The previewed index outlives a truck change: index 4 from a truck with 5 variants is out of
    // range on one with 3, hence the new range test.
    const int n = this->*m.selected;
    const std::string word(KeyName(kind));
    if (!Within(n, prices) || prices[static_cast<std::size_t>(n)] < 0) {
        engine::Debug::LogWarning("GarageManager: " + word + " has no variant " + std::to_string(n) +
                                      " for sale on this truck; nothing bought",
                                  this);
        return;
    }
    const int price = prices[static_cast<std::size_t>(n)];
    // The balance as it is now: a colour bought during the visit counts.
    LoadPlayerBasicValues();
    if (Gold < price) {
        engine::Debug::Log("Not Enough Gold", this);
        if (m.goToShop) Show(Panel_GoToShop, true);
        return;
    }
    // gsstbdinnfts does nothing unless kajsd is set, and clears it, so the flag is set again for
    // each purchase.
    kajsd = true;
    gsstbdinnfts(false, price);
    const std::string suffix = IdToname(ID);
    PlayerPrefs::SetInt(prefkeys::KindBought(kind, suffix, n), 1);
    PlayerPrefs::SetInt(prefkeys::SelectedCar(kind, suffix), n);
    engine::Debug::Log("Saved" + word + "Buy", this);
    EndCustomization();
}

// Paints the body material without storing anything, so EndCustomization can restore the saved
// colour. Unlike an owned part, a colour is not taken over by previewing it: BuyThisColor has to
// confirm it.
void GarageManager::ChangeColorPreview(int selectedColor) {
    if (!Within(selectedColor, colorUpgradeList)) {
        engine::Debug::LogWarning("GarageManager: there is no body colour " + std::to_string(selectedColor) +
                                      "; the preview is ignored",
                                  this);
        return;
    }
    const engine::Color& c = colorUpgradeList[static_cast<std::size_t>(selectedColor)];
    SelectedColorToBuy = selectedColor;
    Show(ColorBuyBtn, true);
    if (engine::GameObject* b = ColorBuyBtn.get())
        if (auto* image = b->GetComponent<engine::Image>()) image->color = c;
    if (CarCode* code = ShownRig())
        if (code->BodyMat) code->BodyMat->color = c;
}

// The index is stored before EndCustomization, whose CheckUpgrades repaints the body from it.
void GarageManager::BuyThisColor() {
    if (!Within(SelectedColorToBuy, colorUpgradeList)) {
        engine::Debug::LogWarning("GarageManager: there is no body colour " + std::to_string(SelectedColorToBuy) +
                                      "; nothing saved",
                                  this);
        return;
    }
    PlayerPrefs::SetInt(prefkeys::SelectedCarColor(IdToname(ID)), SelectedColorToBuy);
    EndCustomization();
}

// Rebuilds the look from the preferences alone, ignoring previews. It reaches the rig through
// carcode, so getCarInfo must have run for the current truck.
void GarageManager::CheckUpgrades() {
    CarCode* code = ShownRig();
    if (!code) return;
    const std::string suffix = IdToname(ID);
    if (ColorChanger* picker = glass.get()) {
        picker->SetColor(PlayerPrefs::GetInt(prefkeys::CarGlass(suffix), 0));
        picker->buy();
    }
    for (K kind : kReapplyOrder) {
        // A kind without a stored choice and a stored -1 both end up as variant 0, so an untouched
        // truck gets the first variant of each kind.
        int n = PlayerPrefs::GetInt(prefkeys::SelectedCar(kind, suffix), 0);
        if (n == -1) n = 0;
        code->Fit(kind, n);  // an index the truck lacks fits nothing and is reported
    }
    // Here -1 means that no colour was saved, since 0 is a valid list index. It gives white
    // without a warning; 7 in a list of 5 gives white with one, and the stored value stays as it
    // is.
    const int colour = PlayerPrefs::GetInt(prefkeys::SelectedCarColor(suffix), -1);
    engine::Color body = engine::Color(1, 1, 1, 1);
    if (Within(colour, colorUpgradeList)) {
        body = colorUpgradeList[static_cast<std::size_t>(colour)];
    } else if (colour != -1) {
        engine::Debug::LogWarning("GarageManager: there is no body colour " + std::to_string(colour) +
                                      "; the body is shown white",
                                  this);
    }
    if (code->BodyMat) code->BodyMat->color = body;
}

// Generates the three named operations of one kind. Type and Kind are separate arguments because
// the enums spell the first kind differently, Wheeel and Wheel. A new kind also needs a row in
// kModes and an entry in kReapplyOrder.
#define TOLLVANE_GARAGE_KIND(Name, Type, Kind)                                                     \
    void GarageManager::Start##Name##Customization() { Enter(UpgradingType::Type); }              \
    void GarageManager::Change##Name##Preview(int n) { ChangePreview(AccessoryKind::Kind, n); } \
    void GarageManager::BuyThis##Name() { BuyThis(AccessoryKind::Kind); }
TOLLVANE_GARAGE_KIND(Wheel, Wheeel, Wheel)
TOLLVANE_GARAGE_KIND(Wheelr, Wheelr, Wheelr)
TOLLVANE_GARAGE_KIND(pich, pich, pich)
TOLLVANE_GARAGE_KIND(pichJ, pichJ, pichJ)
TOLLVANE_GARAGE_KIND(Egzoz, Egzoz, Egzoz)
TOLLVANE_GARAGE_KIND(Plack, Plack, Plack)
TOLLVANE_GARAGE_KIND(Barband, Barband, Barband)
TOLLVANE_GARAGE_KIND(Farman, Farman, Farman)
TOLLVANE_GARAGE_KIND(topy, topy, topy)
TOLLVANE_GARAGE_KIND(topyJ, topyJ, topyJ)
TOLLVANE_GARAGE_KIND(light, light, light)
TOLLVANE_GARAGE_KIND(Meh, Meh, Meh)
TOLLVANE_GARAGE_KIND(Police, Police, Police)
#undef TOLLVANE_GARAGE_KIND

void GarageManager::StartBodyColorCustomization() { Enter(UpgradingType::Color); }
void GarageManager::StartGlassCustomization() { Enter(UpgradingType::Glass); }
