// The garage scene: the first screen of the game. Browsing the catalogue, the
// mission lock on the arrows, buying trucks and height changes, the panels, and
// the road to the driving scene and back.

#include <string>
#include <vector>

#include "content/Game.h"
#include "content/driving/Driving.h"
#include "content/garage/Garage.h"
#include "content/start/Start.h"
#include "content/trucks/Catalogue.h"
#include "engine/Engine.h"
#include "engine/prefs/PlayerPrefs.h"
#include "engine/ui/Button.h"
#include "engine/ui/Slider.h"
#include "engine/ui/Text.h"
#include "engine/vehicle/Rovan_CarControllerV3.h"
#include "engine/vehicle/Rovan_Customizer.h"
#include "engine/vehicle/Rovan_SceneManager.h"
#include "game/cargo/CargoManager.h"
#include "game/garage/CarCode.h"
#include "game/garage/GameManager.h"
#include "game/garage/GarageManager.h"
#include "tests/support/ByName.h"
#include "tests/support/WorldTest.h"

using engine::GameObject;
using engine::PlayerPrefs;

namespace {

// The exact text the garage logs when it refuses a change of truck. The lock test counts it in the
// log, so a rewording in the garage has to be repeated here.
constexpr const char* kLock = "You cannot change cars while a delivery is active.";

// The fixture for the whole scene. The two bases bring the world, the log and access to widgets by
// object name, so renaming a button or panel in the scene breaks these tests at run time, not at
// compile time.
class GarageSceneTest : public testing_support::WorldTest, protected testing_support::ByName {
protected:
    // Runs once per test, not once per case. Tests that loop over cases therefore repeat the reset
    // and the registration themselves at the top of each pass.
    void SetUp() override {
        WorldTest::SetUp();
        content::RegisterGame();
    }
    // Opens the garage and lets it start.
    GarageManager* Open() {
        // Stored values have to be set before this call when the garage is to start from them,
        // since it reads them as it starts. The step gives it that start. A pointer returned by an
        // earlier call must not be used after another load or a world reset.
        engine::SceneManager::LoadSceneNow(content::garage::kSceneName);
        Step();
        return engine::FindObjectOfType<GarageManager>();
    }
    // The tail of the per-truck preference keys: a nameLogo of "Karvan600" gives "[Karvan600]", as
    // in "CarBought[Karvan600]". The id indexes the catalogue unchecked, so pass only ids that
    // exist.
    static std::string Suffix(int id) { return "[" + content::trucks::Designs()[id].nameLogo + "]"; }
    // Shown(name) as ByName has it; Shown() is the name of the truck on show.
    using ByName::Shown;
    // Declaring this overload would hide the inherited one of the same name, which is why the
    // using declaration above is needed. It looks the garage up on each call, so it stays right
    // after a scene change, and gives an empty string when there is no garage or no truck.
    static std::string Shown() {
        GarageManager* g = engine::FindObjectOfType<GarageManager>();
        return g && g->carcode ? g->carcode->NameLogo : "";
    }
};

TEST_F(GarageSceneTest, TheGarageComesRightAfterTheFirstSceneAndBeforeTheRoad) {
    EXPECT_EQ(engine::SceneManager::NameOfBuildIndex(0), content::start::kSceneName);
    EXPECT_EQ(engine::SceneManager::NameOfBuildIndex(1), content::garage::kSceneName);
    // Starting from -1 makes a driving scene that is missing from the build fail the comparison
    // below. A missing garage is already caught by the check on index 1.
    int garage = -1, driving = -1;
    for (int i = 0; i < engine::SceneManager::sceneCountInBuildSettings(); ++i) {
        if (engine::SceneManager::NameOfBuildIndex(i) == content::garage::kSceneName) garage = i;
        if (engine::SceneManager::NameOfBuildIndex(i) == content::driving::kSceneName) driving = i;
    }
    EXPECT_LT(garage, driving);
}

// Nothing is stored beforehand, so the coins, the truck and the figures are all what the garage
// sets up by itself. The figures are literals, so retuning the starter truck means updating them
// here.
TEST_F(GarageSceneTest, AFirstVisitShowsTheStarterTruckOwnedWithItsFigures) {
    GarageManager* g = Open();
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->ID, 0);
    EXPECT_EQ(Shown(), "Sorna440");
    EXPECT_EQ(Text("CoinText"), std::to_string(content::kStartingCoins)) << "the first-run grant";
    EXPECT_EQ(g->Gold, content::kStartingCoins);
    EXPECT_EQ(Text("CarName"), "سورنا ۴۴۰");
    EXPECT_EQ(Text("Speed"), "105");
    EXPECT_EQ(Text("Brake"), "9000");
    EXPECT_EQ(Text("Torque"), "2000");
    EXPECT_EQ(Text("TruckOdometerText"), "0.0 km");
    for (const char* on : {"StartButton", "CustomizeButton", "UpgradeButton", "NextArrow"}) EXPECT_TRUE(Shown(on)) << on;
    for (const char* off : {"BuyButton", "PrevArrow", "Panel_GoToShop", "PanelHeight", "Panel_ShowCar"})
        EXPECT_FALSE(Shown(off)) << off;
    // The preview truck stands still at the turntable, the vehicle package's player vehicle.
    auto* controller = g->tempCar->GetComponent<Rovan_CarControllerV3>();
    EXPECT_EQ(Rovan_SceneManager::Instance()->activePlayerVehicle.get(), controller);
    EXPECT_FALSE(controller->engineRunning);
    // Sixty steps give gravity and the wheels time to act: a truck that sank or rolled would have
    // left the turntable point by more than the tolerance.
    Step(60);
    EXPECT_LT(engine::math::Distance(g->tempCar->transform()->position(), g->point->position()), 1e-4f);
}

