// The first scene. Its objects tagged "morvik" (the rewarded-video button)
// need the advertising SDK: the start-up component hides them until the SDK is
// ready. The rewarded video pays into the wallet; the native banner shows
// while the device is online.

#include <string>

#include <memory>

#include "content/Game.h"
#include "content/driving/Driving.h"
#include "content/start/Start.h"
#include "engine/Engine.h"
#include "engine/ui/Button.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"
#include "game/app/FirstScene.h"
#include "game/app/NativeBannerScene.h"
#include "game/app/RewardedScene.h"
#include "game/garage/GameStart.h"
#include "game/garage/GamesData.h"

namespace content::start {

using namespace engine;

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

GameObject* Label(const std::string& name, const std::string& text, Transform* parent, int size = 30) {
    GameObject* go = GameObject::Create(name, parent);
    auto* t = go->AddComponent<Text>();
    t->text = text;
    t->fontSize = size;
    return go;
}

GameObject* MakeButton(const std::string& name, const std::string& label, Transform* parent) {
    GameObject* go = GameObject::Create(name, parent);
    go->AddComponent<Button>();
    go->AddComponent<Text>()->text = label;
    return go;
}

GameObject* Panel(const std::string& name, Transform* parent) {
    GameObject* go = GameObject::Create(name, parent);
    go->AddComponent<Image>()->color = Color(0.08f, 0.1f, 0.14f, 0.92f);
    return go;
}

void SceneButton(const std::string& name, const std::string& label, const char* scene, Transform* parent,
                 FirstScene* first) {
    Ref<FirstScene> ref = first;
    const std::string target = scene;
    MakeButton(name, label, parent)->GetComponent<Button>()->onClick.AddListener([ref, target] {
        if (ref) ref->changeScenes(target);
    });
}

void Closes(GameObject* button, GameObject* panel) {
    Ref<GameObject> p = panel;
    button->GetComponent<Button>()->onClick.AddListener([p] {
        if (p) p->SetActive(false);
    });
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
    Label("TitleText", "تولوین: رانندگی کامیون", ui, 64);
    GameObject* status = Label("AdsStatusText", "", ui, 24);

    // The start-up: kept across scene loads, it keeps initialising the SDK until it is ready.
    GameObject* firstObject = GameObject::Create("FirstScene");
    auto* first = firstObject->AddComponent<FirstScene>();
    first->appKey = kAppKey;
    first->text = status->GetComponent<Text>();

    // Into the game: the garage when the game has one, the road, and the multiplayer room when it exists.
    GameObject* menu = GameObject::Create("StartMenu", ui);
    if (SceneExists(kGarageScene)) SceneButton("GarageButton", "گاراژ", kGarageScene, menu->transform(), first);
    SceneButton("DriveButton", "شروع رانندگی", driving::kSceneName, menu->transform(), first);
    if (SceneExists(kMultiplayerScene))
        SceneButton("MultiplayerButton", "بازی گروهی", kMultiplayerScene, menu->transform(), first);

    // The rewarded video: its button needs the SDK; its three panels open on the answers.
    auto* rewarded = GameObject::Create("RewardedVideo")->AddComponent<RewardedScene>();
    rewarded->ZONE_ID = kRewardedZone;
    rewarded->riward = true;
    rewarded->loado = false;  // the player stays to see the reward panel
    GameObject* watch = MakeButton("RewardedVideoButton", "تماشای ویدیو و دریافت 1000 سکه", ui);
    watch->SetTag("morvik");
    Ref<RewardedScene> rewardedRef = rewarded;
    watch->GetComponent<Button>()->onClick.AddListener([rewardedRef] {
        if (rewardedRef) rewardedRef->Request();
    });

    GameObject* loading = Panel("RewardLoadingPanel", ui);
    Label("RewardLoadingText", "در حال آماده شدن ویدیو...", loading->transform());
    GameObject* reward = Panel("RewardPanel", ui);
    Label("RewardText", "1000 سکه به کیف پول شما اضافه شد", reward->transform());
    Closes(MakeButton("CloseRewardPanelButton", "باشه", reward->transform()), reward);
    GameObject* error = Panel("RewardErrorPanel", ui);
    Label("RewardErrorText", "ویدیو در دسترس نیست، بعدا دوباره امتحان کنید", error->transform());
    Closes(MakeButton("CloseRewardErrorButton", "بستن", error->transform()), error);
    for (GameObject* p : {loading, reward, error}) p->SetActive(false);
    rewarded->panelload = loading;
    rewarded->panelreward = reward;
    rewarded->panelerror = error;

    // The native banner: its panel is shown exactly while the device is online.
    GameObject* bannerPanel = Panel("NativeBannerPanel", ui);
    auto* image = GameObject::Create("BannerImage", bannerPanel->transform())->AddComponent<RawImage>();
    auto* icon = GameObject::Create("BannerIcon", bannerPanel->transform())->AddComponent<RawImage>();
    auto* body = Label("BannerText", "", bannerPanel->transform(), 26)->GetComponent<Text>();
    body->color = Color::white();
    GameObject* action = MakeButton("BannerCallToAction", "مشاهده", bannerPanel->transform());
    bannerPanel->SetActive(false);
    auto* banner = GameObject::Create("NativeBanner")->AddComponent<NativeBannerScene>();
    banner->ZONE_ID = kNativeZone;
    banner->raw = image;
    banner->AdIcon = icon;
    banner->tex = body;
    banner->callToAction = action;
    banner->bannerPanel = bannerPanel;
}

}  // namespace content::start
