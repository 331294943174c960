/*
 * Clears process-wide state on both sides of a test: the SDK's double, the start-up's statics and
 * the reachability are reset before the body and again after it. The base set-up comes first and
 * the base tear-down last, so a fixture that overrides either has to call this version in the same
 * order.
 */
#pragma once
// A clean world with the advertising SDK reset, the start-up's static state
// cleared and three plain scenes registered first (build indices 0, 1 and 2).

#include <gtest/gtest.h>

#include "engine/Engine.h"
#include "engine/ads/Morvik.h"
#include "engine/core/Platform.h"
#include "game/app/FirstScene.h"
#include "tests/support/WorldTest.h"

namespace testing_support {

class AdsTest : public WorldTest {
protected:
    static constexpr const char* kScenes[] = {"app-0", "app-1", "app-2"};

    void SetUp() override {
        WorldTest::SetUp();
        engine::ads::Morvik::Reset();
        FirstScene::ResetState();
        engine::Tags::Define("morvik");
        engine::Platform::SetInternetReachability(engine::NetworkReachability::ReachableViaLocalAreaNetwork);
        for (const char* name : kScenes) engine::SceneManager::RegisterScene(name, [] {});
        // A fatal failure here skips the test body, which may rely on index 2 meaning app-2.
        ASSERT_EQ(engine::SceneManager::NameOfBuildIndex(2), "app-2");
    }
    void TearDown() override {
        engine::ads::Morvik::Reset();
        FirstScene::ResetState();
        engine::Platform::SetInternetReachability(engine::NetworkReachability::ReachableViaLocalAreaNetwork);
        WorldTest::TearDown();
    }
    static engine::GameObject* Panel(const char* name) {
        engine::GameObject* go = engine::GameObject::Create(name);
        go->SetActive(false);
        return go;
    }
};

}  // namespace testing_support
