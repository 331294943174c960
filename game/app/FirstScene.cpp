/*
 * Update drives the start-up through static flags: `requested` lets an initialisation begin, the
 * failure callback sets it again for another try, and the success callback sets `isinit`. When
 * `isinit` differs from `last`, Update switches the collected objects and makes the two equal
 * again. The list has to be filled by sc() before that step can reach any object.
 */
#include "game/app/FirstScene.h"

#include "engine/Engine.h"
#include "engine/core/MainThread.h"

using namespace engine;

namespace {
int startHookToken = 0;
}

void FirstScene::sc() {
    all.clear();
    for (GameObject* go : GameObject::FindGameObjectsWithTag("morvik")) all.emplace_back(go);
    // Making the two flags differ forces the next Update to apply the visibility: with `isinit`
    // false, `last` becomes true and the objects are hidden.
    last = !isinit;
}

void FirstScene::InstallStartHook() {
    // Token 0 means no subscription; a repeated install replaces the pending one, so sc() is not
    // subscribed twice.
    if (startHookToken != 0) SceneManager::UnsubscribeSceneLoaded(startHookToken);
    startHookToken = SceneManager::SubscribeSceneLoaded([](Scene, LoadSceneMode) {
        SceneManager::UnsubscribeSceneLoaded(startHookToken);
        startHookToken = 0;
        sc();
    });
}

void FirstScene::ResetState() {
    isinit = false;
    last = false;
    all.clear();
    requested = true;
    error.reset();
    if (startHookToken != 0) SceneManager::UnsubscribeSceneLoaded(startHookToken);
    startHookToken = 0;
}

void FirstScene::a(const std::string&) {
    isinit = true;
    requested = true;
}

void FirstScene::b(const ads::AdNetworkError& e) {
    error = e;
    requested = true;
}

void FirstScene::changeScenes(const std::string& name) { SceneManager::LoadScene(name); }

void FirstScene::Start() { DontDestroyOnLoad(gameObject()); }

void FirstScene::Update() {
    if (requested && !isinit) {
        // Cleared before the call, so later frames don't start a second initialisation while this
        // one is pending.
        requested = false;
        // The SDK answers on a thread of its own; the answer reaches the static
        // state through the main thread, while this component lives.
        const Ref<FirstScene> self(this);
        ads::Morvik::Initialize(
            appKey, life_,
            [self](std::string message) { MainThread::Post(self, [message] { a(message); }); },
            [self](ads::AdNetworkError e) { MainThread::Post(self, [e] { b(e); }); });
    }
    if (isinit != last) {
        for (const auto& go : all)
            if (go) go->SetActive(isinit);
        last = isinit;
    }
    if (error && text) text->text = error->message;
}