TEST_F(GarageSceneTest, AStoredTruckOutsideTheCatalogueShowsTheFirstAndIsReplacedByIt) {
    // One id past the end, two negative ones, and the largest int, where adding one without a
    // range check would overflow.
    for (int stored : {7, -2, -1, 2147483647}) {
        SCOPED_TRACE(stored);
        // A fresh start for each value: without it the purchase made in one pass would carry over
        // into the next. The game is registered again once the world has been reset.
        engine::World::Reset();
        PlayerPrefs::UseMemoryOnly();
        log().clear();
        content::RegisterGame();
        // Marks the first-run grant as already given, so that the balance set on the next line
        // stands instead of the starting coins.
        PlayerPrefs::SetInt("BasicValuesGiven", 1);
        GarageManager::SetFakeGold(1000);
        PlayerPrefs::SetInt("CarID", stored);
        GarageManager* g = Open();
        EXPECT_EQ(g->ID, 0);
        EXPECT_EQ(Shown(), "Sorna440");
        // Looks at what was last saved, not just at the value in memory. A missing key, or one
        // stored with another type, makes this throw, which also fails the test.
        EXPECT_EQ(std::get<int>(PlayerPrefs::LastSaved().at("CarID")), 0);
        // The glass picker now colours, and charges for, the truck in view.
        ASSERT_TRUE(Click("CustomizeButton"));
        ASSERT_TRUE(Click("CustomizeGlass"));
        ASSERT_TRUE(Click("GlassColor2"));
        ASSERT_TRUE(Click("GlassConfirmButton"));
        EXPECT_EQ(PlayerPrefs::GetInt("carglass" + Suffix(0), 0), 2);
        // The glass colour costs 700 here: 1000 - 700 = 300.
        EXPECT_EQ(GarageManager::FakeGold(), 300);
        EXPECT_EQ(g->carcode->GetComponent<CarCode>()->GlassMat->color, content::trucks::GlassColours()[2]);
    }
}

