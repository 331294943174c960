/*
 * Creates the garage scene from nothing: light, turntable, camera, truck catalogue and manager
 * first, then the canvas with its panels. Three small helpers, also used by the customisation
 * screens, make the interface pieces. Objects that must change later are stored in fields of the
 * manager, and clicks go back to its methods, or to the two height components for the suspension
 * panel. The order counts: the catalogue is filled before it is counted, and the customisation
 * screens come after the panel and truck list they read.
 */
#include <memory>

#include "content/Game.h"
#include "content/driving/Driving.h"
#include "content/garage/Garage.h"
#include "content/trucks/Catalogue.h"
#include "engine/render/Camera.h"
#include "engine/render/Light.h"
#include "engine/ui/Button.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Slider.h"
#include "engine/ui/Text.h"
#include "engine/vehicle/Rovan_Customizer.h"
#include "engine/vehicle/Rovan_SceneManager.h"
#include "game/garage/Customizatio.h"
#include "content/start/Start.h"
#include "content/ui/Widgets.h"
#include "game/garage/GarageManager.h"
#include "game/garage/GamesData.h"
#include "game/garage/vehicleList.h"

namespace content::garage {

using namespace engine;

namespace {

// Coins a suspension-height change costs.
constexpr int kHeightPrice = 300;
// s the new-truck panel stays up after a truck change.
constexpr float kNewTruckPanelTime = 2.0f;

}  // namespace

// With no parent the panel becomes a root, as the canvas does. The object is returned, not a
// component, because callers mostly keep it to switch it on and off.
GameObject* Panel(const std::string& name, Transform* parent, bool active) {
    auto* go = GameObject::Create(name, parent);
    go->AddComponent<RectTransform>();
    go->SetActive(active);
    return go;
}

// Text starts white; a caller wanting another colour sets it on the returned label, as the coin
// counter does. Captions ignore the result, while labels with changing values are kept by the
// manager.
Text* Label(const std::string& name, Transform* parent, const std::string& text, int size) {
    auto* go = GameObject::Create(name, parent);
    go->AddComponent<RectTransform>();
    auto* t = go->AddComponent<Text>();
    t->text = text;
    t->fontSize = size;
    t->color = Color::white();
    return t;
}

// The caption is a child, so hiding the button's object hides its text too. Listeners are left to
// the caller.
Button* MakeButton(const std::string& name, Transform* parent, const std::string& caption) {
    auto* go = GameObject::Create(name, parent);
    go->AddComponent<RectTransform>();
    auto* b = go->AddComponent<Button>();
    Label(name + "Label", go->transform(), caption, 20);
    return b;
}

void BuildScene() {
    auto* sun = GameObject::Create("Sun");
    // A directional light shines the same everywhere, so its angle matters and no position is set.
    sun->transform()->SetEulerAngles({45, 30, 0});
    auto* light = sun->AddComponent<Light>();
    light->type = LightType::Directional;
    light->intensity = 1.0f;

    // The truck stands on the turntable; the camera looks at it from the front left.
    auto* point = GameObject::Create("CarPoint");
    point->transform()->SetPositionAndRotation({0, 0.05f, 0}, math::Euler({0, 150, 0}));
    auto* cameraObject = GameObject::Create("GarageCamera");
    cameraObject->SetTag("MainCamera");
    cameraObject->transform()->SetPosition({-7, 3.5f, 9});
    // Comes after the position, from which the direction is worked out. The target is 1.2 above
    // the ground and about 11.6 away: 7 across, 9 along and 2.3 down.
    cameraObject->transform()->LookAt({0, 1.2f, 0});
    cameraObject->AddComponent<Camera>()->fieldOfView = 50;

    // The vehicle package's scene manager: the preview truck is its player vehicle.
    GameObject::Create("RovanSceneManager")->AddComponent<Rovan_SceneManager>();

    auto* managerObject = GameObject::Create("GarageManager");
    auto* catalogue = managerObject->AddComponent<vehicleList>();
    // Has to run before the count below and before the customisation screens, which go through the
    // trucks one by one.
    trucks::FillCatalogue(*catalogue);
    auto* g = managerObject->AddComponent<GarageManager>();
    g->Cars = catalogue;
    g->point = point->transform();
    g->MainCamera = cameraObject;
    // The index of the last truck, so a catalogue of five gives 4. It is taken once and does not
    // follow later additions.
    g->IDarrow = catalogue->count() - 1;
    g->Time = kNewTruckPanelTime;
    // The height panel prints the same constant, so the price shown and the price given to the
    // manager stay equal.
    g->pricceheight = kHeightPrice;
    g->drivingScene = driving::kSceneName;
    // Shared ownership, because the manager keeps using the data after this function has returned.
    auto data = std::make_shared<GamesData>();
    data->baseGold = kStartingCoins;
    g->gameData = data;

    auto* canvas = Panel("Canvas", nullptr)->transform();
    Label("CoinIcon", canvas, "سکه", 20);
    g->currency = Label("CoinText", canvas, "0", 28);
    g->currency->color = Color(1, 0.84f, 0.2f, 1);

    // The garage menu: the truck's figures and the buttons of the garage panel.
    auto* menu = Panel("MenuItem", canvas);
    g->MenuItem = menu;
    // The garage panel, the customisation panel and the close button all sit under the menu. Each
    // can be switched by itself, and hiding the menu hides them together.
    auto* garagePanel = Panel("GaragePanel", menu->transform());
    g->GaragePanel = garagePanel;
    Transform* gp = garagePanel->transform();
    // Labels with changing values start empty and are kept by the manager; the captions between
    // them are fixed and nobody holds on to them.
    g->CarName = Label("CarName", gp, "", 30);
    Label("SpeedCaption", gp, "بیشترین سرعت (کیلومتر بر ساعت)");
    g->Speed = Label("Speed", gp, "");
    Label("BrakeCaption", gp, "ترمز");
    g->Brake = Label("Brake", gp, "");
    Label("TorqueCaption", gp, "گشتاور موتور");
    g->Torque = Label("Torque", gp, "");
    Label("OdometerCaption", gp, "کارکرد");
    g->TruckOdometerText = Label("TruckOdometerText", gp, "");

    auto* next = MakeButton("NextArrow", gp, "بعدی");
    next->onClick.AddListener(g, &GarageManager::NextCar);
    // The arrow's object is kept as well as its listener, so the manager can hide the arrow and
    // not just react to it.
    g->NextArrow = next->gameObject();
    auto* prev = MakeButton("PrevArrow", gp, "قبلی");
    prev->onClick.AddListener(g, &GarageManager::PrevCar);
    g->PrevArrow = prev->gameObject();

    auto* buy = MakeButton("BuyButton", gp, "خرید");
    buy->onClick.AddListener(g, &GarageManager::BuyButton);
    g->buyButton = buy->gameObject();
    // The price caption and figure are children of the buy button, so they disappear along with
    // it.
    Label("PriceCaption", buy->transform(), "قیمت");
    g->price = Label("Price", buy->transform(), "");

    auto* start = MakeButton("StartButton", gp, "شروع");
    start->onClick.AddListener(g, &GarageManager::DriveOff);
    g->StartButton = start->gameObject();
    auto* customize = MakeButton("CustomizeButton", gp, "تزئین کامیون");
    customize->onClick.AddListener(g, &GarageManager::ShowPanelCustomization);
    g->customizeButton = customize->gameObject();
    // Its listener is added further down, since the height component it calls doesn't exist yet.
    auto* upgrade = MakeButton("UpgradeButton", gp, "ارتفاع کامیون");
    g->upgradeButton = upgrade->gameObject();
    MakeButton("ShopButton", gp, "فروشگاه")->onClick.AddListener(g, &GarageManager::GoToShop);
    MakeButton("HelpButton", gp, "راهنما")->onClick.AddListener(g, &GarageManager::StartPanelGame);
    MakeButton("MultiplayerButton", gp, "چندنفره")->onClick.AddListener(g, &GarageManager::StartPanelNot);

    // The main customisation panel and its close button.
    auto* custom = Panel("CustomizationPanelMain", menu->transform(), false);
    // BuildCustomization puts its menu buttons on this panel, so the field must be set before that
    // call.
    g->CustomizationPanelMain = custom;
    Label("CustomizationTitle", custom->transform(), "تزئین کامیون", 26);
    // A sibling of the customisation panel, not a child, so hiding the panel leaves it in place
    // and it has to be switched separately.
    auto* close = MakeButton("CloseButton", menu->transform(), "بستن");
    close->onClick.AddListener(g, &GarageManager::dontShowPanelCustomization);
    close->gameObject()->SetActive(false);
    g->CloseButton = close->gameObject();

    // The suspension-height panel.
    auto* heightObject = GameObject::Create("HeightCustomizer");
    // The two height components share an object and work as a pair: one takes the slider values
    // and saves them, the other opens and closes the panel. They are linked to each other below.
    auto* customizer = heightObject->AddComponent<Rovan_Customizer>();
    auto* heights = heightObject->AddComponent<Customizatio>();
    auto* heightPanel = Panel("PanelHeight", canvas, false);
    Label("HeightTitle", heightPanel->transform(), "ارتفاع کامیون", 26);
    Label("HeightPrice", heightPanel->transform(), "هزینه: " + std::to_string(kHeightPrice) + " سکه");
    // The setter is passed as a member pointer, so one piece of code builds both sliders and they
    // differ in name, caption and target.
    auto slider = [&](const std::string& name, const std::string& caption, void (Rovan_Customizer::*set)(float)) {
        Label(name + "Caption", heightPanel->transform(), caption);
        auto* go = GameObject::Create(name, heightPanel->transform());
        go->AddComponent<RectTransform>();
        auto* s = go->AddComponent<Slider>();
        s->SetMinValue(0.1f);
        s->SetMaxValue(0.6f);
        // The range is set first, so that 0.3 lies within 0.1 to 0.6. The value is set silently
        // and before the listener is added, so building the panel doesn't call the customizer,
        // which has no garage yet.
        s->SetValueWithoutNotify(0.3f);
        s->onValueChanged.AddListener(customizer, set);
    };
    slider("FrontHeightSlider", "جلو", &Rovan_Customizer::SetFrontSuspensionDistance);
    slider("RearHeightSlider", "عقب", &Rovan_Customizer::SetRearSuspensionDistance);
    auto* confirm = MakeButton("ConfirmButton", heightPanel->transform(), "تأیید");
    // Confirming goes to the component that saves, while the back button goes to the one that
    // closes the panel.
    confirm->onClick.AddListener(customizer, &Rovan_Customizer::SaveCustomization);
    MakeButton("HeightBackButton", heightPanel->transform(), "بازگشت")
        ->onClick.AddListener(heights, &Customizatio::EndHeight);
    heights->PanelHeight = heightPanel;
    heights->ConfirmButton = confirm->gameObject();
    heights->MenuItem = menu;
    heights->cr = customizer;
    customizer->garage = g;
    customizer->cus = heights;
    // Possible only now that both components have their links, so a click finds them complete.
    upgrade->onClick.AddListener(heights, &Customizatio::StartHeight);

    // Not enough coins, and the shop.
    auto* goToShop = Panel("Panel_GoToShop", canvas, false);
    Label("GoToShopText", goToShop->transform(), "سکه کافی نداری. به فروشگاه برو؟");
    // Runs the same method as the shop button on the garage panel, so both ways lead to the same
    // shop.
    MakeButton("GoToShopButton", goToShop->transform(), "فروشگاه")->onClick.AddListener(g, &GarageManager::GoToShop);
    MakeButton("EndShopButton", goToShop->transform(), "بعدا")->onClick.AddListener(g, &GarageManager::EndShop);
    g->Panel_GoToShop = goToShop;
    auto* shop = Panel("Panel_Shop", canvas, false);
    Label("ShopTitle", shop->transform(), "فروشگاه", 26);
    Label("ShopText", shop->transform(), "سکه را با تحویل بار در جاده به دست بیاور.");
    MakeButton("BackShopButton", shop->transform(), "بازگشت")->onClick.AddListener(g, &GarageManager::BackShop);
    g->Panel_Shop = shop;

    // Help, the part not yet open, and the new-truck panel.
    auto* help = Panel("StartPanel", canvas, false);
    Label("HelpText", help->transform(),
          "با فلشها کامیون را انتخاب کن، بخر و با دکمه شروع به جاده برو. تریلی را بکش و به مقصد برسان تا سکه بگیری.");
    // Help and the not-yet-open notice each use a pair of manager methods: one on the garage
    // panel's button to open, the other on this button to close.
    MakeButton("EndPanelGameButton", help->transform(), "بستن")->onClick.AddListener(g, &GarageManager::EndPanelGame);
    g->StartPanel = help;
    auto* notOpened = Panel("Panel_NotOpened", canvas, false);
    Label("NotOpenedText", notOpened->transform(), "این بخش هنوز باز نشده است.");
    MakeButton("EndPanelNotButton", notOpened->transform(), "بستن")->onClick.AddListener(g, &GarageManager::EndPanelNot);
    g->Panel_NotOpened = notOpened;
    auto* showCar = Panel("Panel_ShowCar", canvas, false);
    Label("ShowCarTitle", showCar->transform(), "کامیون تازه");
    // Kept separately from its panel because the text changes with the truck, while the title
    // above it stays the same.
    g->TxtPnlShow = Label("TxtPnlShow", showCar->transform(), "", 30);
    g->Panel_ShowCar = showCar;

    // Needs the truck-changing buttons, so it comes after the arrows.
    BuildRolloverLock(g, canvas);
    // Reads the truck list and the main customisation panel from the manager, both set above;
    // moving it up would leave it without them.
    BuildCustomization(g, canvas);
    ui::AddUtilities(start::kSceneName);
}

}  // namespace content::garage
