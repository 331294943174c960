// Pause and quit reach the components first and then save the store, with
// what the components wrote in their own OnApplicationPause and OnApplicationQuit.

#include <gtest/gtest.h>

#include "engine/Engine.h"
#include "engine/prefs/PlayerPrefs.h"
#include "tests/engine/core/Recorder.h"
#include "tests/support/WorldTest.h"

using namespace engine;
using core_test::Journal;
using core_test::Recorder;
using Seq = std::vector<std::string>;

namespace {

// Sends pause, resume and quit to a world of recording components and checks which of them hear
// it, in what order, and what the store holds afterwards. Each test steps the world once, clears
// the journal so that just the calls under test are compared, then drives Application directly.
// Journal order and the saved snapshot together show that the components run before the save.
constexpr float kStep = 0.02f;  // one fixed step per frame

class LifecycleTest : public core_test::JournalTest<testing_support::WorldTest> {};

TEST_F(LifecycleTest, PauseAndQuitReachEveryAwokenComponentAndSaveThePreferences) {
    Make("On");
    // Disabled but on an active object, so it still hears all three calls; the component on the
    // inactive object below is missing from the expected journal.
    Make("Off")->SetEnabled(false);
    GameObject* hidden = GameObject::Create("Hidden");
    hidden->SetActive(false);
    hidden->AddComponent<Recorder>();
    Step(1, kStep);
    Journal().clear();
    const auto saves = PlayerPrefs::SaveCount();
    Application::Pause(true);
    EXPECT_EQ(PlayerPrefs::SaveCount(), saves + 1);
    Application::Pause(false);
    Application::Quit();
    EXPECT_EQ(Journal(), (Seq{"On.Pause", "Off.Pause", "On.Resume", "Off.Resume", "On.Quit", "Off.Quit"}));
    // Pause took the count to saves + 1, so resume and quit together add one more.
    EXPECT_EQ(PlayerPrefs::SaveCount(), saves + 2);
    EXPECT_TRUE(Application::quitRequested());
}

TEST_F(LifecycleTest, PauseAndQuitReachSceneAndKeptObjectsButNoTemplateAndSaveWhatTheyWrote) {
    // Components commonly write their state in OnApplicationPause/Quit: the save must come after them.
    struct Saver : Recorder {
        // Writes on pause alone, so the key tells that this half of the call ran.
        void OnApplicationPause(bool paused) override {
            Recorder::OnApplicationPause(paused);
            if (paused) PlayerPrefs::SetInt(Who() + ".paused", 1);
        }
        void OnApplicationQuit() override {
            Recorder::OnApplicationQuit();
            PlayerPrefs::SetString(Who() + ".quit", "yes");
        }
    };
    SceneManager::RegisterScene("lifecycle-app", [] { GameObject::Create("InScene")->AddComponent<Saver>(); });
    SceneManager::LoadSceneNow("lifecycle-app");
    Saver* kept = GameObject::Create("Kept")->AddComponent<Saver>();
    DontDestroyOnLoad(kept->gameObject());
    World::Get().Template("lifecycle-app-template", [] {
        GameObject* t = GameObject::Create("Tpl");
        t->AddComponent<Saver>();
        return t;
    });
    Step(1, kStep);
    Journal().clear();

    Application::Pause(true);
    EXPECT_EQ(Journal(), (Seq{"InScene.Pause", "Kept.Pause"}));
    // A key in this snapshot proves that its component wrote before the save was taken.
    auto saved = PlayerPrefs::LastSaved();
    EXPECT_EQ(saved.count("InScene.paused"), 1u);
    EXPECT_EQ(saved.count("Kept.paused"), 1u);
    EXPECT_EQ(saved.count("Tpl.paused"), 0u);

    Application::Pause(false);
    Application::Quit();
    // The journal was not cleared after the pause, so its two entries still lead the list.
    EXPECT_EQ(Journal(), (Seq{"InScene.Pause", "Kept.Pause", "InScene.Resume", "Kept.Resume", "InScene.Quit",
                              "Kept.Quit"}));
    saved = PlayerPrefs::LastSaved();
    EXPECT_EQ(saved.count("InScene.quit"), 1u);
    EXPECT_EQ(saved.count("Kept.quit"), 1u);
}

}  // namespace
