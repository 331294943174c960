/*
 * Drives the truck's cab controls the way a player does, by key, HUD button or toggle, and checks
 * the lamps, sounds and settings they change. The headlight and lamp-group tests work through
 * static registries that the components join, so one call reaches all of a group and the tests
 * must mind entries left from earlier. The other controls look up their target on their own object
 * or by tag, or are given it. Components get a step after they are set up, since their start-up
 * work happens there, and only then is input sent.
 */
#include <gtest/gtest.h>

#include <string>

#include "engine/Engine.h"
#include "engine/audio/AudioSource.h"
#include "engine/input/Input.h"
#include "engine/render/Light.h"
#include "engine/render/Projector.h"
#include "engine/ui/EventTrigger.h"
#include "engine/ui/Toggle.h"
#include "engine/vehicle/Rovan_Settings.h"
#include "game/truck/HornCar.h"
#include "game/truck/HornCar1.h"
#include "game/truck/LightButton.h"
#include "game/truck/ProjectorControler.h"
#include "game/truck/gear.h"
#include "game/truck/rovanlightact.h"
#include "game/truck/runtimelights.h"
#include "tests/support/WorldTest.h"

using namespace engine;
using B = ProjectorControler::Typeofp;

namespace {

class LightsHornGearTest : public testing_support::WorldTest {
protected:
    // Only the controller is added, yet a Projector can be fetched from the same object: adding
    // the controller brings one with it. The beam type is set before the first step.
    static Projector* Beam(const std::string& name, B beams) {
        auto* go = GameObject::Create(name);
        auto* pc = go->AddComponent<ProjectorControler>();
        pc->Light = beams;
        return go->GetComponent<Projector>();
    }
    static AudioSource* Horn(GameObject* go) {
        auto* s = go->AddComponent<AudioSource>();
        s->clip = std::make_shared<AudioClip>("Horn", 1.5f);
        // Looping keeps the 1.5 s clip sounding for as long as the control is held, so a stop can
        // only come from the release.
        s->loop = true;
        return s;
    }
};

// Button and key share one step counter, mod, but move it differently. The button goes low (1),
// high (2), off (0). From off, the key also lights the low beam but leaves mod at 2, so the next
// press of either kind switches off. That is why "LBB" gives low, off, low and ends at 1, while
// "BLL" passes through high.
TEST_F(LightsHornGearTest, HeadlightPressSequences) {
    // 'B' presses the HUD button, 'L' the key. After each press: which beam is lit
    // ("low", "high" or "off"), read from the projectors.
    struct Case {
        const char* presses;
        std::vector<std::string> beams;
        int modAfter;
    };
    const Case cases[] = {
        {"BBBB", {"low", "high", "off", "low"}, 1},
        {"LL", {"low", "off"}, 0},
        {"LLL", {"low", "off", "low"}, 2},
        {"LBB", {"low", "off", "low"}, 1},
        {"BLL", {"low", "high", "off"}, 0},
        {"BB", {"low", "high"}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.presses);
        World::Reset();
        // The registry is static and shared by all controllers, so it is emptied before this
        // case's projectors are made, and the cycle switches these four alone.
        ProjectorControler::all().clear();
        Projector* low = Beam("Low", B::frontLow);
        Projector* high = Beam("High", B::frontHigh);
        Projector* both = Beam("Both", B::all);
        Projector* fog = Beam("Fog", B::others);
        auto* modes = GameObject::Create("Headlights")->AddComponent<runtimelights>();
        Step(1);
        ASSERT_FALSE(low->enabled() || high->enabled() || both->enabled() || fog->enabled()) << "all off at start";
        for (std::size_t i = 0; c.presses[i]; ++i) {
            if (c.presses[i] == 'B') {
                modes->light();
            } else {
                // The tap is only seen when a step reads the input, whereas light() acts at once.
                // The step after the branch is shared by both kinds of press.
                Input::TapKey(KeyCode::L);
                Step(1);
            }
            Step(1);  // the key's release
            // The first two choices need exactly one beam lit. If low and high were ever lit
            // together the result is "both", which no case expects, so that state fails the test.
            const std::string lit = low->enabled() && !high->enabled() ? "low"
                                    : high->enabled() && !low->enabled() ? "high"
                                    : !low->enabled() && !high->enabled() ? "off"
                                                                          : "both";
            EXPECT_EQ(lit, c.beams[i]) << "press " << i + 1;
            EXPECT_EQ(both->enabled(), lit != "off") << "the all-beams projector shows with either beam";
            EXPECT_FALSE(fog->enabled()) << "'others' is never lit by the cycle";
        }
        EXPECT_EQ(modes->mod, c.modAfter);
    }
}

TEST_F(LightsHornGearTest, EnablingTheModesSwitchesOffButKeepsTheStep) {
    Projector* low = Beam("Low", B::frontLow);
    Projector* high = Beam("High", B::frontHigh);
    auto* modes = GameObject::Create("Headlights")->AddComponent<runtimelights>();
    Step(1);
    modes->light();  // low
    ASSERT_TRUE(low->enabled());
    // Disabling and enabling again darkens the beams but leaves mod at 1, so the next press goes
    // on to high instead of starting again at low.
    modes->SetEnabled(false);
    modes->SetEnabled(true);
    EXPECT_FALSE(low->enabled());
    EXPECT_EQ(modes->mod, 1);
    modes->light();
    EXPECT_TRUE(high->enabled()) << "the cycle goes on from where it stood";
    // A destroyed projector leaves the registry; the others still switch.
    DestroyImmediate(low->gameObject());
    modes->light();  // off
    modes->light();  // low: only the destroyed one had it
    EXPECT_FALSE(high->enabled());
    for (const auto& r : ProjectorControler::all()) EXPECT_TRUE(r) << "no dead entries";
    // A projector switched by hand.
    high->gameObject()->GetComponent<ProjectorControler>()->turnon(true);
    EXPECT_TRUE(high->enabled());
}

// The lamps switch their whole GameObjects on and off, not a component, and one lamp's onofff()
// flips the whole group. It has to work when called on a lamp whose own object is inactive, as it
// is here after the first step.
TEST_F(LightsHornGearTest, LampGroupHidesAtStartAndSwitchesTogether) {
    // The list is static, so lamps from earlier tests are dropped before these three join it.
    rovanlightact::mylamps().clear();
    GameObject* a = GameObject::Create("RoofLampL");
    GameObject* b = GameObject::Create("RoofLampR");
    GameObject* c = GameObject::Create("BeaconLamp");
    auto* la = a->AddComponent<rovanlightact>();
    b->AddComponent<rovanlightact>();
    c->AddComponent<rovanlightact>();
    Step(1);
    EXPECT_FALSE(a->activeSelf() || b->activeSelf() || c->activeSelf()) << "hidden at start";
    la->onofff();
    EXPECT_TRUE(a->activeSelf() && b->activeSelf() && c->activeSelf());
    DestroyImmediate(c);
    la->onofff();
    EXPECT_FALSE(a->activeSelf() || b->activeSelf()) << "a destroyed lamp is skipped";
    EXPECT_FALSE(la->ison);
    // The static form takes the wanted state instead of flipping it, and needs no lamp to be
    // called on.
    rovanlightact::onoff(true);
    EXPECT_TRUE(a->activeSelf() && b->activeSelf());
}

TEST_F(LightsHornGearTest, HoldToLightButton) {
    // The tag is defined before it is given to the lamp. The button's lightTag isn't set in this
    // first part, so its default has to match this name for the lamp to be found.
    Tags::Define("MyLight");
    GameObject* lamp = GameObject::Create("PassingLight");
    lamp->SetTag("MyLight");
    Light* light = lamp->AddComponent<Light>();
    GameObject* button = GameObject::Create("PassingLightButton");
    auto* hold = button->AddComponent<LightButton>();
    Step(1);
    ASSERT_EQ(hold->targetLight.get(), light);
    EXPECT_FALSE(light->enabled()) << "off at start";
    PointerEventData e;
    pointer::Down(button, e);
    EXPECT_TRUE(light->enabled());
    pointer::Up(button, e);
    EXPECT_FALSE(light->enabled());
    // No object with the tag, or a tag never defined: the button does nothing.
    auto* lost = GameObject::Create("Other")->AddComponent<LightButton>();
    // The lamp with the usual tag still exists, so a null target proves that the lookup used the
    // tag set here. It must be set before the step in which the lookup runs.
    lost->lightTag = "NoSuchTag";
    Step(1);
    EXPECT_EQ(lost->targetLight.get(), nullptr);
    pointer::Down(lost->gameObject(), e);
    pointer::Up(lost->gameObject(), e);
}

// Two routes to the same behaviour: HornCar reads the H key during a step, while HornCar1 is
// called by pointer events and reacts without waiting for one.
TEST_F(LightsHornGearTest, HornByKeyAndByButton) {
    GameObject* truck = GameObject::Create("Truck");
    AudioSource* key = Horn(truck);
    truck->AddComponent<HornCar>();
    Step(1);
    Input::PressKey(KeyCode::H);
    Step(1);
    EXPECT_TRUE(key->isPlaying());
    Step(200);
    EXPECT_TRUE(key->isPlaying()) << "plays while the key is held";
    Input::ReleaseKey(KeyCode::H);
    Step(1);
    EXPECT_FALSE(key->isPlaying());

    GameObject* button = GameObject::Create("HornButton");
    AudioSource* hud = Horn(button);
    auto* horn = button->AddComponent<HornCar1>();
    auto* trigger = button->AddComponent<EventTrigger>();
    // The listeners hold a plain pointer to the horn. It sits on the same object as the trigger,
    // so neither is left behind when the button is destroyed.
    trigger->onPointerDown.AddListener([horn] { horn->playHorn(); });
    trigger->onPointerUp.AddListener([horn] { horn->stopHorn(); });
    Step(1);
    EXPECT_EQ(horn->aS.get(), hud);
    PointerEventData e;
    pointer::Down(button, e);
    Step(100);
    EXPECT_TRUE(hud->isPlaying()) << "from press";
    pointer::Up(button, e);
    EXPECT_FALSE(hud->isPlaying()) << "to release";
}

TEST_F(LightsHornGearTest, GearboxIsAutomaticAtStartAndFollowsTheToggle) {
    Rovan_Settings* settings = Rovan_Settings::Instance();
    // Starting from manual in both the settings and the toggle means the first step has to change
    // something for the automatic gearbox to be seen.
    settings->useAutomaticGear = false;
    GameObject* panel = GameObject::Create("GearPanel");
    Toggle* toggle = GameObject::Create("ManualGearToggle")->AddComponent<Toggle>();
    // Setting the toggle without notifying keeps its listeners out, so each later change comes
    // from the explicit StartDasti() call, which reads the toggle: on is manual with the gear
    // panel shown, off is automatic with it hidden.
    toggle->SetIsOnWithoutNotify(true);  // the toggle shows manual
    auto* box = GameObject::Create("GearBox")->AddComponent<gear>();
    box->rovan = settings;
    box->gearpanel = panel;
    box->toggle = toggle;
    Step(1);
    EXPECT_TRUE(settings->useAutomaticGear) << "automatic at start, whatever the toggle shows";
    EXPECT_FALSE(panel->activeSelf());
    box->StartDasti();
    EXPECT_FALSE(settings->useAutomaticGear);
    EXPECT_TRUE(panel->activeSelf());
    toggle->SetIsOnWithoutNotify(false);
    box->StartDasti();
    EXPECT_TRUE(settings->useAutomaticGear);
    EXPECT_FALSE(panel->activeSelf());
}

}  // namespace