TEST_F(GarageSceneTest, ArrowsStepThroughTheCatalogueAndStopAtItsEnds) {
    PlayerPrefs::SetInt("CarID", 2);
    // A saved pose is planted for the truck on show, so the test can tell a change that deletes it
    // from a call at the end of the catalogue that must leave it alone.
    PlayerPrefs::SetInt("HasCarSave", 1);
    PlayerPrefs::SetInt("SavedCarID", 2);
    GarageManager* g = Open();
    EXPECT_FALSE(Shown("NextArrow")) << "the last truck";
    // Called directly because the arrow is hidden: the method has to stop at the end by itself and
    // not rely on the button being out of reach.
    g->NextCar();
    EXPECT_EQ(g->ID, 2);
    EXPECT_EQ(log().count("Car Save Deleted"), 0u) << "nothing happens at the end";
    EXPECT_TRUE(PlayerPrefs::HasKey("HasCarSave"));

    ASSERT_TRUE(Click("PrevArrow"));
    EXPECT_EQ(g->ID, 1);
    EXPECT_EQ(PlayerPrefs::LastSaved().count("CarID"), 1u);
    EXPECT_EQ(PlayerPrefs::GetInt("CarID"), 1) << "stored and saved";
    EXPECT_FALSE(PlayerPrefs::HasKey("HasCarSave")) << "the new truck starts at the start pose";
    EXPECT_FALSE(PlayerPrefs::HasKey("SavedCarID"));
    EXPECT_EQ(log().count("Car Save Deleted"), 1u);
    Step();  // the old preview goes at the end of the frame
    EXPECT_EQ(engine::FindObjectsOfType<CarManager1>().size(), 1u) << "one preview truck";
    EXPECT_EQ(Shown(), "Karvan600");
    EXPECT_TRUE(Shown("NextArrow"));
    EXPECT_TRUE(Shown("PrevArrow"));
    EXPECT_EQ(Text("CarName"), "کاروان ۶۰۰");
    EXPECT_EQ(Text("Speed"), "110");
    EXPECT_EQ(Text("Brake"), "10000");
    EXPECT_EQ(Text("Torque"), "2600");

    // From truck 1 the first call goes to 0 and the second has nowhere to go, so the id must stay
    // 0 and not turn into -1.
    g->PrevCar();
    g->PrevCar();
    EXPECT_EQ(g->ID, 0) << "the first truck is the end the other way";
    EXPECT_FALSE(Shown("PrevArrow"));
}

TEST_F(GarageSceneTest, TheNextArrowHidesAtItsConfiguredTruckButTheChangeStillWorks) {
    GarageManager* g = Open();
    // The arrow is hidden only when the id equals this value. With 1 it disappears at truck 1
    // although truck 2 exists, and shows again at truck 2. The catalogue's own end, not this
    // field, limits the change itself.
    g->IDarrow = 1;
    g->NextCar();
    EXPECT_FALSE(Shown("NextArrow"));
    g->NextCar();
    EXPECT_EQ(g->ID, 2);
    EXPECT_TRUE(Shown("NextArrow"));
}

TEST_F(GarageSceneTest, TheNewTruckPanelStaysForItsTimeAndEachChangeRunsItsOwnTimer) {
    GarageManager* g = Open();
    // The step counts below are worked out for two seconds, so a different time stops the test
    // here instead of failing in confusing places later.
    ASSERT_EQ(g->Time, 2.0f);
    g->NextCar();
    EXPECT_TRUE(Shown("Panel_ShowCar"));
    EXPECT_EQ(Text("TxtPnlShow"), "کاروان ۶۰۰");
    Step(60, 0.025f);  // 1.5 s
    EXPECT_TRUE(Shown("Panel_ShowCar"));
    g->NextCar();  // a second change while the first timer runs
    // 60 steps of 0.025 s make 1.5 s and 24 more make 2.1 s, just past the first timer. The second
    // timer, started at 1.5 s, would run until 3.5 s, so a panel hidden now was hidden by the
    // first.
    Step(24, 0.025f);  // 2.1 s after the first change
    EXPECT_FALSE(Shown("Panel_ShowCar")) << "the first timer hides the panel of the second change";
    EXPECT_EQ(Text("TxtPnlShow"), "<hidden>");
    // Now 3.6 s in, past the end of the second timer too: its running out must leave the panel
    // hidden.
    Step(60, 0.025f);
    EXPECT_FALSE(Shown("Panel_ShowCar"));
}

