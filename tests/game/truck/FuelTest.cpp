/*
 * Checks how a fuel gauge and a filling station's panels follow a truck's tank, by stepping a
 * small physics world and reading the HUD back. Each test builds the HUD first, because a station
 * is handed its Slidergra, then places bodies and steps the world so that trigger contacts reach
 * the station. The panel shown depends on the vehicle the station holds, while refuelling goes
 * through the Slidergra and the amount slider. State carries over from step to step, so the order
 * of changes and steps within a test matters.
 */
#include <gtest/gtest.h>

#include <string>

#include "engine/Engine.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Rigidbody.h"
#include "engine/ui/Image.h"
#include "engine/ui/Slider.h"
#include "engine/ui/Text.h"
#include "engine/vehicle/Rovan_CarControllerV3.h"
#include "game/garage/GarageManager.h"
#include "game/truck/Rovan_FuelStation.h"
#include "game/truck/Slidergra.h"
#include "tests/support/WorldTest.h"

using namespace engine;

namespace {

constexpr float kFrame = 1.0f / 50.0f;  // one physics step per frame

// The helpers are static and store nothing in the fixture: what they create lives in the world, so
// a looped test can reset the world and build everything again for each case.
class FuelTest : public testing_support::WorldTest {
protected:
    // Plain pointers to what MakeHud() creates. They own nothing, so a Hud must be made anew after
    // World::Reset().
    struct Hud {
        Slidergra* gra;
        Slider* gauge;
        Image* fill;
        Slider* amount;
        Text* text;
        GameObject *off, *buy, *full, *pomp;
        // Which panels show, as a word: P(omp) O(ff) B(uy) F(ull).
        std::string Shown() const {
            // The letters are added in a fixed order, so "PB" is the only spelling for the outer
            // panel with the buy panel. Each panel's own flag is read, so an inner letter can
            // appear without P while the parent panel is hidden.
            std::string s;
            if (pomp->activeSelf()) s += "P";
            if (off->activeSelf()) s += "O";
            if (buy->activeSelf()) s += "B";
            if (full->activeSelf()) s += "F";
            return s;
        }
    };
    static Hud MakeHud() {
        Hud h{};
        GameObject* root = GameObject::Create("Hud");
        h.gra = root->AddComponent<Slidergra>();
        // Red at 0 blends to green at 1 with full alpha throughout, so a gauge at 0.25 gives red
        // 0.75 and green 0.25. The gauge test relies on these end points.
        h.gra->Gradient.SetKeys({{Color(1, 0, 0, 1), 0}, {Color(0, 1, 0, 1), 1}}, {{1, 0}, {1, 1}});
        h.gauge = GameObject::Create("Gauge", root->transform())->AddComponent<Slider>();
        h.fill = GameObject::Create("Fill", root->transform())->AddComponent<Image>();
        h.gauge->targetGraphic = h.fill;
        h.amount = GameObject::Create("Amount", root->transform())->AddComponent<Slider>();
        // Whole numbers make the slider round what it is given: 37.6 becomes 38, which is the text
        // one of the cases expects.
        h.amount->SetWholeNumbers(true);
        h.text = GameObject::Create("AmountText", root->transform())->AddComponent<Text>();
        h.pomp = GameObject::Create("PanelPomp", root->transform());
        h.off = GameObject::Create("PanelTxtTurnOffCar", h.pomp->transform());
        h.buy = GameObject::Create("PanelBuy", h.pomp->transform());
        h.full = GameObject::Create("PanelFuelGas", h.pomp->transform());
        // All four panels start hidden, so a letter in Shown() proves that a step switched that
        // panel on, and an empty word that none did.
        for (GameObject* p : {h.off, h.buy, h.full, h.pomp}) p->SetActive(false);
        h.gra->slider = h.gauge;
        h.gra->_slider1 = h.amount;
        h.gra->_text = h.text;
        h.gra->PanelTxtTurnOffCar = h.off;
        h.gra->PanelBuy = h.buy;
        h.gra->PanelFuelGas = h.full;
        h.gra->PanelPomp = h.pomp;
        return h;
    }
    // A vehicle floating at `pos`, its body box 2 x 1 x 4 m.
    static Rovan_CarControllerV3* Vehicle(const std::string& name, const Vector3& pos) {
        GameObject* v = GameObject::Create(name);
        v->transform()->SetPosition(pos);
        auto* rb = v->AddComponent<Rigidbody>();
        // Without gravity the body stays where it was put, so no ground is needed and the overlap
        // with a station doesn't change between steps.
        rb->SetUseGravity(false);
        v->AddComponent<BoxCollider>()->SetSize({2, 1, 4});
        return v->AddComponent<Rovan_CarControllerV3>();
    }
    // A station trigger 10 x 6 x 10 m around `pos`.
    static Rovan_FuelStation* Station(const Hud& h, const Vector3& pos) {
        GameObject* s = GameObject::Create("FuelStation");
        s->transform()->SetPosition(pos);
        auto* box = s->AddComponent<BoxCollider>();
        box->SetSize({10, 6, 10});
        // A trigger reports overlaps without pushing bodies out. Around the origin it covers -5 to
        // 5 in x and z and -3 to 3 in y, so a truck at height 1 is well inside.
        box->SetIsTrigger(true);
        auto* st = s->AddComponent<Rovan_FuelStation>();
        st->slidergra = h.gra;
        return st;
    }
};

TEST_F(FuelTest, StationPanelsFollowTheTankAndTheEngine) {
    struct Case {
        const char* what;
        float fuel, capacity;
        bool engine;
        float chosen;  // the amount slider's value before the step (its maximum is 100 then)
        std::string shown;
        float amountMax;     // the amount slider's maximum after the step
        const char* text;    // the amount text after the step
    };
    // With 40.7 of 100 litres, 59.3 are missing and the slider's maximum becomes 60, a whole
    // number rounded up. With 100.7 the difference is -0.7 and the maximum becomes 0, yet the text
    // still shows the 5 chosen before the step. In the rows without the buy panel, the maximum
    // stays at 100 and the text stays empty.
    const Case cases[] = {
        {"tank full", 100, 100, false, 0, "PF", 100, ""},
        {"tank full, engine running: the idle burns it below full", 100, 100, true, 0, "PO", 100, ""},
        {"engine running", 40.7f, 100, true, 0, "PO", 100, ""},
        {"engine off: refuel up to the whole litres missing", 40.7f, 100, false, 37.6f, "PB", 60, "38"},
        {"above the capacity by a fraction: not full, nothing to buy", 100.7f, 100, false, 5, "PB", 0, "5"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        World::Reset();
        Hud h = MakeHud();
        // The maximum comes before the value, because the slider cuts a value down to its current
        // maximum.
        h.amount->SetMaxValue(100);
        h.amount->SetValue(c.chosen);
        auto* car = Vehicle("Truck", {0, 1, 0});
        car->fuelTankCapacity = c.capacity;
        car->fuelTank = c.fuel;
        car->engineRunning = c.engine;
        Rovan_FuelStation* station = Station(h, {0, 0, 0});
        Step(2, kFrame);  // enter, then the first stay
        EXPECT_EQ(station->targetVehicle(), car);
        EXPECT_EQ(h.Shown(), c.shown);
        EXPECT_EQ(h.amount->maxValue(), c.amountMax);
        EXPECT_EQ(h.text->text, c.text);
    }
}

// One visit from start to end: engine running, switched off, refuelled, panel closed. Each stage
// builds on the tank and slider left by the one before.
TEST_F(FuelTest, RefuellingAtAStation) {
    Hud h = MakeHud();
    h.amount->SetMaxValue(100);
    // The engine isn't set here: a new controller already has it running, which is why the first
    // panel expected is the switch-off message.
    auto* car = Vehicle("Truck", {0, 1, 0});
    car->fuelTankCapacity = 100;
    car->fuelTank = 40.7f;
    Station(h, {0, 0, 0});
    Step(2, kFrame);
    EXPECT_EQ(h.Shown(), "PO") << "engine running: only the switch-off message";
    car->KillEngine();
    Step(1, kFrame);
    EXPECT_EQ(h.Shown(), "PB") << "the refuel panel replaces it at the next physics step";
    h.amount->SetValue(80);
    EXPECT_EQ(h.amount->value(), 60) << "up to the litres missing";
    const int coins = GarageManager::FakeGold();
    // The capture has to exist before BuyGas() runs, or the log line it looks for would be missed.
    LogCapture console;
    h.gra->BuyGas();
    // 40.7 plus the chosen 60 gives 100.7. The tolerance also covers the little fuel burnt while
    // the engine idled in the first two steps.
    EXPECT_NEAR(car->fuelTank, 100.7f, 1e-4f) << "no clamp to the capacity";
    EXPECT_EQ(GarageManager::FakeGold(), coins) << "refuelling is free";
    EXPECT_TRUE(console.contains("BuyGas"));
    Step(1, kFrame);
    EXPECT_EQ(h.Shown(), "PB") << "100.7 of 100 is not full";
    EXPECT_EQ(h.amount->maxValue(), 0);
    h.gra->BackButton();
    EXPECT_FALSE(h.pomp->activeSelf());
}

TEST_F(FuelTest, AStationKeepsItsFirstVehicleAndAnyLeavingColliderHidesThePanel) {
    Hud h = MakeHud();
    auto* first = Vehicle("First", {0, 1, 0});
    first->KillEngine();
    // Full tank and stopped engine give "PF" for this truck. The second one has 10 litres and a
    // running engine, so the panel tells which of the two the station follows.
    first->fuelTank = first->fuelTankCapacity;
    Rovan_FuelStation* station = Station(h, {0, 0, 0});
    Step(2, kFrame);
    ASSERT_EQ(station->targetVehicle(), first);
    // The box spans x 1 to 3 and z 1 to 5: inside the trigger, and only touching the first truck's
    // side at x = 1 rather than overlapping it.
    auto* second = Vehicle("Second", {2, 1, 3});
    second->fuelTank = 10;
    Step(2, kFrame);
    EXPECT_EQ(station->targetVehicle(), first) << "the first vehicle stays the station's";
    EXPECT_EQ(h.Shown(), "PF") << "the first truck's full tank decides";
    // The second vehicle drives out: the panel goes, and comes back while the first still stays.
    second->transform()->SetPosition({0, 1, 40});
    Step(1, kFrame);
    Step(1, kFrame);
    EXPECT_TRUE(h.pomp->activeSelf());
    // Both out: hidden, and the station still remembers the first.
    first->transform()->SetPosition({0, 1, -40});
    Step(2, kFrame);
    EXPECT_FALSE(h.pomp->activeSelf());
    EXPECT_EQ(station->targetVehicle(), first);
}

// The gauge takes its maximum from the tank as it is at the first step, here 50 litres, and keeps
// it. So 12.5 litres read as 12.5 / 50 = 0.25, and 90 litres are cut to 50.
TEST_F(FuelTest, GaugeFollowsTheTankUpToItsStartAmount) {
    Hud h = MakeHud();
    auto* car = Vehicle("Truck", {0, 1, 0});
    car->fuelTankCapacity = 100;
    car->fuelTank = 50;
    Step(1, kFrame);
    // Nothing assigned this vehicle: the Slidergra found it by itself during the step.
    EXPECT_EQ(h.gra->targetVehicle.get(), car);
    EXPECT_EQ(h.gauge->maxValue(), 50) << "the start amount, not the capacity";
    EXPECT_EQ(h.gauge->normalizedValue(), 1.0f) << "half a tank shows as a full gauge";
    EXPECT_EQ(h.fill->color, Color(0, 1, 0, 1));
    car->fuelTank = 12.5f;
    Step(1, kFrame);
    EXPECT_FLOAT_EQ(h.gauge->value(), 12.5f);
    EXPECT_NEAR(h.fill->color.r, 0.75f, 1e-4f) << "the gradient at a quarter";
    EXPECT_NEAR(h.fill->color.g, 0.25f, 1e-4f);
    car->fuelTank = 90;
    Step(1, kFrame);
    EXPECT_EQ(h.gauge->value(), 50) << "never more than the start amount";
}

TEST_F(FuelTest, WithoutATruckTheGaugeAndStationsDoNothing) {
    Hud h = MakeHud();
    Rovan_FuelStation* station = Station(h, {0, 0, 0});
    GameObject* crate = GameObject::Create("Crate");  // a body that is no vehicle
    crate->transform()->SetPosition({0, 1, 0});
    // The crate has a body and a collider, so it can enter the trigger like a truck. What it lacks
    // is the car controller, and that alone keeps the station empty.
    crate->AddComponent<Rigidbody>()->SetUseGravity(false);
    crate->AddComponent<BoxCollider>();
    Step(2, kFrame);
    EXPECT_EQ(station->targetVehicle(), nullptr);
    EXPECT_EQ(h.Shown(), "");
    EXPECT_EQ(h.gauge->value(), 0);
    h.gra->BuyGas();  // no truck: nothing to fill, no failure
}

}  // namespace
