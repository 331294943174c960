/*
 * Builds the garage's customisation interface and connects it to a GarageManager. A table of
 * member pointers, one row per accessory kind, lets a single loop create the enter button, variant
 * buttons, price and buy button, and store the objects in the manager's own fields. Body colours
 * get a similar section, while glass and light colours go through two pickers with panels of their
 * own. One back button serves all of these modes. The manager's truck list and main customisation
 * panel have to exist before BuildCustomization runs, and a small component records the parts a
 * truck owns from the start in PlayerPrefs.
 */
#include <array>
#include <string>

#include "content/garage/Garage.h"
#include "content/trucks/Catalogue.h"
#include "content/trucks/Parts.h"
#include "content/ui/Widgets.h"
#include "engine/prefs/PlayerPrefs.h"
#include "engine/render/Light.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "game/garage/CarCode.h"
#include "game/garage/ColorChanger.h"
#include "game/garage/ColorChanger1.h"
#include "game/garage/GarageManager.h"
#include "game/garage/PrefKeys.h"

namespace content::garage {

using namespace engine;
using GM = GarageManager;
using K = AccessoryKind;

namespace {

// The accessory variants each truck comes with: owned from the first visit,
// and fitted where nothing else was chosen, as the truck wears them at first.
class OwnedFromStart : public Behaviour {
public:
    // Writes a key just where none is stored, so running it on a later visit changes nothing the
    // player has bought or fitted. Even a stored 0 counts as present and stays.
    void Awake() override {
        const auto& designs = trucks::Designs();
        for (const auto& d : designs) {
            // The stored keys are built from nameLogo, so changing a truck's nameLogo can cut it
            // off from the parts already saved for it.
            const std::string suffix = prefkeys::SuffixOf(d.nameLogo);
            for (const auto& [kind, variant] : d.ownedParts) {
                const std::string key = prefkeys::KindBought(kind, suffix, variant);
                if (!PlayerPrefs::HasKey(key)) PlayerPrefs::SetInt(key, 1);
                // This key has no variant in it, so it is shared by all owned variants of one
                // kind. A truck that owns variants 0 and 2 gets two bought keys but one fitted
                // key: the second pass finds it set, and StartingVariant decides its value, not
                // the order of the list.
                const std::string fitted = prefkeys::SelectedCar(kind, suffix);
                if (!PlayerPrefs::HasKey(fitted)) PlayerPrefs::SetInt(fitted, trucks::StartingVariant(d, kind));
            }
        }
    }
};

// One accessory kind's screen: its caption, its section and the garage's operations.
struct KindScreen {
    K kind;
    const char* caption;
    const char* sectionName;
    // Pointers to members name a field or method of GarageManager without an object;
    // BuildCustomization applies them to its manager with ->*.
    GM::Object GM::*section;
    GM::Object GM::*buyBtn;
    GM::Label GM::*buyText;
    void (GM::*enter)();
    // Takes the variant's index from 0. buy takes none, so the manager itself has to know which
    // variant is meant.
    void (GM::*preview)(int);
    void (GM::*buy)();
};

// The array's size is the number of kinds: a row too many does not compile, but a missing one
// would leave null pointers at the end for BuildCustomization to use, so a new kind needs a row
// here. Fields of the same type are interchangeable to the compiler, so check that a row's
// pointers all belong to its kind. The row order is also the order in which the buttons are made.
const std::array<KindScreen, kAccessoryKindCount> kScreens = {{
    {K::Wheel, "لاستیک", "upgradeWheelsSections", &GM::upgradeWheelsSections, &GM::wheelBuyBtn, &GM::wheelBuyText, &GM::StartWheelCustomization,
     &GM::ChangeWheelPreview, &GM::BuyThisWheel},
    {K::Wheelr, "رینگ", "upgradeWheelrsSections", &GM::upgradeWheelrsSections, &GM::WheelrBuyBtn, &GM::WheelrBuyText,
     &GM::StartWheelrCustomization, &GM::ChangeWheelrPreview, &GM::BuyThisWheelr},
    {K::pich, "پیچ چرخ عقب", "upgradepichsSections", &GM::upgradepichsSections, &GM::pichBuyBtn, &GM::pichBuyText, &GM::StartpichCustomization,
     &GM::ChangepichPreview, &GM::BuyThispich},
    {K::pichJ, "پیچ چرخ جلو", "upgradepichJsSections", &GM::upgradepichJsSections, &GM::pichJBuyBtn, &GM::pichJBuyText,
     &GM::StartpichJCustomization, &GM::ChangepichJPreview, &GM::BuyThispichJ},
    {K::Egzoz, "اگزوز", "upgradeEgzozSections", &GM::upgradeEgzozSections, &GM::EgzozBuyBtn, &GM::EgzozBuyText, &GM::StartEgzozCustomization,
     &GM::ChangeEgzozPreview, &GM::BuyThisEgzoz},
    {K::Farman, "فرمان", "upgradeFarmanSections", &GM::upgradeFarmanSections, &GM::FarmanBuyBtn, &GM::FarmanBuyText,
     &GM::StartFarmanCustomization, &GM::ChangeFarmanPreview, &GM::BuyThisFarman},
    {K::Barband, "باربند", "upgradeBarbandSections", &GM::upgradeBarbandSections, &GM::BarbandBuyBtn, &GM::BarbandBuyText,
     &GM::StartBarbandCustomization, &GM::ChangeBarbandPreview, &GM::BuyThisBarband},
    {K::Plack, "پلاک", "upgradePlackSections", &GM::upgradePlackSections, &GM::PlackBuyBtn, &GM::PlackBuyText, &GM::StartPlackCustomization,
     &GM::ChangePlackPreview, &GM::BuyThisPlack},
    {K::topy, "قالپاق عقب", "upgradetopySections", &GM::upgradetopySections, &GM::topyBuyBtn, &GM::topyBuyText, &GM::StarttopyCustomization,
     &GM::ChangetopyPreview, &GM::BuyThistopy},
    {K::topyJ, "قالپاق جلو", "upgradetopyJSections", &GM::upgradetopyJSections, &GM::topyJBuyBtn, &GM::topyJBuyText,
     &GM::StarttopyJCustomization, &GM::ChangetopyJPreview, &GM::BuyThistopyJ},
    {K::light, "چراغ سقف", "upgradelightSections", &GM::upgradelightSections, &GM::lightBuyBtn, &GM::lightBuyText, &GM::StartlightCustomization,
     &GM::ChangelightPreview, &GM::BuyThislight},
    {K::Meh, "مه شکن", "upgradeMehSections", &GM::upgradeMehSections, &GM::MehBuyBtn, &GM::MehBuyText, &GM::StartMehCustomization,
     &GM::ChangeMehPreview, &GM::BuyThisMeh},
    {K::Police, "چراغ گردان", "upgradePoliceSections", &GM::upgradePoliceSections, &GM::PoliceBuyBtn, &GM::PoliceBuyText,
     &GM::StartPoliceCustomization, &GM::ChangePolicePreview, &GM::BuyThisPolice},
}};

// "۱", "۲", ...: a number in Persian digits.
std::string PersianNumber(int n) {
    // Persian digits take more than one byte in UTF-8, so they are held as strings and not
    // computed from a char. For 12 the characters '1' and '2' pick entries 1 and 2, giving "۱۲". n
    // must not be negative, as a minus sign has no entry.
    static const char* digits[] = {"۰", "۱", "۲", "۳", "۴", "۵", "۶", "۷", "۸", "۹"};
    std::string s;
    for (char c : std::to_string(n)) s += digits[c - '0'];
    return s;
}

// A colour picker's panel: a button per colour, the confirmation and the not-enough-coins panel.
GameObject* PickerPanel(CarColorPicker* picker, const std::string& prefix, const std::string& title,
                        const std::vector<Color>& colours, Transform* canvas) {
    // Starts hidden. The confirmation and the not-enough-coins panel are its children, so closing
    // it takes them off the screen too.
    auto* panel = ui::Node(prefix + "PickerPanel", canvas, ui::Mark::Interface, false);
    ui::Label(prefix + "PickerTitle", panel->transform(), title, kTitleText, ui::Mark::Interface);
    for (int i = 0; i < static_cast<int>(colours.size()); ++i) {
        auto* b =
            ui::MakeButton(prefix + "Color" + std::to_string(i), panel->transform(), "رنگ " + PersianNumber(i + 1),
                           ui::CaptionAt::ChildLabel, kButtonText, ui::Mark::Interface);
        b->gameObject()->AddComponent<Image>()->color = colours[static_cast<std::size_t>(i)];
        // The index i, from 0, is what the picker works with, while the caption shows i + 1. The
        // picker is held as a plain pointer, so it has to outlive these buttons.
        b->onClick.AddListener([picker, i] { picker->SetColor(i); });
    }
    auto* confirm = ui::Node(prefix + "BuyPanel", panel->transform(), ui::Mark::Interface, false);
    // The price follows kChangePrice, but the words saying that the first and the current colour
    // are free are fixed text; they have to be kept in step with the picker's rule.
    ui::Label(prefix + "BuyText", confirm->transform(),
              "تغییر رنگ " + PersianNumber(CarColorPicker::kChangePrice) + " سکه؛ رنگ اول و رنگ فعلی رایگان است.",
              kBodyText, ui::Mark::Interface);
    ui::MakeButton(prefix + "ConfirmButton", confirm->transform(), "تأیید", ui::CaptionAt::ChildLabel, kButtonText,
                   ui::Mark::Interface)
        ->onClick.AddListener(picker, &CarColorPicker::buy);
    auto* error = ui::Node(prefix + "GoldErrorPanel", panel->transform(), ui::Mark::Interface, false);
    ui::Label(prefix + "GoldErrorText", error->transform(), "سکه کافی نداری.", kBodyText, ui::Mark::Interface);
    // A Ref is tested at the click, so the close button does nothing if the panel is gone by then.
    Ref<GameObject> errorRef(error);
    ui::MakeButton(prefix + "GoldErrorClose", error->transform(), "بستن", ui::CaptionAt::ChildLabel, kButtonText,
                   ui::Mark::Interface)
        ->onClick.AddListener([errorRef] {
            if (GameObject* e = errorRef.get()) e->SetActive(false);
        });
    picker->buyPanel = confirm;
    picker->goldErrorPanel = error;
    // The same list that made the buttons, so button i and CarColor entry i are the same colour.
    picker->CarColor = colours;
    return panel;
}

}  // namespace

// Reads g->CustomizationPanelMain and g->Cars straight away, so both have to be set and the trucks
// built before this call. Enter buttons go under the main panel; sections and picker panels go
// directly under canvas.
void BuildCustomization(GarageManager* g, Transform* canvas) {
    g->gameObject()->AddComponent<OwnedFromStart>();
    Transform* menu = g->CustomizationPanelMain->transform();
    // This local shares its name with the trucks namespace. The calls below still work, because a
    // name in front of :: is looked up among namespaces and types, not variables.
    const int trucks = g->Cars->count();

    // The back button of every mode.
    auto* back =
        ui::MakeButton("BackButton", canvas, "بازگشت", ui::CaptionAt::ChildLabel, kButtonText, ui::Mark::Interface);
    // Starts hidden, as no mode is open yet; the manager receives the object through BackButton.
    // The picker loop at the end adds listeners of its own to this button.
    back->gameObject()->SetActive(false);
    back->onClick.AddListener(g, &GarageManager::EndCustomization);
    g->BackButton = back->gameObject();

    // The accessory kinds: an enter button each, and a section of variant buttons with the buy button and price.
    for (const KindScreen& k : kScreens) {
        const std::string word(KeyName(k.kind));
        ui::MakeButton("Customize" + word, menu, k.caption, ui::CaptionAt::ChildLabel, kButtonText, ui::Mark::Interface)
            ->onClick.AddListener(g, k.enter);
        auto* section = ui::Node(k.sectionName, canvas, ui::Mark::Interface, false);
        // k.section is evaluated before ->*, so this sets the manager's field named by the row:
        // for K::Wheel, g->upgradeWheelsSections.
        g->*k.section = section;
        ui::Label(word + "SectionTitle", section->transform(), k.caption, kTitleText, ui::Mark::Interface);
        // The count comes from the parts catalogue, so a new part gets its button without a change
        // here. A kind with no parts still gets its section, with no variant buttons.
        const int n = static_cast<int>(trucks::PartsOf(k.kind).size());
        for (int v = 0; v < n; ++v) {
            auto* b = ui::MakeButton(word + "Variant" + std::to_string(v), section->transform(),
                                     "مدل " + PersianNumber(v + 1), ui::CaptionAt::ChildLabel, kButtonText,
                                     ui::Mark::Interface);
            // Copies the method pointer and the index, so the lambda does not depend on the loop's
            // variables. The brackets around g->*preview are needed because a call binds tighter
            // than ->*.
            b->onClick.AddListener([g, preview = k.preview, v] { (g->*preview)(v); });
        }
        ui::Label(word + "PriceCaption", section->transform(), "قیمت", kBodyText, ui::Mark::Interface);
        g->*k.buyText = ui::Label(word + "PriceText", section->transform(), "0", kBodyText, ui::Mark::Interface);
        auto* buy = ui::MakeButton(word + "BuyButton", section->transform(), "خرید", ui::CaptionAt::ChildLabel,
                                   kButtonText, ui::Mark::Interface);
        buy->onClick.AddListener(g, k.buy);
        // Hidden until a preview calls for it; the row's buyBtn field gives the manager the object
        // to show.
        buy->gameObject()->SetActive(false);
        g->*k.buyBtn = buy->gameObject();
    }

    // The body colour: swatches and the save button.
    ui::MakeButton("CustomizeColor", menu, "رنگ بدنه", ui::CaptionAt::ChildLabel, kButtonText, ui::Mark::Interface)
        ->onClick.AddListener(g, &GarageManager::StartBodyColorCustomization);
    auto* colours = ui::Node("upgradeColorSections", canvas, ui::Mark::Interface, false);
    g->upgradeColorSections = colours;
    ui::Label("ColorSectionTitle", colours->transform(), "رنگ بدنه", kTitleText, ui::Mark::Interface);
    // Has to be filled before the loop, which takes its count from it. BuildWorld gives the
    // GameManager the same BodyColours, so an index means the same colour in both scenes.
    g->colorUpgradeList = trucks::BodyColours();
    for (int i = 0; i < static_cast<int>(g->colorUpgradeList.size()); ++i) {
        auto* b = ui::MakeButton("ColorSwatch" + std::to_string(i), colours->transform(), "رنگ " + PersianNumber(i + 1),
                                 ui::CaptionAt::ChildLabel, kButtonText, ui::Mark::Interface);
        // Added in colour order, so image i belongs to colorUpgradeList entry i. Unlike
        // PickerPanel, this loop sets no colour on the image.
        g->colorPickerImages.emplace_back(b->gameObject()->AddComponent<Image>());
        b->onClick.AddListener([g, i] { g->ChangeColorPreview(i); });
    }
    auto* colourBuy = ui::MakeButton("ColorBuyButton", colours->transform(), "ذخیره رنگ", ui::CaptionAt::ChildLabel,
                                     kButtonText, ui::Mark::Interface);
    colourBuy->gameObject()->AddComponent<Image>();
    colourBuy->onClick.AddListener(g, &GarageManager::BuyThisColor);
    colourBuy->gameObject()->SetActive(false);
    g->ColorBuyBtn = colourBuy->gameObject();

    // The glass and light colour pickers, each on a panel of its own; they share one stored colour per truck.
    auto* pickers = GameObject::Create("ColourPickers");
    auto* glass = pickers->AddComponent<ColorChanger>();
    auto* light = pickers->AddComponent<ColorChanger1>();
    // The casts give both pickers the same pointer type, which the braced list needs for the loop
    // to deduce one.
    for (CarColorPicker* p : {static_cast<CarColorPicker*>(glass), static_cast<CarColorPicker*>(light)}) {
        p->Cars = g->Cars;
        p->garage = g;
    }
    for (int i = 0; i < trucks; ++i) {
        GameObject* t = g->Cars->vehicles[static_cast<std::size_t>(i)].get();
        // The entry is made for truck i at position i, so both lists stay in step with g->Cars.
        // The CarCode is used unchecked, so a truck in the list has to carry one.
        glass->CarMaterial.push_back(t->GetComponent<CarCode>()->GlassMat);
        Transform* accent = t->transform()->FindDeep(trucks::kAccentLightName);
        // A truck without the accent light gets a null entry and is not skipped. If truck 1 of
        // three has none, the list is light, null, light, and truck 2 still finds its own at index
        // 2.
        light->CarLight.emplace_back(accent ? accent->gameObject()->GetComponent<Light>() : nullptr);
    }
    // The manager is given the glass picker here but not the light one, which is linked to it just
    // through its own garage field.
    g->glass = glass;
    auto* glassPanel = PickerPanel(glass, "Glass", "رنگ شیشه", trucks::GlassColours(), canvas);
    auto* lightPanel = PickerPanel(light, "Light", "رنگ چراغ", trucks::LightColours(), canvas);
    // Both pickers open like the glass mode: the garage chrome steps aside, the back button closes them.
    for (auto [name, caption, panel] : {std::tuple{"CustomizeGlass", "رنگ شیشه", glassPanel},
                                        std::tuple{"CustomizeLightColor", "رنگ چراغ", lightPanel}}) {
        auto* b = ui::MakeButton(name, menu, caption, ui::CaptionAt::ChildLabel, kButtonText, ui::Mark::Interface);
        // The light button uses the glass mode's method as well; what tells the two apart is the
        // second listener, which opens this pass's own panel.
        b->onClick.AddListener(g, &GarageManager::StartGlassCustomization);
        Ref<GameObject> p(panel);
        b->onClick.AddListener([p] {
            if (GameObject* go = p.get()) go->SetActive(true);
        });
        // Both passes add a listener to the shared back button, so a click closes both panels
        // whichever was open. Hiding one that is already hidden changes nothing, also when the
        // button ends an accessory mode.
        back->onClick.AddListener([p] {
            if (GameObject* go = p.get()) go->SetActive(false);
        });
    }
}

}  // namespace content::garage
