// The garage's rollover lock: its panel lookup and the buttons it locks.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/Engine.h"
#include "engine/prefs/PlayerPrefs.h"
#include "engine/ui/Button.h"
#include "engine/ui/RectTransform.h"
#include "game/garage/GarageRolloverPanelPersistence.h"
#include "game/garage/PrefKeys.h"
#include "tests/support/WorldTest.h"

namespace {

using namespace engine;

// The RectTransform is what makes the object count as an interface object for the keyword search.
// The active state is set last, once the component is in place.
GameObject* Ui(const std::string& name, bool active = true) {
    GameObject* go = GameObject::Create(name);
    go->AddComponent<RectTransform>();
    go->SetActive(active);
    return go;
}

class GarageRolloverTest : public testing_support::WorldTest {
protected:
    // The object is switched off before the component is added, so the button list is complete
    // before the component's set-up reads it. Switching it on runs that set-up at once: the first
    // test checks the panel and buttons right after this call, without a Step. The flag must
    // therefore be written before calling this.
    GarageRolloverPanelPersistence* Lock(std::vector<Button*> buttons) {
        GameObject* go = GameObject::Create("GarageRollover");
        go->SetActive(false);
        auto* lock = go->AddComponent<GarageRolloverPanelPersistence>();
        for (Button* b : buttons) lock->buttonsToDisable.emplace_back(b);
        go->SetActive(true);
        return lock;
    }
    static void Flag(int v) { PlayerPrefs::SetInt(prefkeys::kTruckNeedsUpright, v); }
};

TEST_F(GarageRolloverTest, TheFlagLocksTheListedButtonsAndUnlockingRestoresTheirFirstStates) {
    GameObject* panel = Ui("RolloverPanel", false);
    Button* buy = Ui("Buy")->AddComponent<Button>();
    Button* next = Ui("Next")->AddComponent<Button>();
    // Unlocking must put back the remembered false here. A lock that simply enabled its whole list
    // would pass for buy and fail for next.
    next->interactable = false;  // not interactable when the lock is created
    Flag(1);
    // The null entry checks that locking and unlocking pass over an empty slot in the list.
    auto* lock = Lock({buy, next, nullptr});
    EXPECT_EQ(lock->rolloverPanel.get(), panel);
    EXPECT_TRUE(panel->activeSelf());
    EXPECT_FALSE(buy->interactable);
    EXPECT_FALSE(next->interactable);
    EXPECT_TRUE(log().contains("[GarageRollover] وضعیت قفل گاراژ: واژگون؛ پنل باید نمایش داده شود"));

    Flag(2);  // anything but 1 is upright
    Step();
    EXPECT_FALSE(panel->activeSelf());
    EXPECT_TRUE(buy->interactable);
    EXPECT_FALSE(next->interactable);
    EXPECT_EQ(log().count("[GarageRollover] وضعیت قفل گاراژ: عادی؛ پنل مخفی باشد"), 1u);
    Step(5);
    EXPECT_EQ(log().count("[GarageRollover] وضعیت قفل گاراژ: عادی؛ پنل مخفی باشد"), 1u);  // only on a change
}

TEST_F(GarageRolloverTest, UnlockedAtTheStartTheButtonsKeepTheirStatesAndTheLogSaysSoOnce) {
    Ui("RolloverWarningPanel", true);
    Button* buy = Ui("Buy")->AddComponent<Button>();
    Flag(0);
    auto* lock = Lock({buy});
    // The first upright reading counts as a change, so it hides the active panel and logs one
    // line. The two further frames add none.
    Step(3);
    EXPECT_FALSE(lock->rolloverPanel->activeSelf());
    EXPECT_TRUE(buy->interactable);
    EXPECT_EQ(log().count("[GarageRollover] وضعیت قفل گاراژ: عادی؛ پنل مخفی باشد"), 1u);
}

TEST_F(GarageRolloverTest, PanelLookupByNameListThenKeywords) {
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, bool>> objects;  // name, interface object
        std::string expected;
    };
    const Case cases[] = {
        {"inactive, lower-case exact name", {{"rolloverpanel", true}}, "rolloverpanel"},
        {"earlier list entry wins", {{"PanelRollover", true}, {"RolloverPanel", true}}, "RolloverPanel"},
        {"topic and cue words", {{"Varun_Warn", true}}, "Varun_Warn"},
        {"topic without a cue", {{"RolloverCamera", true}}, ""},
        {"keywords need an interface object", {{"RolloverWarning", false}}, ""},
    };
    // In the second case PanelRollover is created first, yet RolloverPanel is expected, so the
    // order of the name list decides and not the order of creation.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        World::Reset();
        // Resetting the world by hand means the fixture's set-up has to be repeated, so that a
        // panel or log line from one case can't satisfy the next.
        WorldTest::SetUp();
        for (const auto& [name, ui] : c.objects) {
            GameObject* go = ui ? Ui(name, false) : GameObject::Create(name);
            // With the candidates switched off, a match also proves that the lookup reaches
            // inactive objects.
            go->SetActive(false);
        }
        auto* lock = Lock({});
        EXPECT_EQ(lock->rolloverPanel ? lock->rolloverPanel->name() : "", c.expected);
        if (c.expected.empty()) {
            Step(3);
            EXPECT_EQ(log().count("[GarageRollover] پنل گاراژ پیدا نشد."), 1u);  // once, though searched every frame
        }
    }
}

// The object has an exact panel name and a RectTransform, so only the rule against taking itself
// keeps the lookup empty. Assigning it by hand then tests the second guard: an upright flag would
// hide the panel, and with it the component's own object.
TEST_F(GarageRolloverTest, ItsOwnObjectIsNeverTakenNorSwitched) {
    GameObject* go = GameObject::Create("RolloverPanel");
    go->AddComponent<RectTransform>();
    auto* lock = go->AddComponent<GarageRolloverPanelPersistence>();
    EXPECT_EQ(lock->rolloverPanel.get(), nullptr);
    lock->rolloverPanel = go;
    Flag(0);
    Step();
    EXPECT_TRUE(go->activeSelf());
}

}  // namespace
