// The driving scene's trailers carry their lamps: each one of the two
// trailer-light components, with named lamps that the components find.

#include <gtest/gtest.h>

#include <set>

#include "content/Game.h"
#include "content/driving/Driving.h"
#include "engine/Engine.h"
#include "engine/ui/Button.h"
#include "engine/vehicle/Rovan_Light.h"
#include "game/cargo/BAR.h"
#include "game/truck/Rovan_TrailerLightController.h"
#include "game/truck/Rovan_TrailerLightSync.h"
#include "tests/support/WorldTest.h"

using namespace engine;

namespace {

// Loads the driving scene for the test and sorts its trailers by which light component they carry.
// SetUp registers the game's content before it asks for the scene by name, then steps the world
// twice before anything is inspected. The test counts both kinds of trailer as it checks them, and
// the count of package trailers is then the number of listeners expected on the HUD button.
class TrailerLampsTest : public testing_support::WorldTest {
protected:
    void SetUp() override {
        WorldTest::SetUp();
        content::RegisterGame();
        SceneManager::LoadSceneNow(content::driving::kSceneName);
        Step(2);
    }
};

TEST_F(TrailerLampsTest, EveryTrailerCarriesOneOfTheTwoLightComponents) {
    int own = 0, package = 0;
    for (BAR* bar : FindObjectsOfType<BAR>(true)) {
        SCOPED_TRACE(bar->gameObject()->name());
        auto* lights = bar->GetComponent<Rovan_TrailerLightController>();
        auto* sync = bar->GetComponent<Rovan_TrailerLightSync>();
        // Compares two null checks, so a trailer with both components (false, false) fails just
        // like one with neither (true, true).
        ASSERT_NE(lights == nullptr, sync == nullptr) << "exactly one of the two";
        if (lights) {
            ++own;
            EXPECT_EQ(lights->trailer(), bar);
            std::set<Rovan_TrailerLightController::LampType> types;
            int lenses = 0;
            // The set folds lamps of the same type together while the lens count takes every lamp,
            // so seven lenses can share five types.
            for (const auto& l : lights->lamps()) {
                types.insert(l.type);
                lenses += l.hasEmission ? 1 : 0;
            }
            EXPECT_EQ(types.size(), 5u) << "tail, brake, both indicators and reverse";
            EXPECT_EQ(lenses, 7) << "every lamp has its emissive lens";
            EXPECT_EQ(lights->trailerWheels().size(), 4u);
        } else {
            ++package;
            EXPECT_EQ(sync->thisTrailer(), bar);
            EXPECT_TRUE(sync->initialized());
            for (Rovan_Light* p : bar->gameObject()->GetComponentsInChildren<Rovan_Light>(true))
                EXPECT_FALSE(p->enabled()) << "taken over from the package";
        }
    }
    EXPECT_GE(own, 1);
    EXPECT_GE(package, 1);
    // The HUD button reaches every package-lamp trailer.
    GameObject* go = GameObject::Find("TrailerLightsButton");
    ASSERT_NE(go, nullptr);
    Button* button = go->GetComponent<Button>();
    EXPECT_EQ(button->onClick.listenerCount(), static_cast<std::size_t>(package));
    Rovan_TrailerLightSync* sync = FindObjectOfType<Rovan_TrailerLightSync>(true);
    // The starting state is asserted first, since the check after the click only proves a toggle
    // if syncing was on before it.
    ASSERT_TRUE(sync->syncEnabled);
    button->Click();
    EXPECT_FALSE(sync->syncEnabled);
}

}  // namespace
