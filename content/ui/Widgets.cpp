/*
 * Assembles the shared interface from code: small builders create one object each, and the Add
 * functions combine them into loading, settings and pause panels. A panel's controller sits on an
 * object of its own and holds a pointer to the panel, so it stays active while the panel is
 * hidden. Clicks reach the controllers through OnClick. Panels are filled first and then switched
 * off, and AddSceneLoad has to run before any LoadButton that uses its loader.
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

// The button must already carry a Button component, as MakeButton's objects do, because the lookup
// is not checked.
template <class T, class Fn>
void OnClick(GameObject* button, T* target, Fn fn) {
    // The handler keeps a Ref and tests it at each click, so a click after the target is destroyed
    // does nothing instead of using a dangling pointer.
    Ref<T> ref = target;
    button->GetComponent<Button>()->onClick.AddListener([ref, fn] {
        if (ref) fn(*ref.get());
    });
}

}  // namespace

// Adds a RectTransform only when there is none, so an object can be placed again. Rectangles are
// x, y, width, height in screen pixels even for children of a panel: the settings panel starts at
// x = 610 and its title at 640, not at 30. Returning the object lets calls be nested.
GameObject* Place(GameObject* go, const Rect& r) {
    auto* rt = go->GetComponent<RectTransform>();
    if (!rt) rt = go->AddComponent<RectTransform>();
    rt->rect = r;
    return go;
}

// The label is a Text on the button's own object, not on a child. The button has no place and no
// action until the caller adds them with Place and OnClick.
GameObject* MakeButton(const std::string& name, const std::string& label, Transform* parent) {
    GameObject* go = GameObject::Create(name, parent);
    go->AddComponent<Button>();
    auto* t = go->AddComponent<Text>();
    t->text = label;
    t->fontSize = 26;
    t->color = Color::white();
    return go;
}

GameObject* Label(const std::string& name, const std::string& text, Transform* parent, int size) {
    GameObject* go = GameObject::Create(name, parent);
    auto* t = go->AddComponent<Text>();
    t->text = text;
    t->fontSize = size;
    t->color = Color(0.95f, 0.96f, 0.98f, 1);
    return go;
}

GameObject* Panel(const std::string& name, Transform* parent) {
    GameObject* go = GameObject::Create(name, parent);
    go->AddComponent<Image>()->color = Color(0.08f, 0.1f, 0.14f, 0.97f);
    return go;
}

void AddOverlayAndScreenshotKey() {
    GameObject::Create("FPSDisplay")->AddComponent<FPSDisplay>();
    GameObject::Create("ScreenshotKey")->AddComponent<NewBehaviourScript>();
}

// The canvas gets only the panel; the loader is a separate object without a parent, so hiding the
// panel does not switch it off.
SceneLoad* AddSceneLoad(Transform* canvas) {
    GameObject* menu = Place(Panel("LoadingMenu", canvas), Rect{0, 0, 1920, 1080});
    menu->GetComponent<Image>()->color = Color(0.05f, 0.06f, 0.09f, 0.96f);
    Place(Label("LoadingText", "در حال بارگذاری...", menu->transform(), 40), Rect{560, 440, 800, 70});
    GameObject* sliderObject = Place(GameObject::Create("LoadingSlider", menu->transform()), Rect{560, 530, 800, 44});
    auto* slider = sliderObject->AddComponent<Slider>();
    // The slider only displays progress, so the player must not be able to drag it.
    slider->interactable = false;
    menu->SetActive(false);
    auto* loader = GameObject::Create("SceneLoad")->AddComponent<SceneLoad>();
    loader->LoadingMenu = menu;
    loader->_slider = slider;
    return loader;
}

GameObject* LoadButton(const std::string& name, const std::string& label, const std::string& scene, SceneLoad* loader,
                       Transform* parent) {
    GameObject* button = MakeButton(name, label, parent);
    // The name is copied into the handler, as the caller's string may be gone by the time of the
    // click. A misspelt scene therefore builds without complaint and throws on the first click.
    OnClick(button, loader, [scene](SceneLoad& l) {
        const int index = World::Get().FindBuildIndex(scene);
        // Index 0 is a valid scene, so only negative values count as not found.
        if (index < 0) throw EngineException("no scene named '" + scene + "' in the build");
        l.Load(index);
    });
    return button;
}

void AddSettings(Transform* canvas, const Rect& button) {
    GameObject* panel = Place(Panel("SettingsPanel", canvas), Rect{610, 250, 700, 440});
    // The same controller serves both the button on the canvas, which opens the panel, and the
    // close button inside it.
    auto* settings = GameObject::Create("Settings")->AddComponent<setting>();
    settings->panelsetting = panel;
    OnClick(Place(MakeButton("SettingsButton", "تنظیمات", canvas), button), settings,
            [](setting& s) { s.opensetting(); });
    Place(Label("SettingsTitle", "تنظیمات", panel->transform(), 44), Rect{640, 270, 640, 70});
    Place(Label("SettingsHint", "راهنمای بازی را در سایت ببینید", panel->transform(), 26), Rect{640, 350, 640, 50});
    auto* link = Place(MakeButton("HelpLinkButton", "راهنما", panel->transform()), Rect{890, 420, 390, 62});
    // This component sits on the button itself, so the click target and the button share one
    // lifetime.
    auto* url = link->AddComponent<OpneUrl>();
    url->Link = kHelpLink;
    OnClick(link, url, [](OpneUrl& u) { u.OpenUrl(); });
    OnClick(Place(MakeButton("CloseSettingsButton", "بستن", panel->transform()), Rect{890, 600, 390, 62}), settings,
            [](setting& s) { s.closesetting(); });
    panel->SetActive(false);

    // The second canvas: a button that answers in the log.
    GameObject* second = GameObject::Create("SecondCanvas");
    auto* test = Place(MakeButton("TestButton", "آزمایش دکمه", second->transform()), Rect{40, 990, 300, 62});
    auto* tester = test->AddComponent<ButtonTest>();
    OnClick(test, tester, [](ButtonTest& t) { t.TestButton(); });
}

void AddUtilities(const std::string& menuScene) {
    GameObject* canvas = GameObject::Create("UtilityCanvas");
    SceneLoad* loader = AddSceneLoad(canvas->transform());
    AddSettings(canvas->transform(), Rect{40, 130, 220, 62});
    Place(LoadButton("MenuButton", "منو", menuScene, loader, canvas->transform()), Rect{280, 130, 220, 62});
    // The loading panel was made first, and the buttons added since come after it among the
    // canvas's children. Moving it to the end draws it over them while a scene loads.
    loader->LoadingMenu->transform()->SetAsLastSibling();
    AddOverlayAndScreenshotKey();
}

// The loader comes from the caller, usually from AddSceneLoad. If its panel shares this canvas,
// the objects added here come after it, so the caller has to move that panel to the end again for
// it to cover them.
void AddPause(Transform* canvas, const Rect& button, SceneLoad* loader, const std::string& menuScene) {
    GameObject* panel = Place(Panel("Panel_Puase", canvas), Rect{660, 300, 600, 420});
    auto* pause = GameObject::Create("PauseControl")->AddComponent<PuaseButton>();
    pause->Panel_Puase = panel;
    OnClick(Place(MakeButton("PauseButton", "مکث", canvas), button), pause, [](PuaseButton& p) { p.pause(); });
    Place(Label("PauseTitle", "بازی متوقف شد", panel->transform(), 40), Rect{690, 320, 540, 70});
    OnClick(Place(MakeButton("ResumeButton", "ادامه بازی", panel->transform()), Rect{760, 420, 400, 62}), pause,
            [](PuaseButton& p) { p.resume(); });
    // As a child of the panel, this button can be reached only while the panel is shown.
    Place(LoadButton("MenuButton", "بازگشت به منو", menuScene, loader, panel->transform()), Rect{760, 500, 400, 62});
    panel->SetActive(false);
}

}  // namespace content::ui
