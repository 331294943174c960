// Customising the shown truck in the garage scene: the accessory modes over
// every kind, the body colour, the glass and light pickers and their shared
// key, purchases against a fresh balance, the saved look put back, and the
// road showing the truck as the garage does.

#include <string>
#include <vector>

#include "content/Game.h"
#include "content/driving/Driving.h"
#include "content/garage/Garage.h"
#include "content/trucks/Catalogue.h"
#include "content/trucks/Parts.h"
#include "engine/Engine.h"
#include "engine/prefs/PlayerPrefs.h"
#include "engine/render/Light.h"
#include "engine/ui/Button.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"
#include "game/garage/CarCode.h"
#include "game/garage/ColorChanger.h"
#include "game/garage/ColorChanger1.h"
#include "game/garage/GameManager.h"
#include "game/garage/GarageManager.h"
#include "game/garage/PrefKeys.h"
#include "tests/support/ByName.h"
#include "tests/support/WorldTest.h"

using engine::Color;
using engine::GameObject;
using engine::PlayerPrefs;
using K = AccessoryKind;

namespace {

// Preference key suffixes of trucks 0 and 1. They are spelled out here while Open derives its
// suffix from the design's nameLogo, so a renamed design needs its constant changed as well, or
// the checks would look at keys nobody writes.
const std::string kSorna = "[Sorna440]";
const std::string kKarvan = "[Karvan600]";

// The kinds whose coin shortfall opens the go-to-shop prompt.
bool GoToShop(K k) {
    // The purchase test compares the prompt with this result in both directions: a kind missing
    // from the list must leave the prompt closed when the coins fall short.
    return k == K::Wheel || k == K::Wheelr || k == K::pich || k == K::pichJ || k == K::Plack || k == K::topy ||
           k == K::topyJ;
}

// The tests click controls by their object names and then compare what the player sees, the
// preference store and the log. Open builds a new world and sets g, so it comes before any helper
// that reads g, and pointers taken from an earlier Open are not to be used after it.
class GarageCustomizationTest : public testing_support::WorldTest, protected testing_support::ByName {
protected:
    void SetUp() override {
        WorldTest::SetUp();
        content::RegisterGame();
    }
    // A fresh garage with `coins` (the first-run grant already paid), showing truck `id`, bought.
    GarageManager* Open(int coins, int id = 1) {
        // The order matters: the world and the store are emptied first, the content is registered
        // in the new world, the store is filled, and only then does the scene load, because the
        // garage reads its truck and balance as it starts.
        engine::World::Reset();
        PlayerPrefs::UseMemoryOnly();
        content::RegisterGame();
        log().clear();
        // Without this flag the garage would treat the visit as a first run and pay the starting
        // coins, which would upset the balances chosen to the coin below.
        PlayerPrefs::SetInt("BasicValuesGiven", 1);
        PlayerPrefs::SetInt("CarID", id);
        PlayerPrefs::SetInt(prefkeys::CarBought(prefkeys::SuffixOf(content::trucks::Designs()[id].nameLogo)), 1);
        GarageManager::SetFakeGold(coins);
        engine::SceneManager::LoadSceneNow(content::garage::kSceneName);
        // One step lets the scene's start logic run, so the truck is shown and dressed before a
        // test looks at it.
        Step();
        g = engine::FindObjectOfType<GarageManager>();
        return g;
    }
    static std::string Word(K k) { return std::string(KeyName(k)); }
    // The variant number is the index into the parts list and is not checked, so callers must pass
    // one that exists.
    static int Price(K k, int v) { return content::trucks::PartsOf(k)[static_cast<std::size_t>(v)].price; }
    static std::string Part(K k, int v) { return content::trucks::PartsOf(k)[static_cast<std::size_t>(v)].key; }
    // The model on the first mount of a kind of the shown truck.
    std::string OnTruck(K k) const { return OnTruck(g->carcode->GetComponent<CarCode>(), k); }
    static std::string OnTruck(CarCode* code, K k) {
        const auto& row = CarCode::Row(k);
        // Array kinds are judged by their first mount only. A fault on another wheel or plate
        // mount would not show up here.
        engine::Transform* m = row.isArray() ? (code->_position.*row.mounts).front().get()
                                             : (code->_position.*row.mount).get();
        // The old model may still be a child while it waits for destruction, so it is skipped. The
        // dash stands for an empty mount and cannot equal a part name followed by (Clone).
        for (auto* c : m->children())
            if (!c->gameObject()->markedForDestroy()) return c->gameObject()->name();
        return "-";
    }
    // Opens the customisation panel and the mode of kind `k`.
    void Enter(K k) {
        // A failed ASSERT here returns from this helper only. The calling test goes on, and its
        // later checks then fail as well.
        ASSERT_TRUE(Click("CustomizeButton"));
        ASSERT_TRUE(Click("Customize" + Word(k)));
    }
    GarageManager* g = nullptr;
};

TEST_F(GarageCustomizationTest, EnteringAModeSwapsTheMenuForTheKindsSectionAndCamera) {
    for (K k : kAllAccessoryKinds) {
        SCOPED_TRACE(Word(k));
        // No coins are needed, because opening a mode costs nothing. The new garage keeps the
        // state of one kind from leaking into the next.
        Open(0);
        Enter(k);
        auto* code = g->carcode->GetComponent<CarCode>();
        EXPECT_TRUE(Shown("BackButton"));
        EXPECT_FALSE(Shown("MenuItem"));
        EXPECT_FALSE(Shown("CloseButton"));
        EXPECT_FALSE(g->MainCamera->activeSelf());
        // The camera field is chosen through the kind's row, so this also checks that the button
        // opened the mode of this kind and not of another.
        EXPECT_TRUE((code->*CarCode::Row(k).camera)->activeSelf());
        EXPECT_TRUE(Shown(Word(k) + "Variant0"));
        ASSERT_TRUE(Click("BackButton"));
        EXPECT_EQ(g->upgradingType, UpgradingType::None);
        EXPECT_FALSE((code->*CarCode::Row(k).camera)->activeSelf());
        EXPECT_FALSE(Shown(Word(k) + "Variant0"));
        EXPECT_TRUE(Shown("MenuItem"));
        EXPECT_TRUE(Shown("CloseButton"));
        EXPECT_TRUE(g->MainCamera->activeSelf());
    }
}

TEST_F(GarageCustomizationTest, PreviewOverEveryKind) {
    struct Case {
        const char* what;
        int variant;
        bool owned;  // the bought key is set before the preview
        bool saved;  // becomes the fitted variant at once
        // Being free and being owned each cause a save of their own. Variant 0 with its bought key
        // set is therefore logged twice, while a free one without the key, or a paid one bought
        // earlier, is logged once.
        int savedLogs;
    };
    const std::vector<Case> cases = {
        {"free", 0, false, true, 1},
        {"free and owned", 0, true, true, 2},
        {"for sale", 2, false, false, 0},
        {"bought earlier", 1, true, true, 1},
    };
    for (K k : kAllAccessoryKinds)
        for (const Case& c : cases) {
            SCOPED_TRACE(Word(k) + ": " + c.what);
            Open(0);
            // Written after the garage has started, so the preview has to look the key up at the
            // click and cannot rely on what was read at start.
            if (c.owned) PlayerPrefs::SetInt(prefkeys::KindBought(k, kKarvan, c.variant), 1);
            const std::string before = OnTruck(k);
            Enter(k);
            ASSERT_TRUE(Click(Word(k) + "Variant" + std::to_string(c.variant)));
            EXPECT_EQ(OnTruck(k), Part(k, c.variant) + "(Clone)") << "the preview is on the truck";
            EXPECT_EQ(Text(Word(k) + "PriceText"), std::to_string(Price(k, c.variant))) << "the price shows in every case";
            // The buy button appears exactly when the preview did not save, so a free or owned
            // variant offers nothing to buy.
            EXPECT_EQ(Shown(Word(k) + "BuyButton"), !c.saved);
            // A variant not saved leaves what the truck wears at first (a part it
            // comes with, or no key and variant 0).
            const int first = content::trucks::StartingVariant(content::trucks::Designs()[1], k);
            const std::string fitted = prefkeys::SelectedCar(k, kKarvan);
            // A truck that comes with a part other than variant 0 has that choice stored already.
            // In the for-sale case the key is thus present with the starting variant, or absent,
            // where the default of 0 gives the same answer.
            EXPECT_EQ(PlayerPrefs::HasKey(fitted), c.saved || first != 0);
            EXPECT_EQ(PlayerPrefs::GetInt(fitted, 0), c.saved ? c.variant : first);
            // This key follows the price and not the save: variant 1 bought earlier is saved as
            // the fitted part, yet its price is above zero and the key stays absent.
            EXPECT_EQ(PlayerPrefs::HasKey(prefkeys::SaveCar(k, kKarvan)), Price(k, c.variant) == 0);
            EXPECT_EQ(log().count("Saved" + Word(k) + std::to_string(c.variant)), static_cast<std::size_t>(c.savedLogs));
            // Leaving puts the saved look back: a variant that was only previewed goes.
            ASSERT_TRUE(Click("BackButton"));
            EXPECT_EQ(OnTruck(k), Part(k, c.saved ? c.variant : first) + "(Clone)") << before;
            EXPECT_FALSE(Shown(Word(k) + "BuyButton"));
        }
}

TEST_F(GarageCustomizationTest, BuyingOverEveryKind) {
    for (K k : kAllAccessoryKinds)
        for (int shortBy : {0, 1}) {
            SCOPED_TRACE(Word(k) + (shortBy ? ": one coin short" : ": exactly the price"));
            const int price = Price(k, 2);
            // The two rounds sit on either side of the limit: a balance equal to the price must
            // buy and end at 0, and one coin less must change nothing.
            Open(price - shortBy);
            Enter(k);
            ASSERT_TRUE(Click(Word(k) + "Variant2"));
            ASSERT_TRUE(Click(Word(k) + "BuyButton"));
            const std::string bought = prefkeys::KindBought(k, kKarvan, 2);
            if (!shortBy) {
                EXPECT_EQ(GarageManager::FakeGold(), 0);
                // The balance exists three times, in the store, in the garage's Gold and in the
                // label, and a purchase has to bring them into line.
                EXPECT_EQ(g->Gold, 0);
                EXPECT_EQ(Text("CoinText"), "0");
                EXPECT_EQ(PlayerPrefs::GetInt(bought), 1);
                EXPECT_EQ(PlayerPrefs::GetInt(prefkeys::SelectedCar(k, kKarvan)), 2);
                EXPECT_EQ(log().count("Saved" + Word(k) + "Buy"), 1u);
                EXPECT_EQ(g->upgradingType, UpgradingType::None) << "the purchase leaves the mode";
                EXPECT_TRUE(Shown("MenuItem"));
                EXPECT_EQ(OnTruck(k), Part(k, 2) + "(Clone)");
                EXPECT_FALSE(Shown("Panel_GoToShop"));
            } else {
                EXPECT_EQ(GarageManager::FakeGold(), price - 1);
                EXPECT_FALSE(PlayerPrefs::HasKey(bought));
                // The default covers trucks without a stored choice. If a choice is stored, it
                // must still be the starting variant and not the 2 that was only tried on.
                EXPECT_EQ(PlayerPrefs::GetInt(prefkeys::SelectedCar(k, kKarvan), 0),
                          content::trucks::StartingVariant(content::trucks::Designs()[1], k))
                    << "what the truck wears stays";
                EXPECT_EQ(log().count("Not Enough Gold"), 1u);
                EXPECT_EQ(Shown("Panel_GoToShop"), GoToShop(k));
                EXPECT_NE(g->upgradingType, UpgradingType::None) << "the mode stays open";
                EXPECT_EQ(OnTruck(k), Part(k, 2) + "(Clone)") << "with the preview on the truck";
            }
        }
}

TEST_F(GarageCustomizationTest, IndicesOutsideTheArraysAreIgnoredWithAWarning) {
    Open(100000);
    Enter(K::Wheel);
    const std::string before = OnTruck(K::Wheel);
    // Valid wheel variants are 0 to 2, so 3 is the first index past the end and -1 the last one
    // before the start. The log is cleared in each round, so exactly one warning belongs to one
    // call.
    for (int bad : {-1, 3, 1000}) {
        SCOPED_TRACE(bad);
        log().clear();
        g->ChangeWheelPreview(bad);
        EXPECT_EQ(log().messages(engine::LogType::Warning).size(), 1u);
        EXPECT_EQ(OnTruck(K::Wheel), before);
        EXPECT_FALSE(PlayerPrefs::HasKey(prefkeys::SelectedCar(K::Wheel, kKarvan)));
    }
    // The field is set directly, because a preview would refuse the index. This makes the buy
    // method check it again on its own, and the full balance afterwards shows that nothing was
    // charged.
    g->SelectedPoliceToBuy = 17;  // a stale index
    g->BuyThisPolice();
    EXPECT_EQ(GarageManager::FakeGold(), 100000);
    g->ChangeColorPreview(99);
    EXPECT_FALSE(Shown("ColorBuyButton"));
    // Stored indices the truck lacks: reported, never read out of range; -1 and none give variant 0.
    PlayerPrefs::SetInt(prefkeys::SelectedCar(K::Plack, kKarvan), 9);
    PlayerPrefs::SetInt(prefkeys::SelectedCar(K::Egzoz, kKarvan), -1);
    PlayerPrefs::SetInt(prefkeys::SelectedCarColor(kKarvan), 99);
    PlayerPrefs::SetInt(prefkeys::CarGlass(kKarvan), 42);
    log().clear();
    g->CheckUpgrades();
    // The three warnings come from plate 9, body colour 99 and glass colour 42. The exhaust's -1
    // counts as no choice and is silent.
    EXPECT_EQ(log().messages(engine::LogType::Warning).size(), 3u);
    EXPECT_EQ(OnTruck(K::Egzoz), Part(K::Egzoz, 0) + "(Clone)");
    EXPECT_EQ(OnTruck(K::Wheel), Part(K::Wheel, 0) + "(Clone)");
    // A body colour that is not in the list falls back to white.
    EXPECT_EQ(g->carcode->GetComponent<CarCode>()->BodyMat->color, Color(1, 1, 1, 1));
}

TEST_F(GarageCustomizationTest, BodyColourIsPreviewedFreeAndSavedOnlyByItsButton) {
    Open(0);
    // The material object is fetched once and watched through the whole test. That works because a
    // preview, a save and a return change its colour and do not put another material in its place.
    auto* body = g->carcode->GetComponent<CarCode>()->BodyMat.get();
    EXPECT_EQ(body->color, Color(1, 1, 1, 1)) << "no saved colour: white";
    ASSERT_TRUE(Click("CustomizeButton"));
    ASSERT_TRUE(Click("CustomizeColor"));
    // Swatch i must show list entry i, since the clicks below choose a swatch by number and
    // compare the body with the same index.
    for (std::size_t i = 0; i < g->colorPickerImages.size(); ++i)
        EXPECT_EQ(g->colorPickerImages[i]->color, g->colorUpgradeList[i]);
    ASSERT_TRUE(Click("ColorSwatch3"));
    EXPECT_TRUE(Shown("ColorBuyButton"));
    // The button takes on the previewed colour, so the player sees what a save would store.
    EXPECT_EQ(GameObject::Find("ColorBuyButton")->GetComponent<engine::Image>()->color, g->colorUpgradeList[3]);
    EXPECT_EQ(body->color, g->colorUpgradeList[3]);
    ASSERT_TRUE(Click("BackButton"));
    EXPECT_EQ(body->color, Color(1, 1, 1, 1)) << "left without saving: white again";

    ASSERT_TRUE(Click("CustomizeColor"));
    ASSERT_TRUE(Click("ColorSwatch2"));
    ASSERT_TRUE(Click("ColorBuyButton"));
    EXPECT_EQ(PlayerPrefs::GetInt(prefkeys::SelectedCarColor(kKarvan)), 2);
    EXPECT_EQ(GarageManager::FakeGold(), 0) << "free";
    // Saving also closes the mode, which is why the next click can open the colour section again
    // without going through the back button.
    EXPECT_EQ(g->upgradingType, UpgradingType::None);
    EXPECT_EQ(body->color, g->colorUpgradeList[2]);
    ASSERT_TRUE(Click("CustomizeColor"));
    ASSERT_TRUE(Click("ColorSwatch5"));
    ASSERT_TRUE(Click("BackButton"));
    EXPECT_EQ(body->color, g->colorUpgradeList[2]) << "the saved colour comes back";
}

TEST_F(GarageCustomizationTest, GlassPicker) {
    struct Case {
        const char* what;
        int saved;  // -1: none
        int coins;
        int pick;
        bool changes;
        int coinsAfter;
    };
    const std::vector<Case> cases = {
        {"colour 0 is free", 3, 0, 0, true, 0},
        {"the saved colour is free", 2, 0, 2, true, 0},
        {"another colour with 699 coins", -1, 699, 2, false, 699},
        {"another colour with 700 coins", -1, 700, 2, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Open(c.coins);
        // The colour is stored after the garage has started, so the glass is not repainted by it
        // yet. The picker has to read the key when the choice is confirmed: in the second case,
        // colour 2 with no coins is free only because 2 is stored.
        if (c.saved >= 0) PlayerPrefs::SetInt(prefkeys::CarGlass(kKarvan), c.saved);
        auto* picker = engine::FindObjectOfType<ColorChanger>();
        auto* glass = g->carcode->GetComponent<CarCode>()->GlassMat.get();
        // Copied before the picker opens. A refused purchase must leave this colour on the glass,
        // both right after the refusal and after leaving the mode.
        const Color before = glass->color;
        ASSERT_TRUE(Click("CustomizeButton"));
        ASSERT_TRUE(Click("CustomizeGlass"));
        EXPECT_EQ(g->upgradingType, UpgradingType::Glass);
        ASSERT_TRUE(Click("GlassColor" + std::to_string(c.pick)));
        EXPECT_TRUE(Shown("GlassBuyPanel"));
        ASSERT_TRUE(Click("GlassConfirmButton"));
        EXPECT_FALSE(Shown("GlassBuyPanel"));
        EXPECT_EQ(GarageManager::FakeGold(), c.coinsAfter);
        EXPECT_EQ(g->Gold, c.coinsAfter) << "the garage's copy follows";
        EXPECT_EQ(Text("CoinText"), std::to_string(c.coinsAfter));
        if (c.changes) {
            EXPECT_EQ(PlayerPrefs::GetInt(prefkeys::CarGlass(kKarvan)), c.pick);
            EXPECT_EQ(glass->color, picker->CarColor[static_cast<std::size_t>(c.pick)]);
            EXPECT_FALSE(Shown("GlassGoldErrorPanel"));
        } else {
            // The only refused case stores no colour itself, so the expected value here is 0,
            // which the garage wrote when it started. The -1 default would show up if that key
            // were missing.
            EXPECT_EQ(PlayerPrefs::GetInt(prefkeys::CarGlass(kKarvan), -1), c.saved >= 0 ? c.saved : 0)
                << "the colour put back at the garage's start";
            EXPECT_EQ(glass->color, before);
            EXPECT_TRUE(Shown("GlassGoldErrorPanel"));
        }
        // Leaving the glass mode puts nothing back.
        ASSERT_TRUE(Click("BackButton"));
        EXPECT_EQ(g->upgradingType, UpgradingType::None);
        EXPECT_FALSE(Shown("GlassPickerPanel"));
        EXPECT_EQ(glass->color, c.changes ? picker->CarColor[static_cast<std::size_t>(c.pick)] : before);
    }
    // A colour the picker lacks: reported, nothing charged.
    Open(5000);
    auto* picker = engine::FindObjectOfType<ColorChanger>();
    log().clear();
    picker->SetColor(17);
    // The picker is left holding 17 or its earlier choice, and buying must charge nothing either
    // way. One warning is allowed for the two calls together.
    picker->buy();
    EXPECT_EQ(GarageManager::FakeGold(), 5000);
    EXPECT_EQ(log().messages(engine::LogType::Warning).size(), 1u);
}

TEST_F(GarageCustomizationTest, TheTwoPickersShareOneStoredColour) {
    Open(700);
    auto* glassPicker = engine::FindObjectOfType<ColorChanger>();
    auto* lightPicker = engine::FindObjectOfType<ColorChanger1>();
    ASSERT_TRUE(Click("CustomizeButton"));
    ASSERT_TRUE(Click("CustomizeLightColor"));
    ASSERT_TRUE(Click("LightColor3"));
    ASSERT_TRUE(Click("LightConfirmButton"));
    // The light colour cost the whole 700. With nothing left, the glass confirmation further down
    // can only succeed if colour 3 counts as already owned.
    EXPECT_EQ(GarageManager::FakeGold(), 0);
    EXPECT_EQ(PlayerPrefs::GetInt(prefkeys::CarGlass(kKarvan)), 3);
    // The light of the truck: the template's, which the road copies take, and the one shown here.
    EXPECT_EQ(lightPicker->CarLight[1]->color, lightPicker->CarColor[3]);
    auto* shownLight = g->tempCar->transform()->FindDeep(content::trucks::kAccentLightName)->gameObject()
                           ->GetComponent<engine::Light>();
    EXPECT_EQ(shownLight->color, lightPicker->CarColor[3]);
    ASSERT_TRUE(Click("BackButton"));
    // Glass colour 3 is now free, and the next re-apply colours the glass with the glass picker's colour 3.
    ASSERT_TRUE(Click("CustomizeGlass"));
    ASSERT_TRUE(Click("GlassColor3"));
    ASSERT_TRUE(Click("GlassConfirmButton"));
    EXPECT_FALSE(Shown("GlassGoldErrorPanel"));
    ASSERT_TRUE(Click("BackButton"));
    auto* glass = g->carcode->GetComponent<CarCode>()->GlassMat.get();
    // A value set on purpose so that the glass does not already have the expected colour. Without
    // it, a CheckUpgrades that did nothing would pass the next check.
    glass->color = Color(0, 0, 0, 0);
    g->CheckUpgrades();
    EXPECT_EQ(glass->color, glassPicker->CarColor[3]);
}

TEST_F(GarageCustomizationTest, AColourBoughtDuringTheVisitCountsAgainstTheNextPurchase) {
    // 1000 coins: the glass takes 700, a 500-coin part no longer fits, and the balance never goes below zero.
    ASSERT_EQ(Price(K::Plack, 1), 500);
    Open(1000);
    ASSERT_TRUE(Click("CustomizeButton"));
    ASSERT_TRUE(Click("CustomizeGlass"));
    ASSERT_TRUE(Click("GlassColor1"));
    ASSERT_TRUE(Click("GlassConfirmButton"));
    ASSERT_TRUE(Click("BackButton"));
    EXPECT_EQ(GarageManager::FakeGold(), 300);
    // The stale copy would allow the purchase, since 1000 covers 500. The refusal shows that the
    // balance is read from the store when buying.
    g->Gold = 1000;  // as a copy from before the change would read
    ASSERT_TRUE(Click("CustomizePlack"));
    ASSERT_TRUE(Click("PlackVariant1"));  // 500 coins
    ASSERT_TRUE(Click("PlackBuyButton"));
    EXPECT_EQ(GarageManager::FakeGold(), 300);
    EXPECT_EQ(log().count("Not Enough Gold"), 1u);
    EXPECT_FALSE(PlayerPrefs::HasKey(prefkeys::KindBought(K::Plack, kKarvan, 1)));
    EXPECT_TRUE(Shown("Panel_GoToShop"));
}

TEST_F(GarageCustomizationTest, TheStarterComesWithItsOwnParts) {
    // No coins, so a part that ends up fitted cannot have been paid for during the visit.
    Open(0, 0);
    for (const auto& [kind, variant] : content::trucks::Designs()[0].ownedParts)
        EXPECT_EQ(PlayerPrefs::GetInt(prefkeys::KindBought(kind, kSorna, variant)), 1) << Word(kind) << variant;
    // Gold plates cost coins, but the starter's are its own: previewing them fits and saves them.
    ASSERT_GT(Price(K::Plack, 1), 0);
    Enter(K::Plack);
    ASSERT_TRUE(Click("PlackVariant1"));
    EXPECT_FALSE(Shown("PlackBuyButton"));
    EXPECT_EQ(PlayerPrefs::GetInt(prefkeys::SelectedCar(K::Plack, kSorna)), 1);
}

// The road, reached straight from the first scene in a fresh run (nothing
// painted or fitted by a garage visit before), shows truck `id` as stored.
CarCode* RoadTruck(int id) {
    // The reset rebuilds the world but leaves the preference store as it is. Callers rely on this:
    // they store the colours or purchases first and then ask for the truck.
    engine::World::Reset();
    content::RegisterGame();
    PlayerPrefs::SetInt("CarID", id);
    engine::SceneManager::LoadSceneNow(content::driving::kSceneName);
    GameManager* gm = engine::FindObjectOfType<GameManager>();
    // Null when the scene has spawned no truck, so callers assert before reading the materials or
    // mounts.
    return gm && gm->instancet ? gm->instancet->gameObject()->GetComponent<CarCode>() : nullptr;
}

TEST_F(GarageCustomizationTest, TheRoadShowsTheColoursTheGarageShows) {
    struct Case {
        const char* what;
        int body;   // stored body colour, -2: none stored
        int glass;  // stored glass-and-light colour, -1: none stored
    };
    const Case cases[] = {
        {"paid colours", 3, 4},
        {"nothing stored", -2, -1},
        {"the body colour reset to white", -1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto store = [&] {
            // For the body, -1 is a real stored value that means white, so -2 has to stand for a
            // missing key. For the glass, -1 is free to mean missing.
            if (c.body != -2) PlayerPrefs::SetInt(prefkeys::SelectedCarColor(kKarvan), c.body);
            if (c.glass != -1) PlayerPrefs::SetInt(prefkeys::CarGlass(kKarvan), c.glass);
        };
        Open(0, 1);
        store();
        // The case's values were stored after the garage had started, so the look has to be
        // applied again before the colours are read.
        g->CheckUpgrades();
        auto* shown = g->carcode->GetComponent<CarCode>();
        // These are copies of the colours, not references, because the road truck is built in
        // another world and its materials are painted anew.
        const Color body = shown->BodyMat->color, glass = shown->GlassMat->color;
        if (c.body >= 0) {
            EXPECT_EQ(body, content::trucks::BodyColours()[static_cast<std::size_t>(c.body)]);
        }
        // A new run straight onto the road: the same colours.
        const PlayerPrefs::Snapshot kept = PlayerPrefs::Current();
        PlayerPrefs::UseMemoryOnly();
        for (const auto& [key, value] : kept) {
            if (const int* i = std::get_if<int>(&value)) PlayerPrefs::SetInt(key, *i);
        }
        CarCode* road = RoadTruck(1);
        ASSERT_NE(road, nullptr);
        EXPECT_EQ(road->BodyMat->color, body);
        EXPECT_EQ(road->GlassMat->color, glass);
    }
}

TEST_F(GarageCustomizationTest, WhatATruckComesWithIsWhatItWearsInTheGarageAndOnTheRoad) {
    const auto& designs = content::trucks::Designs();
    for (int id = 0; id < static_cast<int>(designs.size()); ++id) {
        const content::trucks::TruckDesign& d = designs[static_cast<std::size_t>(id)];
        SCOPED_TRACE(d.nameLogo);
        Open(0, id);
        const std::string suffix = prefkeys::SuffixOf(d.nameLogo);
        // The part on a kind's mount, whether the template's own or fitted since.
        auto part = [](CarCode* code, K k) {
            std::string name = OnTruck(code, k);
            // A part built into the template has its plain name, a fitted one ends in (Clone).
            // With the ending cut off, Plate_Gold and Plate_Gold(Clone) count as the same part.
            if (const auto at = name.find("(Clone)"); at != std::string::npos) name.erase(at);
            return name;
        };
        std::vector<std::string> garage;
        for (K k : kAllAccessoryKinds) {
            garage.push_back(part(g->carcode->GetComponent<CarCode>(), k));
            // The garage is checked against the design first, so the comparison with the road
            // below cannot pass by both places showing the same wrong part.
            EXPECT_EQ(garage.back(), Part(k, content::trucks::StartingVariant(d, k))) << Word(k);
        }
        for (const auto& [kind, variant] : d.ownedParts)
            EXPECT_EQ(PlayerPrefs::GetInt(prefkeys::KindBought(kind, suffix, variant)), 1) << Word(kind);
        // Straight onto the road in a fresh run, and onto the road after the garage: the same.
        for (const bool visited : {false, true}) {
            SCOPED_TRACE(visited ? "after the garage" : "straight from the first scene");
            if (!visited) {
                PlayerPrefs::UseMemoryOnly();
                PlayerPrefs::SetInt(prefkeys::CarBought(suffix), 1);
            }
            CarCode* road = RoadTruck(id);
            ASSERT_NE(road, nullptr);
            std::vector<std::string> worn;
            for (K k : kAllAccessoryKinds) worn.push_back(part(road, k));
            // Both lists were filled in the order of kAllAccessoryKinds, so equal positions stand
            // for the same kind and a plain comparison is enough.
            EXPECT_EQ(worn, garage);
        }
        PlayerPrefs::UseMemoryOnly();
    }
}

}  // namespace
