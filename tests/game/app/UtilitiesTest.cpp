// The interface utilities: the frame-rate overlay (rates, decimals, colours,
// the drag), the scene load's progress, pause, settings, the link, the test
// button and the screenshot key.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <memory>

#include "engine/Engine.h"
#include "engine/core/Platform.h"
#include "engine/input/Input.h"
#include "engine/prefs/PlayerPrefs.h"
#include "engine/ui/GUI.h"
#include "engine/ui/Slider.h"
#include "game/app/ButtonTest.h"
#include "game/app/FPSDisplay.h"
#include "game/app/NewBehaviourScript.h"
#include "game/app/OpneUrl.h"
#include "game/app/PuaseButton.h"
#include "game/app/SceneLoad.h"
#include "game/app/setting.h"
#include "tests/game/app/AdsFixture.h"

using namespace engine;

namespace {

class UtilitiesTest : public testing_support::AdsTest {
protected:
    void SetUp() override {
        AdsTest::SetUp();
        SceneManager::LoadSceneNow("app-0");
        Time::timeScale = 1;
    }
    // The time scale is static and some tests end with it at 0, so it is put back here before the
    // base fixture winds down.
    void TearDown() override {
        Time::timeScale = 1;
        AdsTest::TearDown();
    }
};

// Yellow has byte values 235 and 4 over 255, about 0.922 and 0.016, so it is not plain full red
// and full green.
const Color kGreen{0, 1, 0, 1}, kRed{1, 0, 0, 1}, kYellow{1, 235.0f / 255.0f, 4.0f / 255.0f, 1};

// The limits are inclusive on different sides: 30 is already green, 10 is still yellow, and red is
// what lies strictly between them.
TEST_F(UtilitiesTest, ColourTable) {
    struct Case {
        float fps;
        Color color;
    };
    // NAN compares false with every number, so which colour it gets depends on how the comparisons
    // are ordered. The last row holds it to yellow, the same as no rate at all.
    for (const Case& c : {Case{60, kGreen}, Case{30, kGreen}, Case{29.99f, kRed}, Case{20, kRed}, Case{10.01f, kRed},
                          Case{10, kYellow}, Case{0, kYellow}, Case{NAN, kYellow}})
        EXPECT_EQ(FPSDisplay::ColorFor(c.fps), c.color) << c.fps;
    // Compared at the precision shown: what reads "30.0" is green, what reads "29.9" red.
    EXPECT_EQ(FPSDisplay::ColorFor(29.99998f, 1), kGreen);
    EXPECT_EQ(FPSDisplay::ColorFor(29.94f, 1), kRed);
    // Two decimals show 29.94, one decimal 29.9. Both are below 30, so the colour stays red, and
    // only a rounding that reaches the limit changes it.
    EXPECT_EQ(FPSDisplay::ColorFor(29.94f, 2), kRed);
    EXPECT_EQ(FPSDisplay::ColorFor(29.6f, 0), kGreen) << "shown as 30";
    EXPECT_EQ(FPSDisplay::ColorFor(10.04f, 1), kYellow) << "shown as 10.0";
}

TEST_F(UtilitiesTest, FpsTable) {
    // Frame lengths that are exact in binary, so that the mean of the rates is exact too.
    struct Case {
        float fps, timeScale;
        const char* shown;
        Color color;
    };
    // The rate shown is scaled by the time scale: 64 frames per second at 0.5 read as 32.0, which
    // is still green.
    const Case cases[] = {
        {64, 1, "64.0", kGreen}, {16, 1, "16.0", kRed}, {8, 1, "8.0", kYellow}, {64, 0.5f, "32.0", kGreen},
        {60, 1, "60.0", kGreen},  // 1/60 s is not exact: the mean is 59.99..., shown rounded
        {30, 1, "30.0", kGreen},  // the mean is 29.99998: compared as shown, it is 30
        {20, 1, "20.0", kRed},    {10, 1, "10.0", kYellow},
    };
    for (const Case& c : cases) {
        // A fresh scene takes the previous row's overlay with it, so its counts cannot mix with
        // this row's.
        SceneManager::LoadSceneNow("app-0");
        auto* fps = GameObject::Create("FPS")->AddComponent<FPSDisplay>();
        Time::timeScale = c.timeScale;
        Step(1, 1 / c.fps);
        EXPECT_EQ(fps->sFPS, "0.0") << "the first update comes before any frame is counted: 0 until one is measured";
        // A rate of 0 is in the yellow band, so the colour before any measurement follows the same
        // rule as later ones.
        EXPECT_EQ(fps->color, kYellow);
        // The next update comes 0.5 s of game time later and shows the frames since the first.
        Step(static_cast<int>(std::ceil(c.fps / c.timeScale)) + 2, 1 / c.fps);
        // The frames stepped above cover about one second of game time, enough for the half-second
        // update. At 64 frames per second and scale 0.5 that is 128 + 2 = 130 frames, 2.03 s of
        // real time and 1.02 s of game time.
        EXPECT_EQ(fps->sFPS, c.shown) << c.fps << " fps at time scale " << c.timeScale;
        EXPECT_EQ(fps->color, c.color) << c.fps;
    }
}

TEST_F(UtilitiesTest, AFrameAtTimeScaleZeroCountsAsRateZero) {
    auto* fps = GameObject::Create("FPS")->AddComponent<FPSDisplay>();
    Step(1, 1.0f / 64);
    // Taken after one ordinary frame, so the comparison below sees only what the five paused
    // frames add.
    const float before = fps->accum;
    const int frames = fps->frames;
    Time::timeScale = 0;
    Step(5, 1.0f / 64);
    EXPECT_EQ(fps->accum, before);
    // The frame count grows while the sum does not, so paused frames weigh as zeros in the next
    // mean.
    EXPECT_EQ(fps->frames, frames + 5);
    EXPECT_EQ(fps->sFPS, "0.0") << "no update while game time stands still";
}

TEST_F(UtilitiesTest, DecimalsAreClampedAndTheWindowIsDrawnInTheRatesColour) {
    struct Case {
        int decimals;
        const char* shown;
    };
    // The decimals are held between 0 and 10: 12 gives ten zeros and -3 gives none. A rate of 64
    // is exact in binary, so ten decimals show no rounding noise.
    for (const Case& c : {Case{1, "64.0"}, Case{2, "64.00"}, Case{12, "64.0000000000"}, Case{-3, "64"}}) {
        SceneManager::LoadSceneNow("app-0");
        auto* fps = GameObject::Create("FPS")->AddComponent<FPSDisplay>();
        fps->nbDecimal = c.decimals;
        // 40 frames of 1/64 s make 0.625 s, just past the first half-second update.
        Step(40, 1.0f / 64);
        EXPECT_EQ(fps->sFPS, c.shown) << c.decimals;
    }
    // The pass drawn last belongs to the row with -3 decimals, hence the label "64". A single
    // window also shows that the overlays of the earlier rows are gone.
    const GUIPass& pass = GUIInput::LastPass();
    ASSERT_EQ(pass.windows.size(), 1u);
    EXPECT_EQ(pass.windows[0].color, kGreen);
    ASSERT_EQ(pass.labels.size(), 1u);
    EXPECT_EQ(pass.labels[0].text, "64");
    EXPECT_EQ(pass.labels[0].style.fontSize, 25);
    EXPECT_EQ(pass.labels[0].style.alignment, TextAnchor::MiddleCenter);
    EXPECT_EQ(pass.labels[0].style.normal.textColor, Color(1, 1, 1, 1));
}

TEST_F(UtilitiesTest, TheWindowKeepsWhereItWasDraggedAndDoesNotDragWhenNotAllowed) {
    auto* fps = GameObject::Create("FPS")->AddComponent<FPSDisplay>();
    Step(2);
    std::string err;
    ASSERT_TRUE(GUIInput::Drag(0, 300, 140, err)) << err;
    // Several frames are drawn after the drag, so a window put back to its start on each pass
    // would be caught. The expected corner, 310 and 150, is 10 and 10 plus the drag.
    Step(3);
    EXPECT_EQ(fps->startRect, (Rect{310, 150, 220, 90}));

    fps->allowDrag = false;
    fps->updateColor = false;
    // The changed flags take effect in the next drawn pass, so a frame must go by before the drag
    // is tried again.
    Step();
    EXPECT_FALSE(GUIInput::Drag(0, 50, 50, err)) << "no drag handle";
    Step();
    EXPECT_EQ(fps->startRect, (Rect{310, 150, 220, 90}));
    EXPECT_EQ(GUIInput::LastPass().windows[0].color, Color(1, 1, 1, 1)) << "white without the rate's colour";
}

TEST_F(UtilitiesTest, ProgressTable) {
    struct Case {
        float progress, slider;
    };
    // A progress of 0.9 already fills the slider: 0.45 / 0.9 is 0.5, 0.3 / 0.9 is a third, and 1 /
    // 0.9 would be 1.11 but is held at 1.
    for (const Case& c : {Case{0, 0}, Case{0.45f, 0.5f}, Case{0.3f, 1.0f / 3}, Case{0.9f, 1}, Case{1, 1}})
        EXPECT_FLOAT_EQ(SceneLoad::SliderValue(c.progress), c.slider) << c.progress;
}

TEST_F(UtilitiesTest, LoadResumesTimeShowsThePanelAndFollowsTheProgressEveryFrame) {
    GameObject* menu = Panel("LoadingMenu");
    auto* slider = GameObject::Create("Slider")->AddComponent<Slider>();
    auto* load = GameObject::Create("Loader")->AddComponent<SceneLoad>();
    load->LoadingMenu = menu;
    load->_slider = slider;
    Step();
    Time::timeScale = 0;  // paused, as from the pause panel
    // Emptied just before the call, so that the log messages collected below begin with the first
    // progress value.
    log().clear();
    load->Load(2);
    EXPECT_EQ(Time::timeScale, 1.0f);
    EXPECT_TRUE(menu->activeSelf());
    // Stops after six frames even if the scene never arrives, so a stuck load fails the check
    // below instead of hanging the test.
    for (int i = 0; i < 6 && SceneManager::GetActiveScene().name() != "app-2"; ++i) Step();
    EXPECT_EQ(SceneManager::GetActiveScene().name(), "app-2");
    std::vector<std::string> values;
    for (const std::string& m : log().messages(LogType::Log)) values.push_back(m);
    // An assertion and not an expectation, because front() and back() on an empty vector are
    // undefined.
    ASSERT_GE(values.size(), 3u);
    EXPECT_EQ(values.front(), "0") << "logged in the frame of the call";
    EXPECT_EQ(values.back(), "1");
}

// The components set the time scale before they touch the panel that is missing. The exception
// therefore undoes nothing: Load leaves the scale at 1 and pause leaves it at 0.
TEST_F(UtilitiesTest, MissingFieldsStopWithTheEnginesErrorAfterWhatWasDone) {
    Time::timeScale = 0;
    auto* load = GameObject::Create("Loader")->AddComponent<SceneLoad>();
    EXPECT_THROW(load->Load(1), EngineException);
    EXPECT_EQ(Time::timeScale, 1.0f) << "the time scale stays changed";
    auto* pause = GameObject::Create("Pause")->AddComponent<PuaseButton>();
    EXPECT_THROW(pause->pause(), EngineException);
    EXPECT_EQ(Time::timeScale, 0.0f);
    EXPECT_THROW(GameObject::Create("Settings")->AddComponent<setting>()->opensetting(), EngineException);
}

TEST_F(UtilitiesTest, PauseAndSettingsTable) {
    GameObject* pausePanel = Panel("Panel_Puase");
    GameObject* settingsPanel = Panel("SettingsPanel");
    auto* pause = GameObject::Create("Pause")->AddComponent<PuaseButton>();
    pause->Panel_Puase = pausePanel;
    auto* settings = GameObject::Create("Settings")->AddComponent<setting>();
    settings->panelsetting = settingsPanel;
    struct Case {
        const char* what;
        // A plain function pointer is enough, as the lambdas in the table capture nothing.
        void (*act)(PuaseButton&, setting&);
        float timeScale;
        bool pauseShown, settingsShown;
    };
    const Case cases[] = {
        {"pause", [](PuaseButton& p, setting&) { p.pause(); }, 0, true, false},
        {"settings while paused", [](PuaseButton&, setting& s) { s.opensetting(); }, 0, true, true},
        {"settings closed", [](PuaseButton&, setting& s) { s.closesetting(); }, 0, true, false},
        {"resume", [](PuaseButton& p, setting&) { p.resume(); }, 1, false, false},
    };
    // The rows run in order on the same two panels and each starts from what the last one left.
    // Opening and closing the settings must not touch the pause panel or the time scale, and only
    // resume brings the scale back to 1.
    for (const Case& c : cases) {
        c.act(*pause, *settings);
        EXPECT_EQ(Time::timeScale, c.timeScale) << c.what;
        EXPECT_EQ(pausePanel->activeSelf(), c.pauseShown) << c.what;
        EXPECT_EQ(settingsPanel->activeSelf(), c.settingsShown) << c.what;
    }
}

TEST_F(UtilitiesTest, TheLinkGoesToThePlatformsOpenerAndTheTestButtonToTheLog) {
    struct Recorder : UrlOpener {
        std::vector<std::string> opened;
        void Open(const std::string& url) override { opened.push_back(url); }
    };
    auto recorder = std::make_shared<Recorder>();
    Platform::SetUrlOpener(recorder);
    auto* link = GameObject::Create("Help")->AddComponent<OpneUrl>();
    link->Link = "https://tollvane.example/help";
    link->OpenUrl();
    // The opener is global, so it is taken out before the checks. The test still holds its own
    // shared pointer and can read what was recorded.
    Platform::SetUrlOpener(nullptr);
    EXPECT_EQ(recorder->opened, std::vector<std::string>{"https://tollvane.example/help"});

    GameObject::Create("Test")->AddComponent<ButtonTest>()->TestButton();
    EXPECT_EQ(log().count("دکمه Canvas دوم کار میکند!"), 1u);
}

TEST_F(UtilitiesTest, CaptureTable) {
    // The process id keeps test processes running side by side out of each other's directory.
    const auto dir = std::filesystem::temp_directory_path() / ("tollvane-capture-" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    // The screenshot is expected in the directory opened here for the preferences, so this must
    // come before any frame with the key down.
    PlayerPrefs::Open(dir);
    GameObject::Create("Key")->AddComponent<NewBehaviourScript>();
    struct Case {
        const char* what;
        std::vector<const char*> script;  // per frame: "down", "up", "tap" or ""
        std::size_t captures;
    };
    const Case cases[] = {
        {"held for three frames", {"down", "", "", "up"}, 3},
        {"a tap", {"tap", "", ""}, 1},
        {"never pressed", {"", "", ""}, 0},
    };
    // The key is set before the frame is stepped, so that frame already sees it. A held key
    // captures once per frame: down and two idle frames make three, and the frame of the release
    // adds none. A tap counts for one frame only.
    for (const Case& c : cases) {
        log().clear();
        for (const char* k : c.script) {
            // Wrapped in std::string because comparing two const char* would compare addresses,
            // not text.
            if (std::string(k) == "down") Input::PressKey(KeyCode::F11);
            if (std::string(k) == "up") Input::ReleaseKey(KeyCode::F11);
            if (std::string(k) == "tap") Input::TapKey(KeyCode::F11);
            Step();
        }
        EXPECT_EQ(log().count("Screen captured to " + (dir / "Tollvane.png").string()), c.captures) << c.what;
    }
    EXPECT_TRUE(std::filesystem::is_regular_file(dir / "Tollvane.png"));
    // The preferences leave the directory before it is deleted, so nothing later works on a path
    // that is gone.
    PlayerPrefs::UseMemoryOnly();
    std::filesystem::remove_all(dir);
}

}  // namespace
