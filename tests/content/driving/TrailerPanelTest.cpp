// The driving scene's trailers, as the game builds them, work with their own
// panel, jacks and hitch handler.

#include <gtest/gtest.h>

#include "content/Game.h"
#include "engine/anim/Animator.h"
#include "engine/audio/AudioSource.h"
#include "engine/ui/Button.h"
#include "game/cargo/ActivateAnimator.h"
#include "tests/game/cargo/TruckAttachRig.h"

using namespace engine;
using cargo_rig::Near;

namespace {

using BarTest = testing_support::WorldTest;

// The driving scene's trailers carry what their panel and hitch work with.
TEST_F(BarTest, TheDrivingSceneTrailersCarryTheirPanelJacksAndHitchHandler) {
    content::RegisterGame();
    SceneManager::LoadSceneNow("Driving");
    const auto trailers = FindObjectsOfType<BAR>(true);
    ASSERT_FALSE(trailers.empty());
    auto button = [](BAR* b, const std::string& prefix) -> Button* {
        for (Button* btn : b->canvasRoot->GetComponentsInChildren<Button>(true))
            if (btn->name().rfind(prefix, 0) == 0) return btn;
        return nullptr;
    };
    for (BAR* b : trailers) {
        SCOPED_TRACE(b->name());
        EXPECT_GT(b->range, 0.0f);
        ASSERT_TRUE(b->canvasRoot);
        ASSERT_TRUE(b->objectsToReset.has_value());
        ASSERT_FALSE(b->objectsToReset->empty());
        for (auto& o : *b->objectsToReset) {
            ASSERT_TRUE(o);
            EXPECT_FALSE(o->activeSelf());
        }

        // Lowering the jacks shows the pads; the reset of a hitch raises and hides them again.
        Button* lower = button(b, "LowerJacks");
        ASSERT_NE(lower, nullptr);
        EXPECT_TRUE(lower->Click());
        for (auto& o : *b->objectsToReset) EXPECT_TRUE(o->activeSelf());
        for (auto& jack : b->jackAnimators) EXPECT_TRUE(jack->animator->enabled());
        b->ResetTrailerUIAndJacks();
        for (auto& o : *b->objectsToReset) EXPECT_FALSE(o->activeSelf());
        for (auto& jack : b->jackAnimators) EXPECT_FALSE(jack->animator->enabled());

        // The crank plays the jack state by its plain name.
        Button* crank = button(b, "CrankJack");
        ASSERT_NE(crank, nullptr);
        EXPECT_TRUE(crank->Click());
        EXPECT_TRUE(b->jackAnimators.front()->animator->GetCurrentAnimatorStateInfo(0).IsName("OpenJack"));

        // The triangle button sets out an active copy of the trailer's triangle where it stands.
        ASSERT_TRUE(b->spawnObject);
        EXPECT_FALSE(b->spawnObject->activeSelf());
        Button* place = button(b, "PlaceTriangle");
        ASSERT_NE(place, nullptr);
        EXPECT_TRUE(place->Click());
        GameObject* copy = GameObject::Find(b->spawnObject->name() + "(Clone)");
        ASSERT_NE(copy, nullptr);
        EXPECT_TRUE(Near(copy->transform()->position(), b->spawnObject->transform()->position()));

        // The handler of the trailer's own hitch.
        AudioSource* click = b->GetComponent<AudioSource>();
        ASSERT_NE(click, nullptr);
        EXPECT_FALSE(click->isPlaying());
        b->onAttached.Invoke();
        EXPECT_TRUE(click->isPlaying());
    }
}

}  // namespace
