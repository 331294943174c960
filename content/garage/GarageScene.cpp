/*
 * Assembles the garage from code and wires it to a single GarageManager. The stage comes first,
 * because the manager needs its turntable and camera. The manager is then passed to each panel
 * builder, which creates nodes under the canvas, binds button clicks to manager methods and stores
 * in the manager's fields the nodes it has to reach later. The suspension-height panel is the
 * exception in its wiring: its controls drive two components of its own, which are linked back to
 * the manager. BuildScene fixes the order, since some steps use what earlier ones made.
 */
#include <memory>

#include "content/Game.h"
#include "content/driving/Driving.h"
#include "content/garage/Garage.h"
#include "content/start/Start.h"
#include "content/trucks/Catalogue.h"
#include "content/ui/Widgets.h"
#include "engine/render/Camera.h"
#include "engine/render/Light.h"
#include "engine/ui/Button.h"
#include "engine/ui/Slider.h"
#include "engine/ui/Text.h"
#include "engine/vehicle/Rovan_Customizer.h"
#include "engine/vehicle/Rovan_SceneManager.h"
#include "game/garage/Customizatio.h"
#include "game/garage/GamesData.h"
#include "game/garage/GarageManager.h"
#include "game/garage/vehicleList.h"

namespace content::garage {

using namespace engine;
using ui::CaptionAt;
using ui::Mark;

namespace {

// Coins a suspension-height change costs.
constexpr int kHeightPrice = 300;
// s the new-truck panel stays up after a truck change.
constexpr float kNewTruckPanelTime = 2.0f;

// The stage: the sun, the turntable the truck stands on, and the camera that
// looks at it from the front left.
const Vector3 kSunAngles{45, 30, 0};
constexpr float kSunIntensity = 1.0f;
const Vector3 kTurntablePosition{0, 0.05f, 0};
constexpr float kTurntableHeading = 150;  // degrees: the truck's front towards the camera
const Vector3 kCameraPosition{-7, 3.5f, 9};
// From the camera position this target is 7 across, 9 along and 2.3 down, so the view is about
// 11.6 units long and tilts down by roughly 11 degrees. Moving either point changes both figures.
const Vector3 kCameraTarget{0, 1.2f, 0};
constexpr float kCameraFieldOfView = 50;

// The suspension height the sliders set, in metres of suspension travel.
constexpr float kMinHeight = 0.1f, kMaxHeight = 0.6f, kShownHeight = 0.3f;

// The truck's name and the new truck's name stand out.
const ui::TextStyle kLarge = ui::White(30);
const Color kCoinColour{1, 0.84f, 0.2f, 1};

// Carries the two stage objects from BuildStage to BuildManager. The pointers are borrowed: the
// objects belong to the scene and nothing here frees them.
struct Stage {
    Transform* turntable;
    GameObject* camera;
};

Stage BuildStage() {
    auto* sun = GameObject::Create("Sun");
    sun->transform()->SetEulerAngles(kSunAngles);
    auto* light = sun->AddComponent<Light>();
    light->type = LightType::Directional;
    light->intensity = kSunIntensity;

    // The truck stands on the turntable; the camera looks at it from the front left.
    auto* point = GameObject::Create("CarPoint");
    point->transform()->SetPositionAndRotation(kTurntablePosition, math::Euler({0, kTurntableHeading, 0}));
    auto* cameraObject = GameObject::Create("GarageCamera");
    cameraObject->SetTag("MainCamera");
    cameraObject->transform()->SetPosition(kCameraPosition);
    // LookAt works from the current position, so it has to follow SetPosition; the other way round
    // the camera would keep an aim computed from where it was created.
    cameraObject->transform()->LookAt(kCameraTarget);
    cameraObject->AddComponent<Camera>()->fieldOfView = kCameraFieldOfView;

    // The vehicle package's scene manager: the preview truck is its player vehicle.
    GameObject::Create("RovanSceneManager")->AddComponent<Rovan_SceneManager>();
    return Stage{point->transform(), cameraObject};
}

GarageManager* BuildManager(const Stage& stage) {
    auto* managerObject = GameObject::Create("GarageManager");
    auto* catalogue = managerObject->AddComponent<vehicleList>();
    // The catalogue is filled before anything reads it: the last index below is taken from its
    // count.
    trucks::FillCatalogue(*catalogue);
    auto* g = managerObject->AddComponent<GarageManager>();
    g->Cars = catalogue;
    g->point = stage.turntable;
    g->MainCamera = stage.camera;
    // The index of the last truck, counted from zero: a catalogue of five trucks gives 4. It is
    // computed once, so trucks added to the catalogue later would not move it.
    g->IDarrow = catalogue->count() - 1;
    g->Time = kNewTruckPanelTime;
    // The height panel prints its price from the same constant, so the figure shown and the figure
    // given to the manager change together.
    g->pricceheight = kHeightPrice;
    g->drivingScene = driving::kSceneName;
    auto data = std::make_shared<GamesData>();
    // The start scene sets the same constant on its own GamesData. The two must agree, or the
    // starting coins would depend on which scene's data is used.
    data->baseGold = kStartingCoins;
    g->gameData = data;
    return g;
}

// The coin labels hang directly on the canvas and not under MenuItem, so they stay visible when
// the menu is hidden. The manager keeps the number's label in `currency`; "0" is just its first
// text.
void BuildCoins(GarageManager* g, Transform* canvas) {
    ui::Label("CoinIcon", canvas, "سکه", kButtonText, Mark::Interface);
    g->currency = ui::Label("CoinText", canvas, "0", ui::TextStyle{28, kCoinColour}, Mark::Interface);
}

// The garage menu: the truck's figures and the buttons of the garage panel.
// Returns the height button, which the height panel opens.
Button* BuildGaragePanel(GarageManager* g, Transform* menu) {
    auto* garagePanel = ui::Node("GaragePanel", menu, Mark::Interface);
    g->GaragePanel = garagePanel;
    Transform* gp = garagePanel->transform();
    // The captions are fixed texts, while the value labels start empty and are handed to the
    // manager, as their content depends on the truck on show.
    g->CarName = ui::Label("CarName", gp, "", kLarge, Mark::Interface);
    ui::Label("SpeedCaption", gp, "بیشترین سرعت (کیلومتر بر ساعت)", kBodyText, Mark::Interface);
    g->Speed = ui::Label("Speed", gp, "", kBodyText, Mark::Interface);
    ui::Label("BrakeCaption", gp, "ترمز", kBodyText, Mark::Interface);
    g->Brake = ui::Label("Brake", gp, "", kBodyText, Mark::Interface);
    ui::Label("TorqueCaption", gp, "گشتاور موتور", kBodyText, Mark::Interface);
    g->Torque = ui::Label("Torque", gp, "", kBodyText, Mark::Interface);
    ui::Label("OdometerCaption", gp, "کارکرد", kBodyText, Mark::Interface);
    g->TruckOdometerText = ui::Label("TruckOdometerText", gp, "", kBodyText, Mark::Interface);

    // The object names here are more than labels: BuildRolloverLock looks up NextArrow, PrevArrow,
    // BuyButton, CustomizeButton, UpgradeButton and ShopButton by name and skips a name it does
    // not find. Renaming one here without changing that list would leave the button unlocked, with
    // no error.
    auto* next = ui::MakeButton("NextArrow", gp, "بعدی", CaptionAt::ChildLabel, kButtonText, Mark::Interface);
    next->onClick.AddListener(g, &GarageManager::NextCar);
    g->NextArrow = next->gameObject();
    auto* prev = ui::MakeButton("PrevArrow", gp, "قبلی", CaptionAt::ChildLabel, kButtonText, Mark::Interface);
    prev->onClick.AddListener(g, &GarageManager::PrevCar);
    g->PrevArrow = prev->gameObject();

    auto* buy = ui::MakeButton("BuyButton", gp, "خرید", CaptionAt::ChildLabel, kButtonText, Mark::Interface);
    buy->onClick.AddListener(g, &GarageManager::BuyButton);
    g->buyButton = buy->gameObject();
    // The price and its caption are children of the buy button, so they disappear with it when the
    // manager's `buyButton` is deactivated.
    ui::Label("PriceCaption", buy->transform(), "قیمت", kBodyText, Mark::Interface);
    g->price = ui::Label("Price", buy->transform(), "", kBodyText, Mark::Interface);

    auto* start = ui::MakeButton("StartButton", gp, "شروع", CaptionAt::ChildLabel, kButtonText, Mark::Interface);
    start->onClick.AddListener(g, &GarageManager::DriveOff);
    g->StartButton = start->gameObject();
    auto* customize =
        ui::MakeButton("CustomizeButton", gp, "تزئین کامیون", CaptionAt::ChildLabel, kButtonText, Mark::Interface);
    customize->onClick.AddListener(g, &GarageManager::ShowPanelCustomization);
    g->customizeButton = customize->gameObject();
    // No listener is added yet, because the component that answers this button does not exist at
    // this point. BuildHeightPanel creates it and connects the returned button.
    auto* upgrade =
        ui::MakeButton("UpgradeButton", gp, "ارتفاع کامیون", CaptionAt::ChildLabel, kButtonText, Mark::Interface);
    g->upgradeButton = upgrade->gameObject();
    ui::MakeButton("ShopButton", gp, "فروشگاه", CaptionAt::ChildLabel, kButtonText, Mark::Interface)
        ->onClick.AddListener(g, &GarageManager::GoToShop);
    // StartPanelGame belongs to the help button in spite of its name; driving off is DriveOff on
    // the start button above.
    ui::MakeButton("HelpButton", gp, "راهنما", CaptionAt::ChildLabel, kButtonText, Mark::Interface)
        ->onClick.AddListener(g, &GarageManager::StartPanelGame);
    ui::MakeButton("MultiplayerButton", gp, "چندنفره", CaptionAt::ChildLabel, kButtonText, Mark::Interface)
        ->onClick.AddListener(g, &GarageManager::StartPanelNot);
    return upgrade;
}

// The main customisation panel and its close button.
void BuildCustomizationPanel(GarageManager* g, Transform* menu) {
    auto* custom = ui::Node("CustomizationPanelMain", menu, Mark::Interface, false);
    g->CustomizationPanelMain = custom;
    ui::Label("CustomizationTitle", custom->transform(), "تزئین کامیون", kTitleText, Mark::Interface);
    // The close button is a sibling of the panel, not its child, so showing or hiding the panel
    // does not affect it. That is why it is deactivated separately below and why the manager holds
    // both objects.
    auto* close = ui::MakeButton("CloseButton", menu, "بستن", CaptionAt::ChildLabel, kButtonText, Mark::Interface);
    close->onClick.AddListener(g, &GarageManager::dontShowPanelCustomization);
    close->gameObject()->SetActive(false);
    g->CloseButton = close->gameObject();
}

// The suspension-height panel, opened by `upgrade`.
void BuildHeightPanel(GarageManager* g, Transform* canvas, GameObject* menu, Button* upgrade) {
    // Both components sit on an object of their own outside the canvas, so hiding the height panel
    // or the menu does not deactivate the components that the buttons and sliders call.
    auto* heightObject = GameObject::Create("HeightCustomizer");
    auto* customizer = heightObject->AddComponent<Rovan_Customizer>();
    auto* heights = heightObject->AddComponent<Customizatio>();
    auto* heightPanel = ui::Node("PanelHeight", canvas, Mark::Interface, false);
    Transform* hp = heightPanel->transform();
    ui::Label("HeightTitle", hp, "ارتفاع کامیون", kTitleText, Mark::Interface);
    ui::Label("HeightPrice", hp, "هزینه: " + std::to_string(kHeightPrice) + " سکه", kBodyText, Mark::Interface);
    // Makes one captioned slider and binds it to the given setter of the customizer. The range is
    // set before the value, so the value is placed within its final limits: 0.3 between 0.1 and
    // 0.6 puts the handle 40 percent of the way along. The lambda captures locals by reference,
    // which holds because it is called only inside this function.
    auto slider = [&](const std::string& name, const std::string& caption, void (Rovan_Customizer::*set)(float)) {
        ui::Label(name + "Caption", hp, caption, kBodyText, Mark::Interface);
        auto* s = ui::Node(name, hp, Mark::Interface)->AddComponent<Slider>();
        s->SetMinValue(kMinHeight);
        s->SetMaxValue(kMaxHeight);
        // The starting value is set without notifying, so building the panel does not itself
        // change a truck's suspension; only later movements reach the setter.
        s->SetValueWithoutNotify(kShownHeight);
        s->onValueChanged.AddListener(customizer, set);
        return s;
    };
    customizer->frontSlider = slider("FrontHeightSlider", "جلو", &Rovan_Customizer::SetFrontSuspensionDistance);
    customizer->rearSlider = slider("RearHeightSlider", "عقب", &Rovan_Customizer::SetRearSuspensionDistance);
    auto* confirm = ui::MakeButton("ConfirmButton", hp, "تأیید", CaptionAt::ChildLabel, kButtonText, Mark::Interface);
    // The sliders call their setters as they move, whereas saving is bound to this button alone.
    // The back button goes to the other component and does not call SaveCustomization itself.
    confirm->onClick.AddListener(customizer, &Rovan_Customizer::SaveCustomization);
    ui::MakeButton("HeightBackButton", hp, "بازگشت", CaptionAt::ChildLabel, kButtonText, Mark::Interface)
        ->onClick.AddListener(heights, &Customizatio::EndHeight);
    heights->PanelHeight = heightPanel;
    heights->ConfirmButton = confirm->gameObject();
    heights->MenuItem = menu;
    heights->cr = customizer;
    // The customizer and the panel component point at each other (`cus` here, `cr` above), so both
    // links must be set before either is used.
    customizer->garage = g;
    customizer->cus = heights;
    // Connected last, when the fields of both components are filled, so a click cannot reach a
    // half-wired panel.
    upgrade->onClick.AddListener(heights, &Customizatio::StartHeight);
}

// Not enough coins, and the shop.
void BuildShop(GarageManager* g, Transform* canvas) {
    // Two separate panels: this one asks whether to go to the shop, and Panel_Shop is the shop
    // itself. GoToShop is reached from here and from the garage panel's own shop button, so a
    // change to it affects both ways in.
    auto* goToShop = ui::Node("Panel_GoToShop", canvas, Mark::Interface, false);
    ui::Label("GoToShopText", goToShop->transform(), "سکه کافی نداری. به فروشگاه برو؟", kBodyText, Mark::Interface);
    ui::MakeButton("GoToShopButton", goToShop->transform(), "فروشگاه", CaptionAt::ChildLabel, kButtonText,
                   Mark::Interface)
        ->onClick.AddListener(g, &GarageManager::GoToShop);
    ui::MakeButton("EndShopButton", goToShop->transform(), "بعدا", CaptionAt::ChildLabel, kButtonText, Mark::Interface)
        ->onClick.AddListener(g, &GarageManager::EndShop);
    g->Panel_GoToShop = goToShop;
    auto* shop = ui::Node("Panel_Shop", canvas, Mark::Interface, false);
    ui::Label("ShopTitle", shop->transform(), "فروشگاه", kTitleText, Mark::Interface);
    ui::Label("ShopText", shop->transform(), "سکه را با تحویل بار در جاده به دست بیاور.", kBodyText, Mark::Interface);
    ui::MakeButton("BackShopButton", shop->transform(), "بازگشت", CaptionAt::ChildLabel, kButtonText, Mark::Interface)
        ->onClick.AddListener(g, &GarageManager::BackShop);
    g->Panel_Shop = shop;
}

// Help, the part not yet open, and the new-truck panel.
void BuildNotices(GarageManager* g, Transform* canvas) {
    auto* help = ui::Node("StartPanel", canvas, Mark::Interface, false);
    ui::Label(
        "HelpText", help->transform(),
        "با فلشها کامیون را انتخاب کن، بخر و با دکمه شروع به جاده برو. تریلی را بکش و به مقصد برسان تا سکه بگیری.",
        kBodyText, Mark::Interface);
    ui::MakeButton("EndPanelGameButton", help->transform(), "بستن", CaptionAt::ChildLabel, kButtonText, Mark::Interface)
        ->onClick.AddListener(g, &GarageManager::EndPanelGame);
    g->StartPanel = help;
    auto* notOpened = ui::Node("Panel_NotOpened", canvas, Mark::Interface, false);
    ui::Label("NotOpenedText", notOpened->transform(), "این بخش هنوز باز نشده است.", kBodyText, Mark::Interface);
    ui::MakeButton("EndPanelNotButton", notOpened->transform(), "بستن", CaptionAt::ChildLabel, kButtonText,
                   Mark::Interface)
        ->onClick.AddListener(g, &GarageManager::EndPanelNot);
    g->Panel_NotOpened = notOpened;
    // This panel has no closing button, unlike the two above; the time it stays up is the one
    // BuildManager gave the manager. The truck's name is filled in through `TxtPnlShow`.
    auto* showCar = ui::Node("Panel_ShowCar", canvas, Mark::Interface, false);
    ui::Label("ShowCarTitle", showCar->transform(), "کامیون تازه", kBodyText, Mark::Interface);
    g->TxtPnlShow = ui::Label("TxtPnlShow", showCar->transform(), "", kLarge, Mark::Interface);
    g->Panel_ShowCar = showCar;
}

}  // namespace

void BuildScene() {
    GarageManager* g = BuildManager(BuildStage());
    auto* canvas = ui::Node("Canvas", nullptr, Mark::Interface)->transform();
    BuildCoins(g, canvas);
    // Groups the garage panel, the customisation panel and its close button, so one SetActive on
    // this node hides them together. The height, shop and notice panels hang on the canvas instead
    // and can show while the menu is hidden.
    auto* menu = ui::Node("MenuItem", canvas, Mark::Interface);
    g->MenuItem = menu;
    Button* upgrade = BuildGaragePanel(g, menu->transform());
    BuildCustomizationPanel(g, menu->transform());
    BuildHeightPanel(g, canvas, menu, upgrade);
    BuildShop(g, canvas);
    BuildNotices(g, canvas);
    // Must come after BuildGaragePanel: the lock searches the canvas once, at this call, and
    // buttons created later would not be in its list.
    BuildRolloverLock(g, canvas);
    // Needs the CustomizationPanelMain that BuildCustomizationPanel stored in the manager, as the
    // colour pickers are built on it.
    BuildCustomization(g, canvas);
    ui::AddUtilities(start::kSceneName);
}

}  // namespace content::garage
