// The first scene. Its objects tagged "morvik" (the rewarded-video button)
// need the advertising SDK: the start-up component hides them until the SDK is
// ready. The rewarded video pays into the wallet; the native banner shows
// while the device is online. The road and the garage are loaded with a
// progress slider; settings, the frame-rate overlay and the screenshot key are
// there as in every scene.

#include <memory>
#include <string>

#include "content/Game.h"
#include "content/driving/Driving.h"
#include "content/start/Start.h"
#include "content/ui/Widgets.h"
#include "engine/Engine.h"
#include "engine/ui/Button.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"
#include "game/app/FirstScene.h"
#include "game/app/NativeBannerScene.h"
#include "game/app/RewardedScene.h"
#include "game/app/SceneLoad.h"
#include "game/garage/GameStart.h"
#include "game/garage/GamesData.h"

namespace content::start {

using namespace engine;
using ui::CaptionAt;
using ui::Label;
using ui::Light;
using ui::MakeButton;
using ui::Panel;
using ui::Place;
using ui::White;

namespace {

// The SDK's settings for this game. They are handed to the SDK only, never logged.
constexpr const char* kAppKey =
    "tollvanemorvikstartkeyqhzrwbnmxlkjcvdfgtpesnoahuyrlwvbzkmdqtenfsiagxop";
constexpr const char* kRewardedZone = "5f3c9a1be27d4c08a6b19e42";
constexpr const char* kNativeZone = "8d21e7c04b9fa3165ce0b7d9";

// Scene names the buttons lead to, when those scenes are part of the game.
constexpr const char* kGarageScene = "Garage";
constexpr const char* kMultiplayerScene = "Multiplayer";

bool SceneExists(const char* name) { return World::Get().FindBuildIndex(name) >= 0; }

// The first scene's buttons: white captions on themselves.
Button* MenuButton(const std::string& name, Transform* parent, const std::string& caption) {
    return MakeButton(name, parent, caption, CaptionAt::Self, White(26));
}

void Closes(Button* button, GameObject* panel) {
    Ref<GameObject> p = panel;
    button->onClick.AddListener([p] {
        if (p) p->SetActive(false);
    });
}

// A message panel in the middle of the screen with its text and, optionally, a closing button.
GameObject* MessagePanel(const std::string& name, const std::string& text, const char* closeButton, Transform* ui) {
    GameObject* panel = Place(Panel(name, ui), Rect{610, 380, 700, 260});
    Place(Label(name + "Text", panel->transform(), text, Light(32)), Rect{640, 410, 640, 110});
    if (closeButton)
        Closes(Place(MenuButton(closeButton, panel->transform(),
                                closeButton == std::string("CloseRewardPanelButton") ? "باشه" : "بستن"),
                     Rect{860, 550, 200, 62}),
               panel);
    panel->SetActive(false);
    return panel;
}

}  // namespace

void BuildScene() {
    // The first-run coins are paid here, before a rewarded video can add to
    // them: the grant sets the balance, and a reward paid before it would be lost.
    auto data = std::make_shared<GamesData>();
    data->baseGold = kStartingCoins;
    GameObject::Create("GameStart")->AddComponent<GameStart>()->gameData = data;

    GameObject* canvas = GameObject::Create("StartCanvas");
    Transform* ui = canvas->transform();
    Place(Label("TitleText", ui, "تولوین: رانندگی کامیون", Light(64)), Rect{880, 40, 1000, 100});
    Text* status =
        Place(Label("AdsStatusText", ui, "", ui::TextStyle{24, Color(1, 0.55f, 0.45f, 1)}), Rect{880, 150, 1000, 44});

    // The start-up: kept across scene loads, it keeps initialising the SDK until it is ready.
    auto* first = GameObject::Create("FirstScene")->AddComponent<FirstScene>();
    first->appKey = kAppKey;
    first->text = status;

    // Into the game: the garage when the game has one, the road, and the
    // multiplayer room when it exists. The first two load with progress.
    SceneLoad* loader = ui::AddSceneLoad(ui);
    const bool garage = SceneExists(kGarageScene), multiplayer = SceneExists(kMultiplayerScene);
    const int buttons = 1 + (garage ? 1 : 0) + (multiplayer ? 1 : 0);
    GameObject* menu = Place(Panel("StartMenu", ui), Rect{1420, 230, 460, 28.0f + buttons * 72.0f - 10});
    float y = 244;
    auto next = [&y] {
        const Rect r{1434, y, 432, 62};
        y += 72;
        return r;
    };
    if (garage) Place(ui::LoadButton("GarageButton", menu->transform(), "گاراژ", kGarageScene, loader), next());
    Place(ui::LoadButton("DriveButton", menu->transform(), "شروع رانندگی", driving::kSceneName, loader), next());
    if (multiplayer) {
        Ref<FirstScene> ref = first;
        Place(MenuButton("MultiplayerButton", menu->transform(), "بازی گروهی"), next())->onClick.AddListener([ref] {
            if (ref) ref->changeScenes(kMultiplayerScene);
        });
    }

    // The native banner: its panel is shown exactly while the device is online.
    // It is built before the rewarded video's message panels, which are drawn over it.
    GameObject* bannerPanel = Place(Panel("NativeBannerPanel", ui), Rect{40, 560, 780, 400});
    Transform* bp = bannerPanel->transform();
    auto* image = Place(GameObject::Create("BannerImage", bp), Rect{60, 580, 460, 240})->AddComponent<RawImage>();
    auto* icon = Place(GameObject::Create("BannerIcon", bp), Rect{540, 580, 120, 120})->AddComponent<RawImage>();
    Text* body = Place(Label("BannerText", bp, "", Light(28)), Rect{60, 830, 740, 50});
    GameObject* action = Place(MenuButton("BannerCallToAction", bp, "مشاهده"), Rect{560, 886, 240, 58})->gameObject();
    bannerPanel->SetActive(false);
    auto* banner = GameObject::Create("NativeBanner")->AddComponent<NativeBannerScene>();
    banner->ZONE_ID = kNativeZone;
    banner->raw = image;
    banner->AdIcon = icon;
    banner->tex = body;
    banner->callToAction = action;
    banner->bannerPanel = bannerPanel;

    // The rewarded video: its button needs the SDK; its three panels open on the answers.
    auto* rewarded = GameObject::Create("RewardedVideo")->AddComponent<RewardedScene>();
    rewarded->ZONE_ID = kRewardedZone;
    rewarded->riward = true;
    rewarded->loado = false;  // the player stays to see the reward panel
    Button* watch =
        Place(MakeButton("RewardedVideoButton", ui, "تماشای ویدیو و دریافت 1000 سکه", CaptionAt::Self, White(21)),
              Rect{1420, 260 + buttons * 72.0f, 460, 70});
    watch->gameObject()->SetTag("morvik");
    Ref<RewardedScene> rewardedRef = rewarded;
    watch->onClick.AddListener([rewardedRef] {
        if (rewardedRef) rewardedRef->Request();
    });
    rewarded->panelload = MessagePanel("RewardLoadingPanel", "در حال آماده شدن ویدیو...", nullptr, ui);
    rewarded->panelreward =
        MessagePanel("RewardPanel", "1000 سکه به کیف پول شما اضافه شد", "CloseRewardPanelButton", ui);
    rewarded->panelerror =
        MessagePanel("RewardErrorPanel", "ویدیو در دسترس نیست، بعدا دوباره امتحان کنید", "CloseRewardErrorButton", ui);

    // Settings, the frame-rate overlay and the screenshot key.
    ui::AddSettings(ui, Rect{40, 130, 220, 62});
    ui::AddOverlayAndScreenshotKey();
    // The loading panel is the last child: it covers everything while a load runs.
    loader->LoadingMenu->transform()->SetAsLastSibling();
}

}  // namespace content::start
