// The start-up: one initialisation per frame after every failure, the tagged
// objects hidden until the SDK is ready, the error label, scene changes, and
// answers that come after the component has gone.

#include "game/app/FirstScene.h"

#include <gtest/gtest.h>

#include "tests/game/app/AdsFixture.h"

using namespace engine;
using namespace engine::ads;

namespace {

class FirstSceneTest : public testing_support::AdsTest {
protected:
    // A first scene: the start-up with its label and two tagged objects, loaded as the game's first scene.
    void LoadFirstScene() {
        SceneManager::RegisterScene("ads-first", [this] {
            GameObject* go = GameObject::Create("FirstScene");
            first = go->AddComponent<FirstScene>();
            first->appKey = "thekeyofthisgame";
            label = GameObject::Create("Label")->AddComponent<Text>();
            first->text = label;
            for (const char* n : {"Offer", "Shop"}) GameObject::Create(n)->SetTag("morvik");
        });
        FirstScene::InstallStartHook();
        SceneManager::LoadSceneNow("ads-first");
    }
    static bool Shown(const char* name) {
        for (GameObject* go : AllGameObjects())
            if (go->name() == name) return go->activeSelf();
        return false;
    }
    FirstScene* first = nullptr;
    Text* label = nullptr;
};

TEST_F(FirstSceneTest, InitialisationTable) {
    struct Case {
        const char* what;
        std::vector<Outcome> script;
        int frames;
        int initialisations;
        bool ready;
    };
    const Case cases[] = {
        {"succeeds at once", {}, 5, 1, true},
        {"two failures, then success", {Outcome::Fail, Outcome::Fail}, 6, 3, true},
        {"fails every time: one new initialisation per frame", std::vector<Outcome>(10, Outcome::Fail), 8, 8, false},
    };
    for (const Case& c : cases) {
        World::Reset();
        Morvik::Reset();
        FirstScene::ResetState();
        Morvik::Script(Call::Initialize, c.script);
        LoadFirstScene();
        Step(c.frames);
        EXPECT_EQ(Morvik::CountOf(Call::Initialize), c.initialisations) << c.what;
        EXPECT_EQ(FirstScene::isinit, c.ready) << c.what;
        EXPECT_EQ(Morvik::Records().front().argument, "thekeyofthisgame") << c.what;
        if (!c.ready) {
            EXPECT_EQ(label->text, "Morvik: initialisation failed, no answer from the ad network") << c.what;
            EXPECT_FALSE(log().contains("thekeyofthisgame")) << "the application key is never logged";
        }
    }
}

TEST_F(FirstSceneTest, NoNewInitialisationWhileOneIsUnanswered) {
    Morvik::SetDelivery(Delivery::Queued);
    LoadFirstScene();
    Step(10);
    EXPECT_EQ(Morvik::CountOf(Call::Initialize), 1);
    EXPECT_FALSE(FirstScene::requested);
}

TEST_F(FirstSceneTest, TaggedObjectsStayHiddenUntilTheSdkIsReady) {
    Morvik::SetDelivery(Delivery::Queued);
    LoadFirstScene();
    EXPECT_TRUE(Shown("Offer")) << "active when the scene has loaded";
    Step();
    EXPECT_FALSE(Shown("Offer"));
    EXPECT_FALSE(Shown("Shop"));
    DestroyImmediate(GameObject::Find("Shop"));  // destroyed since it was collected: skipped
    Morvik::Deliver();
    Step();  // the answer reaches the main thread; the objects show in the same frame's update
    EXPECT_TRUE(FirstScene::isinit);
    EXPECT_TRUE(Shown("Offer"));

    // Objects tagged in a scene loaded later are not collected.
    SceneManager::RegisterScene("ads-later", [] { GameObject::Create("LaterOffer")->SetTag("morvik"); });
    SceneManager::LoadScene("ads-later");
    Step(2);
    EXPECT_EQ(FirstScene::all.size(), 2u);
}

TEST_F(FirstSceneTest, AlreadyInitialisedAtTheFirstLoadNeverHides) {
    FirstScene::isinit = true;
    LoadFirstScene();
    EXPECT_FALSE(FirstScene::last == FirstScene::isinit) << "the first step is forced";
    for (int i = 0; i < 3; ++i) {
        Step();
        EXPECT_TRUE(Shown("Offer"));
    }
    EXPECT_EQ(Morvik::CountOf(Call::Initialize), 0);
}

TEST_F(FirstSceneTest, SurvivesSceneLoadsAndChangesScenesByName) {
    LoadFirstScene();
    Step();
    first->changeScenes("app-1");
    Step();
    EXPECT_EQ(SceneManager::GetActiveScene().name(), "app-1");
    ASSERT_NE(FindObjectOfType<FirstScene>(), nullptr) << "kept across the load";
    Step(2);  // the label went with the first scene: the error step leaves it
}

TEST_F(FirstSceneTest, AnAnswerAfterTheComponentHasGoneDoesNothing) {
    Morvik::SetDelivery(Delivery::Queued);
    LoadFirstScene();
    Step();
    DestroyImmediate(first->gameObject());
    EXPECT_EQ(Morvik::Deliver(), 1) << "the SDK's owner token went with the component: nothing runs";
    Step(2);
    EXPECT_FALSE(FirstScene::isinit);
}

}  // namespace