// The lock has two sources, a live mission manager or, when there is none, the stored flag. Each
// case sets just one of them, so both ways of reading it are covered.
TEST_F(GarageSceneTest, ADeliveryLocksTheArrows) {
    struct Case {
        const char* what;
        bool liveManager;
    };
    for (const Case& c : {Case{"the mission manager of the driving scene", true},
                          Case{"the stored mission flag, the game started here", false}}) {
        SCOPED_TRACE(c.what);
        engine::World::Reset();
        PlayerPrefs::UseMemoryOnly();
        log().clear();
        content::RegisterGame();
        if (c.liveManager) {
            // Made before the garage loads and reached through Instance afterwards, so the test
            // relies on the manager outliving the scene load.
            auto* m = GameObject::Create("CargoManager")->AddComponent<CargoManager>();
            m->cargoActive = true;
        } else {
            PlayerPrefs::SetInt(CargoManager::CargoActiveKey, 1);
        }
        GarageManager* g = Open();
        ASSERT_TRUE(Shown("NextArrow"));
        EXPECT_FALSE(Interactable("NextArrow"));
        EXPECT_FALSE(Click("NextArrow"));
        // The lock must also hold inside the method, not only on the greyed button. The single log
        // line counted below comes from this call, which shows that the click before it did not
        // get through.
        g->NextCar();  // bound elsewhere
        EXPECT_EQ(g->ID, 0);
        EXPECT_EQ(log().count(kLock), 1u);
        // The refusal comes before anything is written: no selection was stored, so the key does
        // not exist at all.
        EXPECT_FALSE(PlayerPrefs::HasKey("CarID"));

        // The delivery ends: the arrows come back the next frame.
        if (c.liveManager) CargoManager::Instance->cargoActive = false;
        else PlayerPrefs::SetInt(CargoManager::CargoActiveKey, 0);
        // The arrows' state is refreshed as frames run, so without this step the button would
        // still be locked.
        Step();
        EXPECT_TRUE(Interactable("NextArrow"));
        EXPECT_TRUE(Click("NextArrow"));
        EXPECT_EQ(g->ID, 1);
    }
}

