#include <memory>

#include "content/Game.h"
#include "content/driving/Driving.h"
#include "content/garage/Garage.h"
#include "content/trucks/Catalogue.h"
#include "engine/render/Camera.h"
#include "engine/render/Light.h"
#include "engine/ui/Button.h"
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

void BuildScene() {
    auto* sun = GameObject::Create("Sun");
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
    cameraObject->transform()->LookAt({0, 1.2f, 0});
    cameraObject->AddComponent<Camera>()->fieldOfView = 50;

    // The vehicle package's scene manager: the preview truck is its player vehicle.
    GameObject::Create("RovanSceneManager")->AddComponent<Rovan_SceneManager>();

    auto* managerObject = GameObject::Create("GarageManager");
    auto* catalogue = managerObject->AddComponent<vehicleList>();
    trucks::FillCatalogue(*catalogue);
    auto* g = managerObject->AddComponent<GarageManager>();
    g->Cars = catalogue;
    g->point = point->transform();
    g->MainCamera = cameraObject;
    g->IDarrow = catalogue->count() - 1;
    g->Time = kNewTruckPanelTime;
    g->pricceheight = kHeightPrice;
    g->drivingScene = driving::kSceneName;
    auto data = std::make_shared<GamesData>();
    data->baseGold = kStartingCoins;
    g->gameData = data;

    auto* canvas = ui::Node("Canvas", nullptr, ui::Mark::Interface)->transform();
    ui::Label("CoinIcon", canvas, "سکه", kButtonText, ui::Mark::Interface);
    g->currency = ui::Label("CoinText", canvas, "0", ui::White(28), ui::Mark::Interface);
    g->currency->color = Color(1, 0.84f, 0.2f, 1);

    // The garage menu: the truck's figures and the buttons of the garage panel.
    auto* menu = ui::Node("MenuItem", canvas, ui::Mark::Interface);
    g->MenuItem = menu;
    auto* garagePanel = ui::Node("GaragePanel", menu->transform(), ui::Mark::Interface);
    g->GaragePanel = garagePanel;
    Transform* gp = garagePanel->transform();
    g->CarName = ui::Label("CarName", gp, "", ui::White(30), ui::Mark::Interface);
    ui::Label("SpeedCaption", gp, "بیشترین سرعت (کیلومتر بر ساعت)", kBodyText, ui::Mark::Interface);
    g->Speed = ui::Label("Speed", gp, "", kBodyText, ui::Mark::Interface);
    ui::Label("BrakeCaption", gp, "ترمز", kBodyText, ui::Mark::Interface);
    g->Brake = ui::Label("Brake", gp, "", kBodyText, ui::Mark::Interface);
    ui::Label("TorqueCaption", gp, "گشتاور موتور", kBodyText, ui::Mark::Interface);
    g->Torque = ui::Label("Torque", gp, "", kBodyText, ui::Mark::Interface);
    ui::Label("OdometerCaption", gp, "کارکرد", kBodyText, ui::Mark::Interface);
    g->TruckOdometerText = ui::Label("TruckOdometerText", gp, "", kBodyText, ui::Mark::Interface);

    auto* next = ui::MakeButton("NextArrow", gp, "بعدی", ui::CaptionAt::ChildLabel, kButtonText, ui::Mark::Interface);
    next->onClick.AddListener(g, &GarageManager::NextCar);
    g->NextArrow = next->gameObject();
    auto* prev = ui::MakeButton("PrevArrow", gp, "قبلی", ui::CaptionAt::ChildLabel, kButtonText, ui::Mark::Interface);
    prev->onClick.AddListener(g, &GarageManager::PrevCar);
    g->PrevArrow = prev->gameObject();

    auto* buy = ui::MakeButton("BuyButton", gp, "خرید", ui::CaptionAt::ChildLabel, kButtonText, ui::Mark::Interface);
    buy->onClick.AddListener(g, &GarageManager::BuyButton);
    g->buyButton = buy->gameObject();
    ui::Label("PriceCaption", buy->transform(), "قیمت", kBodyText, ui::Mark::Interface);
    g->price = ui::Label("Price", buy->transform(), "", kBodyText, ui::Mark::Interface);

    auto* start =
        ui::MakeButton("StartButton", gp, "شروع", ui::CaptionAt::ChildLabel, kButtonText, ui::Mark::Interface);
    start->onClick.AddListener(g, &GarageManager::DriveOff);
    g->StartButton = start->gameObject();
    auto* customize = ui::MakeButton("CustomizeButton", gp, "تزئین کامیون", ui::CaptionAt::ChildLabel, kButtonText,
                                     ui::Mark::Interface);
    customize->onClick.AddListener(g, &GarageManager::ShowPanelCustomization);
    g->customizeButton = customize->gameObject();
    auto* upgrade = ui::MakeButton("UpgradeButton", gp, "ارتفاع کامیون", ui::CaptionAt::ChildLabel, kButtonText,
                                   ui::Mark::Interface);
    g->upgradeButton = upgrade->gameObject();
    ui::MakeButton("ShopButton", gp, "فروشگاه", ui::CaptionAt::ChildLabel, kButtonText, ui::Mark::Interface)
        ->onClick.AddListener(g, &GarageManager::GoToShop);
    ui::MakeButton("HelpButton", gp, "راهنما", ui::CaptionAt::ChildLabel, kButtonText, ui::Mark::Interface)
        ->onClick.AddListener(g, &GarageManager::StartPanelGame);
    ui::MakeButton("MultiplayerButton", gp, "چندنفره", ui::CaptionAt::ChildLabel, kButtonText, ui::Mark::Interface)
        ->onClick.AddListener(g, &GarageManager::StartPanelNot);

    // The main customisation panel and its close button.
    auto* custom = ui::Node("CustomizationPanelMain", menu->transform(), ui::Mark::Interface, false);
    g->CustomizationPanelMain = custom;
    ui::Label("CustomizationTitle", custom->transform(), "تزئین کامیون", kTitleText, ui::Mark::Interface);
    auto* close = ui::MakeButton("CloseButton", menu->transform(), "بستن", ui::CaptionAt::ChildLabel, kButtonText,
                                 ui::Mark::Interface);
    close->onClick.AddListener(g, &GarageManager::dontShowPanelCustomization);
    close->gameObject()->SetActive(false);
    g->CloseButton = close->gameObject();

    // The suspension-height panel.
    auto* heightObject = GameObject::Create("HeightCustomizer");
    auto* customizer = heightObject->AddComponent<Rovan_Customizer>();
    auto* heights = heightObject->AddComponent<Customizatio>();
    auto* heightPanel = ui::Node("PanelHeight", canvas, ui::Mark::Interface, false);
    ui::Label("HeightTitle", heightPanel->transform(), "ارتفاع کامیون", kTitleText, ui::Mark::Interface);
    ui::Label("HeightPrice", heightPanel->transform(), "هزینه: " + std::to_string(kHeightPrice) + " سکه", kBodyText,
              ui::Mark::Interface);
    auto slider = [&](const std::string& name, const std::string& caption, void (Rovan_Customizer::*set)(float)) {
        ui::Label(name + "Caption", heightPanel->transform(), caption, kBodyText, ui::Mark::Interface);
        auto* s = ui::Node(name, heightPanel->transform(), ui::Mark::Interface)->AddComponent<Slider>();
        s->SetMinValue(0.1f);
        s->SetMaxValue(0.6f);
        s->SetValueWithoutNotify(0.3f);
        s->onValueChanged.AddListener(customizer, set);
    };
    slider("FrontHeightSlider", "جلو", &Rovan_Customizer::SetFrontSuspensionDistance);
    slider("RearHeightSlider", "عقب", &Rovan_Customizer::SetRearSuspensionDistance);
    auto* confirm = ui::MakeButton("ConfirmButton", heightPanel->transform(), "تأیید", ui::CaptionAt::ChildLabel,
                                   kButtonText, ui::Mark::Interface);
    confirm->onClick.AddListener(customizer, &Rovan_Customizer::SaveCustomization);
    ui::MakeButton("HeightBackButton", heightPanel->transform(), "بازگشت", ui::CaptionAt::ChildLabel, kButtonText,
                   ui::Mark::Interface)
        ->onClick.AddListener(heights, &Customizatio::EndHeight);
    heights->PanelHeight = heightPanel;
    heights->ConfirmButton = confirm->gameObject();
    heights->MenuItem = menu;
    heights->cr = customizer;
    customizer->garage = g;
    customizer->cus = heights;
    upgrade->onClick.AddListener(heights, &Customizatio::StartHeight);

    // Not enough coins, and the shop.
    auto* goToShop = ui::Node("Panel_GoToShop", canvas, ui::Mark::Interface, false);
    ui::Label("GoToShopText", goToShop->transform(), "سکه کافی نداری. به فروشگاه برو؟", kBodyText, ui::Mark::Interface);
    ui::MakeButton("GoToShopButton", goToShop->transform(), "فروشگاه", ui::CaptionAt::ChildLabel, kButtonText,
                   ui::Mark::Interface)
        ->onClick.AddListener(g, &GarageManager::GoToShop);
    ui::MakeButton("EndShopButton", goToShop->transform(), "بعدا", ui::CaptionAt::ChildLabel, kButtonText,
                   ui::Mark::Interface)
        ->onClick.AddListener(g, &GarageManager::EndShop);
    g->Panel_GoToShop = goToShop;
    auto* shop = ui::Node("Panel_Shop", canvas, ui::Mark::Interface, false);
    ui::Label("ShopTitle", shop->transform(), "فروشگاه", kTitleText, ui::Mark::Interface);
    ui::Label("ShopText", shop->transform(), "سکه را با تحویل بار در جاده به دست بیاور.", kBodyText,
              ui::Mark::Interface);
    ui::MakeButton("BackShopButton", shop->transform(), "بازگشت", ui::CaptionAt::ChildLabel, kButtonText,
                   ui::Mark::Interface)
        ->onClick.AddListener(g, &GarageManager::BackShop);
    g->Panel_Shop = shop;

    // Help, the part not yet open, and the new-truck panel.
    auto* help = ui::Node("StartPanel", canvas, ui::Mark::Interface, false);
    ui::Label(
        "HelpText", help->transform(),
        "با فلشها کامیون را انتخاب کن، بخر و با دکمه شروع به جاده برو. تریلی را بکش و به مقصد برسان تا سکه بگیری.",
        kBodyText, ui::Mark::Interface);
    ui::MakeButton("EndPanelGameButton", help->transform(), "بستن", ui::CaptionAt::ChildLabel, kButtonText,
                   ui::Mark::Interface)
        ->onClick.AddListener(g, &GarageManager::EndPanelGame);
    g->StartPanel = help;
    auto* notOpened = ui::Node("Panel_NotOpened", canvas, ui::Mark::Interface, false);
    ui::Label("NotOpenedText", notOpened->transform(), "این بخش هنوز باز نشده است.", kBodyText, ui::Mark::Interface);
    ui::MakeButton("EndPanelNotButton", notOpened->transform(), "بستن", ui::CaptionAt::ChildLabel, kButtonText,
                   ui::Mark::Interface)
        ->onClick.AddListener(g, &GarageManager::EndPanelNot);
    g->Panel_NotOpened = notOpened;
    auto* showCar = ui::Node("Panel_ShowCar", canvas, ui::Mark::Interface, false);
    ui::Label("ShowCarTitle", showCar->transform(), "کامیون تازه", kBodyText, ui::Mark::Interface);
    g->TxtPnlShow = ui::Label("TxtPnlShow", showCar->transform(), "", ui::White(30), ui::Mark::Interface);
    g->Panel_ShowCar = showCar;

    BuildRolloverLock(g, canvas);
    BuildCustomization(g, canvas);
    ui::AddUtilities(start::kSceneName);
}

}  // namespace content::garage
