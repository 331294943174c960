/*
 * Builds interface objects in code and wires them to the game's components. Node creates the bare
 * object, Panel, Label and MakeButton add what is drawn, and Place gives it a rectangle. The
 * larger functions assemble these into the loading screen, the settings, the pause panel and a
 * utility canvas. Controllers live on root objects of their own, apart from the panels they show
 * and hide, and buttons reach them through references that are checked at click time. A SceneLoad
 * must exist before the buttons that load scenes.
 */
#include "content/ui/Widgets.h"

#include "engine/ui/Button.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Slider.h"
#include "engine/ui/Text.h"
#include "game/app/ButtonTest.h"
#include "game/app/FPSDisplay.h"
#include "game/app/NewBehaviourScript.h"
#include "game/app/OpneUrl.h"
#include "game/app/PuaseButton.h"
#include "game/app/SceneLoad.h"
#include "game/app/setting.h"

namespace content::ui {

using namespace engine;

namespace {

// Where the help button leads (the game's help pages).
constexpr const char* kHelpLink = "https://tollvane.example/help";

// The listener holds a Ref and not the raw pointer, so a click after the target was destroyed does
// nothing. The function is copied into the listener, so whatever it captures must outlive the
// caller; capture by value.
template <class T, class Fn>
void OnClick(Button* button, T* target, Fn fn) {
    Ref<T> ref = target;
    button->onClick.AddListener([ref, fn] {
        if (ref) fn(*ref.get());
    });
}

// The buttons and texts of the utilities: white captions on the buttons, light text on the panels.
Button* MenuButton(const std::string& name, Transform* parent, const std::string& caption) {
    return MakeButton(name, parent, caption, CaptionAt::Self, White(26));
}

}  // namespace

GameObject* Place(GameObject* go, const Rect& r) {
    auto* rt = go->GetComponent<RectTransform>();
    // Objects made without the Interface mark get their RectTransform here, so Place works on any
    // object. It returns the same object, which lets calls be nested.
    if (!rt) rt = go->AddComponent<RectTransform>();
    rt->rect = r;
    return go;
}

GameObject* Node(const std::string& name, Transform* parent, Mark mark, bool active) {
    GameObject* go = GameObject::Create(name, parent);
    if (mark == Mark::Interface) go->AddComponent<RectTransform>();
    go->SetActive(active);
    return go;
}

GameObject* Panel(const std::string& name, Transform* parent, Mark mark, bool active) {
    GameObject* go = Node(name, parent, mark);
    go->AddComponent<Image>()->color = Color(0.08f, 0.1f, 0.14f, 0.97f);
    // Applied after the image is added, and overrides whatever state Node left.
    go->SetActive(active);
    return go;
}

Text* Label(const std::string& name, Transform* parent, const std::string& text, const TextStyle& style, Mark mark) {
    auto* t = Node(name, parent, mark)->AddComponent<Text>();
    t->text = text;
    t->fontSize = style.size;
    t->color = style.color;
    return t;
}

Button* MakeButton(const std::string& name, Transform* parent, const std::string& caption, CaptionAt at,
                   const TextStyle& style, Mark mark) {
    GameObject* go = Node(name, parent, mark);
    auto* b = go->AddComponent<Button>();
    // The caption's place decides where other code finds the text: on the button itself, on a
    // child called "Text", or on a child named after the button, such as "PlayLabel" for "Play".
    switch (at) {
        case CaptionAt::Self: {
            auto* t = go->AddComponent<Text>();
            t->text = caption;
            t->fontSize = style.size;
            t->color = style.color;
            break;
        }
        case CaptionAt::ChildText: Label("Text", go->transform(), caption, style, mark); break;
        case CaptionAt::ChildLabel: Label(name + "Label", go->transform(), caption, style, mark); break;
    }
    return b;
}

void AddOverlayAndScreenshotKey() {
    GameObject::Create("FPSDisplay")->AddComponent<FPSDisplay>();
    GameObject::Create("ScreenshotKey")->AddComponent<NewBehaviourScript>();
}

SceneLoad* AddSceneLoad(Transform* canvas) {
    GameObject* menu = Place(Panel("LoadingMenu", canvas), Rect{0, 0, 1920, 1080});
    menu->GetComponent<Image>()->color = Color(0.05f, 0.06f, 0.09f, 0.96f);
    Place(Label("LoadingText", menu->transform(), "در حال بارگذاری...", Light(40)), Rect{560, 440, 800, 70});
    GameObject* sliderObject = Place(GameObject::Create("LoadingSlider", menu->transform()), Rect{560, 530, 800, 44});
    auto* slider = sliderObject->AddComponent<Slider>();
    // The bar only displays progress; the player cannot drag it.
    slider->interactable = false;
    menu->SetActive(false);
    // The loader sits outside the menu, so hiding the menu does not deactivate it.
    auto* loader = GameObject::Create("SceneLoad")->AddComponent<SceneLoad>();
    loader->LoadingMenu = menu;
    loader->_slider = slider;
    return loader;
}

Button* LoadButton(const std::string& name, Transform* parent, const std::string& caption, const std::string& scene,
                   SceneLoad* loader) {
    Button* button = MenuButton(name, parent, caption);
    OnClick(button, loader, [scene](SceneLoad& l) {
        // The scene is looked up at the click, not when the button is built, so a misspelt name
        // shows up only then, as an exception.
        const int index = World::Get().FindBuildIndex(scene);
        if (index < 0) throw EngineException("no scene named '" + scene + "' in the build");
        l.Load(index);
    });
    return button;
}

// Rectangles inside the panel are on the canvas's scale, not relative to the panel: the panel
// spans 610 to 1310 across and its title 640 to 1280. Moving the panel means moving its contents
// as well.
void AddSettings(Transform* canvas, const Rect& button) {
    GameObject* panel = Place(Panel("SettingsPanel", canvas), Rect{610, 250, 700, 440});
    auto* settings = GameObject::Create("Settings")->AddComponent<setting>();
    settings->panelsetting = panel;
    OnClick(Place(MenuButton("SettingsButton", canvas, "تنظیمات"), button), settings,
            [](setting& s) { s.opensetting(); });
    Place(Label("SettingsTitle", panel->transform(), "تنظیمات", Light(44)), Rect{640, 270, 640, 70});
    Place(Label("SettingsHint", panel->transform(), "راهنمای بازی را در سایت ببینید", Light(26)),
          Rect{640, 350, 640, 50});
    Button* link = Place(MenuButton("HelpLinkButton", panel->transform(), "راهنما"), Rect{890, 420, 390, 62});
    auto* url = link->gameObject()->AddComponent<OpneUrl>();
    url->Link = kHelpLink;
    OnClick(link, url, [](OpneUrl& u) { u.OpenUrl(); });
    OnClick(Place(MenuButton("CloseSettingsButton", panel->transform(), "بستن"), Rect{890, 600, 390, 62}), settings,
            [](setting& s) { s.closesetting(); });
    // Hidden once its contents are in place; the settings object stays active and can open it
    // again.
    panel->SetActive(false);

    // The second canvas: a button that answers in the log.
    GameObject* second = GameObject::Create("SecondCanvas");
    Button* test = Place(MenuButton("TestButton", second->transform(), "آزمایش دکمه"), Rect{40, 990, 300, 62});
    auto* tester = test->gameObject()->AddComponent<ButtonTest>();
    OnClick(test, tester, [](ButtonTest& t) { t.TestButton(); });
}

void AddUtilities(const std::string& menuScene) {
    GameObject* canvas = GameObject::Create("UtilityCanvas");
    SceneLoad* loader = AddSceneLoad(canvas->transform());
    AddSettings(canvas->transform(), Rect{40, 130, 220, 62});
    // Starts 20 to the right of the settings button, which ends at 40 + 220 = 260.
    Place(LoadButton("MenuButton", canvas->transform(), "منو", menuScene, loader), Rect{280, 130, 220, 62});
    // The loading menu was created before the settings and the buttons, so it is moved behind them
    // in sibling order to be drawn over them. Keep this after the last addition to the canvas.
    loader->LoadingMenu->transform()->SetAsLastSibling();
    AddOverlayAndScreenshotKey();
}

// Needs a loader made beforehand, for example by AddSceneLoad. The panel joins the end of the
// canvas and the loading menu is not moved here, so its sibling order is left to the caller.
void AddPause(Transform* canvas, const Rect& button, SceneLoad* loader, const std::string& menuScene) {
    GameObject* panel = Place(Panel("Panel_Puase", canvas), Rect{660, 300, 600, 420});
    auto* pause = GameObject::Create("PauseControl")->AddComponent<PuaseButton>();
    pause->Panel_Puase = panel;
    OnClick(Place(MenuButton("PauseButton", canvas, "مکث"), button), pause, [](PuaseButton& p) { p.pause(); });
    Place(Label("PauseTitle", panel->transform(), "بازی متوقف شد", Light(40)), Rect{690, 320, 540, 70});
    OnClick(Place(MenuButton("ResumeButton", panel->transform(), "ادامه بازی"), Rect{760, 420, 400, 62}), pause,
            [](PuaseButton& p) { p.resume(); });
    Place(LoadButton("MenuButton", panel->transform(), "بازگشت به منو", menuScene, loader), Rect{760, 500, 400, 62});
    // Play starts with the panel hidden; pause and resume go through PuaseButton, which stays
    // active on its own object.
    panel->SetActive(false);
}

}  // namespace content::ui