// The balance in the store decides a purchase, not the copy in Gold. With a balance of price - 1
// and a copy of price * 2 it is refused; with a balance of exactly price and a copy of 0 it goes
// through and leaves 0.
TEST_F(GarageSceneTest, BuyingATruckTakesAFreshBalanceAndNeverGoesBelowZero) {
    const int price = content::trucks::Designs()[1].price;
    struct Case {
        const char* what;
        int balance;  // the balance at the purchase
        int cached;   // the garage's copy at the purchase (-1: as read at start)
        bool bought;
    };
    const std::vector<Case> cases = {
        {"exactly the price", price, -1, true},
        {"one coin short", price - 1, -1, false},
        {"plenty", price + 1000, -1, true},
        {"the garage's copy is stale and too high", price - 1, price * 2, false},
        {"the garage's copy is stale and too low", price, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        engine::World::Reset();
        PlayerPrefs::UseMemoryOnly();
        content::RegisterGame();
        PlayerPrefs::SetInt("BasicValuesGiven", 1);
        GarageManager::SetFakeGold(c.balance);
        GarageManager* g = Open();
        g->NextCar();
        EXPECT_TRUE(Shown("BuyButton"));
        EXPECT_FALSE(Shown("StartButton"));
        EXPECT_EQ(Text("Price"), std::to_string(price));
        // Overwritten last, after the garage has started and changed trucks, so the copy is still
        // stale when the button is clicked.
        if (c.cached >= 0) g->Gold = c.cached;
        ASSERT_TRUE(Click("BuyButton"));
        const std::string owned = "CarBought" + Suffix(1);
        if (c.bought) {
            EXPECT_EQ(GarageManager::FakeGold(), c.balance - price);
            // The purchase also brings the garage's copy and the label into line with the store,
            // whatever the copy held before.
            EXPECT_EQ(g->Gold, c.balance - price);
            EXPECT_EQ(Text("CoinText"), std::to_string(c.balance - price));
            EXPECT_EQ(PlayerPrefs::GetInt(owned), 1);
            EXPECT_FALSE(Shown("BuyButton"));
            for (const char* on : {"StartButton", "CustomizeButton", "UpgradeButton"}) EXPECT_TRUE(Shown(on)) << on;
            EXPECT_FALSE(Shown("Panel_GoToShop"));
        } else {
            EXPECT_EQ(GarageManager::FakeGold(), c.balance);
            EXPECT_FALSE(PlayerPrefs::HasKey(owned));
            EXPECT_TRUE(Shown("Panel_GoToShop"));
            EXPECT_TRUE(Shown("BuyButton"));
            ASSERT_TRUE(Click("GoToShopButton"));
            EXPECT_FALSE(Shown("Panel_GoToShop"));
            EXPECT_TRUE(Shown("Panel_Shop"));
            ASSERT_TRUE(Click("BackShopButton"));
            EXPECT_FALSE(Shown("Panel_Shop"));
        }
    }
}

// Truck 0 counts as owned without a CarBought key. Buying it must therefore do nothing: no charge,
// no key and no shop prompt.
TEST_F(GarageSceneTest, TheStarterTruckIsNotForSale) {
    GarageManager* g = Open();
    g->BuyButton();
    EXPECT_EQ(GarageManager::FakeGold(), content::kStartingCoins);
    EXPECT_FALSE(PlayerPrefs::HasKey("CarBought" + Suffix(0)));
    EXPECT_FALSE(Shown("Panel_GoToShop"));
}

TEST_F(GarageSceneTest, TheOdometerShowsEachTrucksStoredKilometres) {
    // This key is built with an underscore and the plain name, unlike the bracketed suffix of the
    // other per-truck keys. The value is shown rounded to one decimal with a thousands comma, so
    // 1234.56 reads "1,234.6 km".
    PlayerPrefs::SetFloat("TruckOdometer_Karvan600", 1234.56f);
    GarageManager* g = Open();
    EXPECT_EQ(Text("TruckOdometerText"), "0.0 km");
    g->NextCar();
    EXPECT_EQ(Text("TruckOdometerText"), "1,234.6 km");
    // Without the label the figures are still shown.
    g->TruckOdometerText = nullptr;
    g->PrevCar();
    EXPECT_EQ(Text("CarName"), "سورنا ۴۴۰");
    EXPECT_EQ(Text("TruckOdometerText"), "1,234.6 km") << "the label is no longer the garage's";
}

TEST_F(GarageSceneTest, AHeightChangeIsStoredOnlyWhenItWasPaid) {
    struct Case {
        const char* what;
        int balance;
        int cached;  // -1: as read at start
        bool paid;
    };
    // Opened only to read the price. The first reset below does away with this garage, so the
    // price is copied and the pointer is not used again.
    GarageManager* probe = Open();
    const int price = probe->pricceheight;
    ASSERT_GT(price, 0);
    const std::vector<Case> cases = {
        {"enough coins", price, -1, true},
        {"one coin short", price - 1, -1, false},
        {"the garage's copy says enough, the balance does not", price - 1, price, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        engine::World::Reset();
        PlayerPrefs::UseMemoryOnly();
        // The refusal message is counted per case, so lines left from an earlier pass would spoil
        // the count of one.
        log().clear();
        content::RegisterGame();
        PlayerPrefs::SetInt("BasicValuesGiven", 1);
        GarageManager::SetFakeGold(c.balance);
        GarageManager* g = Open();
        if (c.cached >= 0) g->Gold = c.cached;
        auto* car = g->tempCar->GetComponent<Rovan_CarControllerV3>();
        const std::string key = Rovan_Customizer::StoreKey(*car);
        ASSERT_TRUE(Click("UpgradeButton"));
        EXPECT_TRUE(Shown("PanelHeight"));
        EXPECT_FALSE(Shown("MenuItem"));
        // Takes the largest suspension distance over all the wheels, not the rear ones alone. It
        // stands for the rear height only as long as no front wheel is set higher.
        auto highest = [car] {
            float rear = 0;
            for (auto* w : car->AllWheelColliders()) rear = std::max(rear, w->suspensionDistance);
            return rear;
        };
        const float before = highest();
        // The slider is about to go to 0.5; a truck that already stood there would make the paid
        // and refused cases look the same.
        ASSERT_NE(before, 0.5f);
        GameObject::Find("RearHeightSlider")->GetComponent<engine::Slider>()->SetValue(0.5f);
        ASSERT_TRUE(Click("ConfirmButton"));
        const float rear = highest();
        if (c.paid) {
            EXPECT_EQ(GarageManager::FakeGold(), c.balance - price);
            EXPECT_EQ(Text("CoinText"), std::to_string(c.balance - price));
            EXPECT_TRUE(PlayerPrefs::HasKey(key));
            EXPECT_FALSE(Shown("PanelHeight"));
            EXPECT_TRUE(Shown("MenuItem"));
            EXPECT_FLOAT_EQ(rear, 0.5f);
        } else {
            EXPECT_EQ(GarageManager::FakeGold(), c.balance);
            EXPECT_FALSE(PlayerPrefs::HasKey(key));
            EXPECT_EQ(log().count("notBuy"), 1u);
            EXPECT_TRUE(Shown("PanelHeight")) << "the panel stays open";
            EXPECT_TRUE(Shown("Panel_GoToShop"));
            EXPECT_FLOAT_EQ(rear, before) << "nothing stored: the truck goes back to its own settings";
        }
    }
}

TEST_F(GarageSceneTest, AnUnpaidHeightEditGoesBackToTheStoredSettings) {
    PlayerPrefs::SetInt("BasicValuesGiven", 1);
    GarageManager::SetFakeGold(10000);
    GarageManager* g = Open();
    auto* car = g->tempCar->GetComponent<Rovan_CarControllerV3>();
    ASSERT_TRUE(Click("UpgradeButton"));
    GameObject::Find("FrontHeightSlider")->GetComponent<engine::Slider>()->SetValue(0.2f);
    ASSERT_TRUE(Click("ConfirmButton"));  // paid and stored
    // Copied while it is known to be paid for, to compare with the store after the refused edit.
    const std::string stored = PlayerPrefs::GetString(Rovan_Customizer::StoreKey(*car));
    // Empties the balance in the store while the garage is open, so the next confirmation has to
    // be refused even though the garage started with plenty.
    GarageManager::SetFakeGold(0);
    // The paid confirmation closed the panel, so it has to be opened again for the second edit.
    ASSERT_TRUE(Click("UpgradeButton"));
    GameObject::Find("FrontHeightSlider")->GetComponent<engine::Slider>()->SetValue(0.55f);
    ASSERT_TRUE(Click("ConfirmButton"));
    EXPECT_EQ(PlayerPrefs::GetString(Rovan_Customizer::StoreKey(*car)), stored);
    EXPECT_FLOAT_EQ(car->wheels.front().collider->suspensionDistance, 0.2f) << "the unpaid edit went back";
    // A refusal leaves the panel open, so the back button is the way out to the menu without
    // paying.
    ASSERT_TRUE(Click("HeightBackButton"));
    EXPECT_FALSE(Shown("PanelHeight"));
    EXPECT_TRUE(Shown("MenuItem"));
}

TEST_F(GarageSceneTest, TheHeightSlidersShowTheTrucksSettingsOnOpeningAndAfterARefusal) {
    struct Case {
        const char* what;
        const char* stored;  // the truck's stored settings, or none
        float front, rear;   // what the sliders and the truck show
    };
    const Case cases[] = {
        {"stored settings", "0.5000;0.4500", 0.5f, 0.45f},
        {"nothing stored", nullptr, 0, 0},  // 0: the truck's own settings
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        engine::World::Reset();
        PlayerPrefs::UseMemoryOnly();
        log().clear();
        content::RegisterGame();
        PlayerPrefs::SetInt("BasicValuesGiven", 1);
        GarageManager::SetFakeGold(0);  // every change is refused
        GarageManager* g = Open();
        auto* car = g->tempCar->GetComponent<Rovan_CarControllerV3>();
        // Written after the garage has opened, because the key is made from the truck itself. The
        // preview is already standing by then, so opening the panel must read the store and apply
        // it: "0.5000;0.4500" means front 0.5 and rear 0.45.
        if (c.stored) PlayerPrefs::SetString(Rovan_Customizer::StoreKey(*car), c.stored);
        float front = c.front, rear = c.rear;
        // With nothing stored, the expected heights are the truck's own, read here before the
        // panel or a slider can change them.
        if (!c.stored) {
            front = car->wheels.front().collider->suspensionDistance;
            rear = car->wheels.back().collider->suspensionDistance;
        }
        ASSERT_TRUE(Click("UpgradeButton"));
        auto* frontSlider = GameObject::Find("FrontHeightSlider")->GetComponent<engine::Slider>();
        auto* rearSlider = GameObject::Find("RearHeightSlider")->GetComponent<engine::Slider>();
        // Compares sliders and wheels together, since either could go back without the other. The
        // captures are by reference, and the argument names the stage in a failure message.
        auto expectShown = [&](const char* when) {
            SCOPED_TRACE(when);
            EXPECT_FLOAT_EQ(frontSlider->value(), front);
            EXPECT_FLOAT_EQ(rearSlider->value(), rear);
            EXPECT_FLOAT_EQ(car->wheels.front().collider->suspensionDistance, front);
            EXPECT_FLOAT_EQ(car->wheels.back().collider->suspensionDistance, rear);
        };
        expectShown("opened");
        // Both values differ from the stored heights of 0.5 and 0.45, so an edit that was not
        // undone would show up.
        frontSlider->SetValue(0.15f);
        rearSlider->SetValue(0.58f);
        EXPECT_FLOAT_EQ(car->wheels.front().collider->suspensionDistance, 0.15f) << "the edit shows while editing";
        ASSERT_TRUE(Click("ConfirmButton"));
        EXPECT_EQ(log().count("notBuy"), 1u);
        expectShown("refused");
        // Edited again and left with the back button: the same.
        frontSlider->SetValue(0.2f);
        ASSERT_TRUE(Click("HeightBackButton"));
        expectShown("left unpaid");
        ASSERT_TRUE(Click("UpgradeButton"));
        expectShown("opened again");
    }
}

// All the pairs run in the same open garage, so each panel must close fully for the next button to
// be reachable.
TEST_F(GarageSceneTest, PanelButtonsOpenAndCloseTheirPanels) {
    Open();
    struct Case {
        const char* open;
        const char* close;
        const char* panel;
    };
    for (const Case& c : {Case{"HelpButton", "EndPanelGameButton", "StartPanel"},
                          Case{"MultiplayerButton", "EndPanelNotButton", "Panel_NotOpened"},
                          Case{"ShopButton", "BackShopButton", "Panel_Shop"},
                          Case{"CustomizeButton", "CloseButton", "CustomizationPanelMain"}}) {
        SCOPED_TRACE(c.panel);
        ASSERT_TRUE(Click(c.open));
        EXPECT_TRUE(Shown(c.panel));
        ASSERT_TRUE(Click(c.close));
        EXPECT_FALSE(Shown(c.panel));
    }
    // Customizing does more than the loop checks: it swaps the garage panel for the close button,
    // and closing has to swap them back.
    ASSERT_TRUE(Click("CustomizeButton"));
    EXPECT_FALSE(Shown("GaragePanel"));
    EXPECT_TRUE(Shown("CloseButton"));
    ASSERT_TRUE(Click("CloseButton"));
    EXPECT_TRUE(Shown("GaragePanel"));
    EXPECT_FALSE(Shown("CloseButton"));
}

TEST_F(GarageSceneTest, OnlyAnOwnedTruckTakesTheRoadAndTheRoadLeadsBack) {
    GarageManager* g = Open();
    g->NextCar();  // truck 1, not bought
    // The step gives a scene change time to happen, so still being in the garage afterwards shows
    // that the drive was refused and not merely pending.
    g->DriveOff();
    Step();
    EXPECT_EQ(engine::SceneManager::GetActiveScene().name(), content::garage::kSceneName);

    // Leaving the garage some other way with the unowned truck selected: the road gets the starter.
    engine::SceneManager::LoadSceneNow(content::driving::kSceneName);
    auto* gm = engine::FindObjectOfType<GameManager>();
    ASSERT_TRUE(gm && gm->instancet);
    // The starter only stands in on the road. The stored choice is left as it was, which is why
    // the garage shows truck 1 again on the return below.
    EXPECT_EQ(gm->ID, 0);
    EXPECT_EQ(gm->carcode->NameLogo, "Sorna440");
    EXPECT_EQ(log().count("GameManager: truck 1 is not owned; truck 0 takes the road"), 1u);

    // Back to the garage, buy truck 1 and drive off with it.
    ASSERT_TRUE(Click("GarageButton"));
    Step();
    ASSERT_EQ(engine::SceneManager::GetActiveScene().name(), content::garage::kSceneName);
    EXPECT_EQ(PlayerPrefs::GetInt("HasCarSave"), 1) << "the truck's pose is kept for the way back";
    // The scene was replaced, so the earlier pointer is dead and the new garage has to be looked
    // up.
    g = engine::FindObjectOfType<GarageManager>();
    Step();
    EXPECT_EQ(g->ID, 1);
    // No balance is set in this test, so it relies on the starting coins covering the price of
    // truck 1.
    ASSERT_TRUE(Click("BuyButton"));
    ASSERT_TRUE(Click("StartButton"));
    Step();
    ASSERT_EQ(engine::SceneManager::GetActiveScene().name(), content::driving::kSceneName);
    gm = engine::FindObjectOfType<GameManager>();
    EXPECT_EQ(gm->ID, 1);
    EXPECT_EQ(gm->carcode->NameLogo, "Karvan600");
}

}  // namespace
