/*
 * Checks a component that drives a trailer's lights and wheel brakes from the truck it is hitched
 * to. Make builds both vehicles; a test then writes the truck's state straight into its disabled
 * controller, hitches the trailer through attachedCargo, steps a frame and reads light intensities
 * or brake torques. The component takes the lamps over by disabling their Rovan_Light and keeping
 * a full intensity for each, and it darkens a lamp by setting its intensity to 0, leaving the
 * light enabled. The lamps follow both the button and the hitch, while the wheels ignore the
 * button and get their own torque back when unhitched.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "engine/Engine.h"
#include "engine/physics/WheelCollider.h"
#include "engine/render/Light.h"
#include "engine/ui/Button.h"
#include "engine/vehicle/Rovan_CarControllerV3.h"
#include "engine/vehicle/Rovan_Light.h"
#include "game/cargo/BAR.h"
#include "game/cargo/TruckAttach.h"
#include "game/truck/Rovan_TrailerLightSync.h"
#include "tests/support/WorldTest.h"

using namespace engine;
using LT = Rovan_Light::LightType;

namespace {

class TrailerLightSyncTest : public testing_support::WorldTest {
protected:
    struct Rig {
        Rovan_CarControllerV3* car;
        TruckAttach* hitch;
        BAR* bar;
        Rovan_TrailerLightSync* sync;
        // Keyed by name, so a loop over it runs alphabetically and not in the hierarchy order that
        // originalIntensities uses.
        std::map<std::string, Light*> lamps;
        std::vector<WheelCollider*> trailerWheels;  // their own brake torque is 50
    };
    // A truck facing +z at the origin (its controller switched off, so the test
    // sets its state) and a trailer behind it with the package's lamps; with
    // wheels, the truck's brake at 1200 and 3400 and the trailer's at 50.
    static Rig Make(bool withParkLight, Button* button = nullptr, bool withWheels = false) {
        Rig r{};
        GameObject* truck = GameObject::Create("Truck");
        // The weaker wheel comes first, so a component that took the first wheel's 1200 instead of
        // the strongest one's 3400 would be noticed.
        if (withWheels)
            for (float torque : {1200.0f, 3400.0f})
                GameObject::Create("TruckWheel", truck->transform())->AddComponent<WheelCollider>()->brakeTorque = torque;
        r.car = truck->AddComponent<Rovan_CarControllerV3>();
        r.car->SetEnabled(false);
        r.hitch = GameObject::Create("Hitch", truck->transform())->AddComponent<TruckAttach>();
        // Points the static instance at this rig's hitch, so that it does not go on naming one
        // from a world that has since been reset.
        TruckAttach::ins = r.hitch;
        GameObject* trailer = GameObject::Create("Trailer");
        trailer->SetActive(false);  // woken once set up, as a scene's objects are
        trailer->transform()->SetPosition({0, 0, -10});
        r.bar = trailer->AddComponent<BAR>();
        // The full intensity is the first of def, own and the fallback that is above 0: Head takes
        // its 3, Brake passes over 0 to its 2, and Reverse has neither and gets 0.7. The x
        // position decides the side of an indicator, with values below 0 on the left.
        auto lamp = [&](const std::string& name, LT type, float x, float def, float own) {
            GameObject* go = GameObject::Create(name, trailer->transform());
            go->transform()->SetLocalPosition({x, 1, -6});
            Light* l = go->AddComponent<Light>();
            l->intensity = own;
            auto* p = go->AddComponent<Rovan_Light>();
            p->lightType = type;
            p->defaultIntensity = def;
            r.lamps[name] = l;
        };
        lamp("Head", LT::HeadLight, -1, 3, 0);
        lamp("Brake", LT::BrakeLight, 1, 0, 2);  // the light's own intensity is the full one
        lamp("Reverse", LT::ReverseLight, 0, 0, 0);  // neither: the fallback
        lamp("IndLeft", LT::Indicator, -1, 1, 0);
        lamp("IndRight", LT::Indicator, 1, 1, 0);
        lamp("IndCentre", LT::Indicator, 0, 1, 0);
        lamp("High", LT::HighBeamHeadLight, 0, 4, 0);
        lamp("Marker", LT::External, 0, 0.5f, 0);
        if (withParkLight) lamp("Park", LT::ParkLight, 0, 0.8f, 0);
        if (withWheels)
            for (const char* name : {"WheelL", "WheelR"}) {
                auto* w = GameObject::Create(name, trailer->transform())->AddComponent<WheelCollider>();
                // Differs from both of the truck's torques, so a wheel that reads 50 is known to
                // have its own value.
                w->brakeTorque = 50;
                r.trailerWheels.push_back(w);
            }
        r.sync = trailer->AddComponent<Rovan_TrailerLightSync>();
        r.sync->fallbackIntensity = 0.7f;
        r.sync->controlButton = button;
        // Waking comes last because the component gathers its lamps and wheels, reads the fallback
        // and joins the button at this point, before any frame is stepped. Whatever is set later
        // would miss that.
        trailer->SetActive(true);
        return r;
    }
    static std::string Intensities(const Rig& r) {
        std::string s;
        for (const auto& [name, l] : r.lamps) s += name + "=" + fmt::Float(l->intensity) + " ";
        return s;
    }
};

TEST_F(TrailerLightSyncTest, FullIntensityComesFromThePackageLampItsLightOrTheFallback) {
    Rig r = Make(false);
    ASSERT_TRUE(r.sync->initialized());
    // Eight, since the park light is left out. This is an ASSERT because the lines below index
    // into the list.
    ASSERT_EQ(r.sync->originalIntensities().size(), 8u);
    // Hierarchy order: Head, Brake, Reverse, IndLeft, IndRight, IndCentre, High, Marker.
    EXPECT_EQ(r.sync->originalIntensities()[0], 3);
    EXPECT_EQ(r.sync->originalIntensities()[1], 2) << "the light's own intensity";
    EXPECT_FLOAT_EQ(r.sync->originalIntensities()[2], 0.7f) << "the fallback";
    for (Rovan_Light* p : r.bar->gameObject()->GetComponentsInChildren<Rovan_Light>(true))
        EXPECT_FALSE(p->enabled()) << "the package no longer drives it";
}

TEST_F(TrailerLightSyncTest, IntensitiesFollowTheTruck) {
    using Mode = Rovan_CarControllerV3::IndicatorsOn;
    struct Case {
        const char* what;
        bool park;
        bool low, high;
        float brake;
        int direction;
        Mode mode;
        float timer;
        std::map<std::string, float> expected;  // lamps not named are 0
    };
    // Brake lamps have three levels: full from an input of 0.3 up, 0.25 below that when the low
    // beam is on and the trailer has no park light, and dark otherwise. So 0.29 with the low beam
    // gives 0.25, not 2. Indicators are lit while the timer is under 0.5: 0.2 and 0.3 light them,
    // 0.5 does not. The External lamp keeps its 0.5 in every row, whatever the truck does.
    const Case cases[] = {
        {"nothing on", false, false, false, 0, 1, Mode::Off, 0, {{"Marker", 0.5f}}},
        {"low beam: brake lamps glow at 0.25", false, true, false, 0, 1, Mode::Off, 0,
         {{"Head", 3}, {"Brake", 0.25f}, {"Marker", 0.5f}}},
        {"low beam with a park light: brake lamps dark", true, true, false, 0, 1, Mode::Off, 0,
         {{"Head", 3}, {"Park", 0.8f}, {"Marker", 0.5f}}},
        {"brake of exactly 0.3: full", false, false, false, 0.3f, 1, Mode::Off, 0, {{"Brake", 2}, {"Marker", 0.5f}}},
        {"brake just below 0.3 with the low beam", false, true, false, 0.29f, 1, Mode::Off, 0,
         {{"Head", 3}, {"Brake", 0.25f}, {"Marker", 0.5f}}},
        {"high beam alone", false, false, true, 0, 1, Mode::Off, 0, {{"High", 4}, {"Marker", 0.5f}}},
        {"reverse", false, false, false, 0, -1, Mode::Off, 0, {{"Reverse", 0.7f}, {"Marker", 0.5f}}},
        {"left", false, false, false, 0, 1, Mode::Left, 0.2f, {{"IndLeft", 1}, {"Marker", 0.5f}}},
        {"right: the centre line counts as right", false, false, false, 0, 1, Mode::Right, 0.2f,
         {{"IndRight", 1}, {"IndCentre", 1}, {"Marker", 0.5f}}},
        {"hazard", false, false, false, 0, 1, Mode::All, 0.3f,
         {{"IndLeft", 1}, {"IndRight", 1}, {"IndCentre", 1}, {"Marker", 0.5f}}},
        {"hazard at exactly 0.5: dark phase", false, false, false, 0, 1, Mode::All, 0.5f, {{"Marker", 0.5f}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        World::Reset();
        Rig r = Make(c.park);
        r.hitch->attachedCargo = r.bar;
        r.car->lowBeamHeadLightsOn = c.low;
        r.car->highBeamHeadLightsOn = c.high;
        r.car->brakeInput = c.brake;
        r.car->direction = c.direction;
        r.car->indicatorsOn = c.mode;
        r.car->indicatorTimer = c.timer;
        Step(1);
        // Stops here if the truck was not found through the hitch, since the lamps would then say
        // nothing about the state set above.
        ASSERT_EQ(r.sync->truckController(), r.car);
        for (const auto& [name, l] : r.lamps) {
            // A lamp missing from the map must read 0, so each row also checks that nothing else
            // is lit.
            const auto it = c.expected.find(name);
            EXPECT_FLOAT_EQ(l->intensity, it == c.expected.end() ? 0.0f : it->second) << name;
            EXPECT_TRUE(l->enabled()) << name;
        }
    }
}

TEST_F(TrailerLightSyncTest, ButtonAndUnhitchDarkenTheLamps) {
    Button* button = GameObject::Create("TrailerLightsButton")->AddComponent<Button>();
    Rig r = Make(false, button);
    // The button was joined once, when the trailer woke in Make; the count is checked again after
    // the component is destroyed.
    ASSERT_EQ(button->onClick.listenerCount(), 1u);
    r.hitch->attachedCargo = r.bar;
    r.car->lowBeamHeadLightsOn = true;
    Step(1);
    ASSERT_EQ(r.lamps["Head"]->intensity, 3);
    button->Click();
    EXPECT_EQ(r.lamps["Head"]->intensity, 0) << "dark in the same frame";
    Step(1);
    EXPECT_EQ(r.lamps["Head"]->intensity, 0);
    // Switched off, the component also lets go of the truck, although the trailer is still
    // hitched.
    EXPECT_EQ(r.sync->truckController(), nullptr);
    // Switching off acts inside the click, but switching on waits for the next step, when the
    // truck's state is read again.
    button->Click();
    EXPECT_EQ(r.lamps["Head"]->intensity, 0);
    Step(1);
    EXPECT_EQ(r.lamps["Head"]->intensity, 3) << "resumed at the next frame";
    r.sync->SetSyncEnabled(false);
    EXPECT_EQ(r.lamps["Head"]->intensity, 0);
    r.sync->SetSyncEnabled(true);
    // Unhitching darkens every lamp at the next frame step; the package's lamps stay off.
    r.hitch->attachedCargo = nullptr;
    Step(1);
    for (const auto& [name, l] : r.lamps) {
        EXPECT_EQ(l->intensity, 0) << name;
        EXPECT_TRUE(l->enabled()) << name << ": engine lights stay enabled";
        EXPECT_FALSE(l->GetComponent<Rovan_Light>()->enabled()) << name;
    }
    EXPECT_EQ(r.sync->truckController(), nullptr);
    // Destroyed, it leaves the button.
    DestroyImmediate(r.sync);
    EXPECT_EQ(button->onClick.listenerCount(), 0u);
    // Clicks once more with the component gone; a listener left behind would be called on a
    // destroyed object.
    button->Click();
}

TEST_F(TrailerLightSyncTest, WithoutATrailerItStaysIdle) {
    // This object has no BAR, so there is no trailer to set up for. The lamp below it is one the
    // component would otherwise take over, which would show as a disabled Rovan_Light or a changed
    // intensity.
    GameObject* loose = GameObject::Create("Loose");
    GameObject* lamp = GameObject::Create("Lamp", loose->transform());
    Light* l = lamp->AddComponent<Light>();
    l->intensity = 2;
    lamp->AddComponent<Rovan_Light>();
    auto* sync = loose->AddComponent<Rovan_TrailerLightSync>();
    Step(2);
    EXPECT_FALSE(sync->initialized());
    EXPECT_EQ(l->intensity, 2) << "not taken over";
    EXPECT_TRUE(lamp->GetComponent<Rovan_Light>()->enabled());
}

TEST_F(TrailerLightSyncTest, TheTrailersWheelsBrakeWithTheTruckWhateverItsLampsDo) {
    struct Case {
        const char* what;
        int direction;
        bool syncOn;
        bool hitched;
        float expected;
    };
    // The button governs the lamps only, so the second row still brakes at 3400. In reverse the
    // wheels are held at 0 and not given back their 50, which returns only when the trailer is
    // unhitched or the component is disabled.
    const Case cases[] = {
        {"hitched: the truck's strongest wheel", 1, true, true, 3400},
        {"lamps switched off by the button", 1, false, true, 3400},
        {"reverse gear releases them", -1, true, true, 0},
        {"unhitched: their own torque", 1, true, false, 50},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        World::Reset();
        Rig r = Make(false, nullptr, true);
        ASSERT_EQ(r.sync->trailerWheels().size(), 2u);
        // Set before the first hitched frame, so in the second row the wheels are taken over with
        // the lamps already switched off.
        r.sync->SetSyncEnabled(c.syncOn);
        r.car->direction = c.direction;
        r.hitch->attachedCargo = c.hitched ? r.bar : nullptr;
        Step(1);
        for (WheelCollider* w : r.trailerWheels) EXPECT_EQ(w->brakeTorque, c.expected) << w->gameObject()->name();
        // Unhitched later, or switched off, the wheels get their own torque back.
        r.hitch->attachedCargo = nullptr;
        Step(1);
        for (WheelCollider* w : r.trailerWheels) EXPECT_EQ(w->brakeTorque, 50);
        // Hitched again so that the wheels are back under the truck's control before the component
        // is disabled. In the reverse row they then stand at 0 and in the others at 3400, so the
        // return to 50 is a real change each time.
        r.hitch->attachedCargo = r.bar;
        Step(1);
        // No step lies between this and the check, so the torque has to be handed back inside the
        // call.
        r.sync->SetEnabled(false);
        for (WheelCollider* w : r.trailerWheels) EXPECT_EQ(w->brakeTorque, 50);
    }
}

}  // namespace
