/*
 * Builds small scenes of a truck, a hitch and one or more trailers, runs a few frames and checks
 * which trailer lamps light up and how hard the trailer wheels brake. The truck's controller is
 * disabled, so its fields hold what a test writes into them and the trailer's controller reads
 * them in the next step. Two links decide whether a trailer follows a truck: `TruckAttach::ins`
 * names the hitch in use, and that hitch's `attachedCargo` names the trailer. Lamps, wheels and
 * their own brake torques are set up before the lamp controller is added. Most table-driven tests
 * rely on this order of steps: change something, run one step, then compare.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/Engine.h"
#include "engine/physics/Rigidbody.h"
#include "engine/physics/WheelCollider.h"
#include "engine/render/Light.h"
#include "engine/render/Material.h"
#include "engine/render/Renderer.h"
#include "engine/vehicle/Rovan_CarControllerV3.h"
#include "engine/vehicle/Rovan_Settings.h"
#include "game/cargo/BAR.h"
#include "game/cargo/TruckAttach.h"
#include "game/truck/Rovan_TrailerLightController.h"
#include "game/truck/Rovan_TrailerLightSync.h"
#include "tests/support/WorldTest.h"

using namespace engine;
using LampType = Rovan_TrailerLightController::LampType;

namespace {

// The helpers are static and keep no state, so a scene lives only in the test's local variables
// and in the world. The pointers they hand out must not be used after a `World::Reset()`; the
// tests that reset inside a loop therefore build the whole scene again in each pass.
class TrailerLightsTest : public testing_support::WorldTest {
protected:
    // A truck whose controller is switched off, so the test sets its state by hand.
    struct Truck {
        GameObject* root;
        Rovan_CarControllerV3* car;
        TruckAttach* hitch;
        Rigidbody* body;
    };
    // Makes one child object with a wheel collider for each torque given, so `{1200, 3400, 800}`
    // gives three wheels in that order and an empty list gives a truck without wheels. It also
    // publishes the new hitch, which means that the truck made last is the current one. A test
    // with two trucks has to set `TruckAttach::ins` back if it wants the first.
    static Truck MakeTruck(std::vector<float> wheelTorques = {}) {
        GameObject* root = GameObject::Create("Truck");
        auto* body = root->AddComponent<Rigidbody>();
        // Without gravity the body does not pick up a falling speed, and keeps the velocity that a
        // test sets to stand for driving forwards or backwards.
        body->SetUseGravity(false);
        for (std::size_t i = 0; i < wheelTorques.size(); ++i) {
            auto* w = GameObject::Create("TruckWheel" + std::to_string(i), root->transform())->AddComponent<WheelCollider>();
            w->brakeTorque = wheelTorques[i];
        }
        auto* car = root->AddComponent<Rovan_CarControllerV3>();
        car->SetEnabled(false);
        GameObject* at = GameObject::Create("Hitch", root->transform());
        auto* hitch = at->AddComponent<TruckAttach>();
        // The hitch is published here by hand. `attachedCargo` is not set, so no trailer is
        // coupled until the test calls `Hitch`.
        TruckAttach::ins = hitch;
        return {root, car, hitch, body};
    }
    // Each call makes a new material, so lighting one lamp cannot light another through a shared
    // lens. Setting `_EmissionColor` is what makes it count as a lens: the scan test gives one
    // slot a material without that property and expects it to be skipped.
    static MaterialPtr EmissiveLens() {
        auto m = std::make_shared<Material>("Lens");
        m->SetColor("_EmissionColor", Color(0, 0, 0, 1));
        return m;
    }
    // A lamp object with a light and an emissive lens.
    static GameObject* Lamp(const std::string& name, Transform* parent) {
        GameObject* go = GameObject::Create(name, parent);
        go->AddComponent<Light>();
        go->AddComponent<MeshRenderer>()->SetSharedMaterial(EmissiveLens());
        return go;
    }
    // Sets only the hitch's side of the link. It has an effect on the lamps only while
    // `TruckAttach::ins` points to this same hitch.
    static void Hitch(const Truck& t, BAR* bar) { t.hitch->attachedCargo = bar; }
    // Needs a lamp with a light and a renderer whose first slot is a lens; further slots are not
    // looked at. A light and lens that disagree fail the test without ending it, and the light's
    // state is then returned.
    static bool Lit(GameObject* lamp) {
        Light* l = lamp->GetComponent<Light>();
        const Color e = lamp->GetComponent<MeshRenderer>()->materials()[0]->GetColor("_EmissionColor");
        // Alpha is left out on purpose: a dark lens is (0, 0, 0, 1), so counting alpha would make
        // every dark lens glow.
        const bool glows = e.r > 0 || e.g > 0 || e.b > 0;
        EXPECT_EQ(l->enabled(), glows) << lamp->name() << ": light and lens agree";
        return l->enabled();
    }
};

// Checks the name rules alone, without any scene. The names that match more than one group matter
// most, since they pin the order in which the groups are tried.
TEST_F(TrailerLightsTest, LampTypeFromAName) {
    struct Case {
        const char* name;
        LampType type;
    };
    // "Brake_Light_Left" holds both a brake and a left word and must come out as Brake, so the
    // brake group wins over the side. "Left-Turn" and "indicator left" show that the order of the
    // words does not matter, and "REVERSE GEAR" that case does not. A name without a match, the
    // empty one included, gives Unknown.
    const Case cases[] = {
        {"TailLight_Reverse", LampType::Reverse},  // the Reverse group is tested first
        {"Brake_Light_Left", LampType::Brake},
        {"Backlight", LampType::Tail},
        {"BackupLight", LampType::Reverse},
        {"REVERSE GEAR", LampType::Reverse},
        {"Left-Turn", LampType::LeftIndicator},
        {"indicator left", LampType::LeftIndicator},
        {"RightSignal", LampType::RightIndicator},
        {"Turn_Right 2", LampType::RightIndicator},
        {"StopLamp", LampType::Brake},
        {"Park Light", LampType::Tail},
        {"RearLight", LampType::Tail},
        {"Indicator_L", LampType::Unknown},  // its keyword keeps the '_' the name loses
        {"Indicator_R", LampType::Unknown},
        {"Tail Lamp", LampType::Unknown},    // "tail lamp" keeps its space
        {"Wheel", LampType::Unknown},
        {"", LampType::Unknown},
    };
    for (const Case& c : cases) EXPECT_EQ(Rovan_TrailerLightController::DetectType(c.name), c.type) << c.name;
}

// The lamps are read straight after the controller is added, with no step between, so the search
// must already have run by then. For that reason the whole hierarchy, including the lamp that is
// switched off, is built first.
TEST_F(TrailerLightsTest, LampsAreFoundUnderTheTrailerAndTypedThroughTheirParents) {
    GameObject* yard = GameObject::Create("TailLightYard");  // a parent above the trailer is never read
    GameObject* trailer = GameObject::Create("Trailer", yard->transform());
    BAR* bar = trailer->AddComponent<BAR>();
    GameObject* left = GameObject::Create("LeftSignal", trailer->transform());
    GameObject* ind = Lamp("Indicator_L", left->transform());                          // LeftIndicator, from its parent
    GameObject* lamps = GameObject::Create("Lamps", trailer->transform());
    GameObject* loose = Lamp("Indicator_L", lamps->transform());                        // no lamp at all
    GameObject* bulb = Lamp("Bulb", trailer->transform());                              // the yard above does not count
    GameObject* brake = Lamp("BrakeLight", trailer->transform());
    brake->SetActive(false);                                                            // inactive ones count
    auto* twoSlots = brake->GetComponent<MeshRenderer>();
    // Replaces the single lens from `Lamp` with four slots: lens, plain, empty, lens. The reported
    // indexes must be 0 and 3, the true slot numbers, and not 0 and 1 as a count of the lenses
    // would give.
    twoSlots->SetSharedMaterials({EmissiveLens(), std::make_shared<Material>("Plain"), nullptr, EmissiveLens()});
    GameObject* outside = Lamp("TailLight", nullptr);                                    // not under the trailer
    // Fetched before the controller exists, so that the original shared asset is at hand for the
    // later comparison with the material the renderer uses.
    const MaterialPtr sharedLens = twoSlots->sharedMaterials()[0];
    auto* lights = GameObject::Create("Lights", trailer->transform())->AddComponent<Rovan_TrailerLightController>();
    ASSERT_EQ(lights->trailer(), bar) << "found in its parents";
    // Five entries are expected: the lights of `ind` and `brake`, one lens slot of `ind` and two
    // of `brake`. `loose` and `bulb` have no lamp type in their names or in those of their parents
    // up to the trailer, and `outside` is not below it.
    const auto& found = lights->lamps();
    // Lights first (in hierarchy order), then the emissive slots.
    ASSERT_EQ(found.size(), 5u);
    EXPECT_EQ(found[0].light.get(), ind->GetComponent<Light>());
    EXPECT_EQ(found[0].type, LampType::LeftIndicator);
    // An object with both a light and a lens gives separate entries. The one for the light has no
    // emission, and the one for the lens points to the renderer and a slot.
    EXPECT_FALSE(found[0].hasEmission);
    EXPECT_EQ(found[1].light.get(), brake->GetComponent<Light>());
    EXPECT_EQ(found[1].type, LampType::Brake);
    EXPECT_EQ(found[2].renderer.get(), ind->GetComponent<MeshRenderer>());
    EXPECT_TRUE(found[2].hasEmission);
    EXPECT_EQ(found[3].renderer.get(), twoSlots);
    EXPECT_EQ(found[3].materialIndex, 0);
    EXPECT_EQ(found[4].materialIndex, 3) << "a plain material and an empty slot are skipped";
    // The keyword has to be switched on in the material the renderer really uses. The checks after
    // it make sure that the shared asset was left alone, as a change there would reach each
    // renderer that uses it.
    EXPECT_TRUE(twoSlots->materials()[0]->IsKeywordEnabled("_EMISSION"));
    EXPECT_NE(twoSlots->materials()[0], sharedLens) << "the renderer's own copy, not the shared asset";
    EXPECT_FALSE(sharedLens->IsKeywordEnabled("_EMISSION"));
    // Only the lights are compared here. The lenses of these three objects are ruled out by the
    // total of five, since each of the five entries is already accounted for above.
    for (const auto& l : found) {
        EXPECT_NE(l.light.get(), loose->GetComponent<Light>());
        EXPECT_NE(l.light.get(), bulb->GetComponent<Light>());
        EXPECT_NE(l.light.get(), outside->GetComponent<Light>());
    }
    // Without a trailer the scan starts at its own object and the name walk climbs to the top of the scene.
    GameObject* rig = GameObject::Create("RearLightBar");
    // The controller sits on this middle object. Its search must go down to the bulb below, while
    // the lamp type comes from upwards: neither "Bulb" nor "Holder" names a type, and
    // "RearLightBar" gives Tail.
    GameObject* holder = GameObject::Create("Holder", rig->transform());
    GameObject* bulbs = Lamp("Bulb", holder->transform());
    Lamp("Bulb", rig->transform());  // beside it, not under it
    auto* alone = holder->AddComponent<Rovan_TrailerLightController>();
    EXPECT_EQ(alone->trailer(), nullptr);
    ASSERT_EQ(alone->lamps().size(), 2u) << "its bulb's light and lens";
    EXPECT_EQ(alone->lamps()[0].light.get(), bulbs->GetComponent<Light>());
    EXPECT_EQ(alone->lamps()[0].type, LampType::Tail) << "from the name two levels up";
}

TEST_F(TrailerLightsTest, LampStatesFollowTheTruck) {
    using Mode = Rovan_CarControllerV3::IndicatorsOn;
    // A row holds the truck's state, two settings of the lamp controller and the lamps that must
    // be lit. The letters in `lit` have to stand in the order T, B, L, R, V, because the test
    // builds its own string in that order and compares the two as text.
    struct Case {
        const char* what;
        bool low, high;
        Mode mode;
        float timer;
        int direction;
        float brake;
        bool tailFollows, reverseByDirection;
        const char* lit;  // T(ail) B(rake) L(eft) R(ight) V (reverse)
    };
    // The rows sit on both sides of each limit. A brake input of 0.08 leaves the brake lamps dark
    // and 0.09 lights them, so the limit itself does not count as braking. The indicator timer is
    // the other way round: 0.49 is still lit and 0.5 is already dark. Either beam lights the brake
    // lamps as well as the tail lamps, even with no brake input.
    const Case cases[] = {
        {"all off", false, false, Mode::Off, 0, 1, 0, true, true, ""},
        {"low beam: tail and brake lamps red", true, false, Mode::Off, 0, 1, 0, true, true, "TB"},
        {"high beam", false, true, Mode::Off, 0, 1, 0, true, true, "TB"},
        {"brake of exactly 0.08", false, false, Mode::Off, 0, 1, 0.08f, true, true, ""},
        {"brake above 0.08", false, false, Mode::Off, 0, 1, 0.09f, true, true, "B"},
        {"tail lamps always on", false, false, Mode::Off, 0, 1, 0, false, true, "T"},
        {"left, lit phase", false, false, Mode::Left, 0.2f, 1, 0, true, true, "L"},
        {"right, lit phase", false, false, Mode::Right, 0.49f, 1, 0, true, true, "R"},
        {"hazard blinks both", false, false, Mode::All, 0.1f, 1, 0, true, true, "LR"},
        {"hazard at exactly 0.5: dark phase", false, false, Mode::All, 0.5f, 1, 0, true, true, ""},
        {"reverse gear", false, false, Mode::Off, 0, -1, 0, true, true, "V"},
        {"reverse lamps switched off", false, false, Mode::Off, 0, -1, 0, true, false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Gives each row an empty world, so no trailer, lamp or controller of an earlier row takes
        // part in the step.
        World::Reset();
        Truck t = MakeTruck();
        GameObject* trailer = GameObject::Create("Trailer");
        BAR* bar = trailer->AddComponent<BAR>();
        GameObject* tail = Lamp("TailLight", trailer->transform());
        GameObject* brake = Lamp("BrakeLight", trailer->transform());
        GameObject* left = Lamp("TurnLeft", trailer->transform());
        GameObject* right = Lamp("TurnRight", trailer->transform());
        GameObject* rev = Lamp("ReverseLight", trailer->transform());
        auto* lights = trailer->AddComponent<Rovan_TrailerLightController>();
        // Both settings are changed after the component was added, so they must be read when the
        // lamps are updated and not be fixed at the start.
        lights->tailLightsFollowHeadlights = c.tailFollows;
        lights->reverseUsesRovanDirection = c.reverseByDirection;
        Hitch(t, bar);
        t.car->lowBeamHeadLightsOn = c.low;
        t.car->highBeamHeadLightsOn = c.high;
        t.car->indicatorsOn = c.mode;
        t.car->indicatorTimer = c.timer;
        t.car->direction = c.direction;
        t.car->brakeInput = c.brake;
        Step(1);
        // The trailer is never told about the truck directly. It has to reach the controller from
        // the published hitch; if that fails, the lamp checks that follow would say nothing, so
        // the row ends here.
        ASSERT_EQ(lights->truck(), t.car);
        std::string lit;
        if (Lit(tail)) lit += "T";
        if (Lit(brake)) lit += "B";
        if (Lit(left)) lit += "L";
        if (Lit(right)) lit += "R";
        if (Lit(rev)) lit += "V";
        EXPECT_EQ(lit, c.lit);
    }
}

// Goes through both ways of losing the truck: the hitch takes another trailer, or there is no
// published hitch at all. Lamps and wheel torque must return to their resting state either way.
TEST_F(TrailerLightsTest, LitColoursAndUnhitching) {
    Truck t = MakeTruck({4000});
    GameObject* trailer = GameObject::Create("Trailer");
    BAR* bar = trailer->AddComponent<BAR>();
    GameObject* brake = Lamp("BrakeLight", trailer->transform());
    GameObject* left = Lamp("LeftBlinker", trailer->transform());
    auto* wheel = GameObject::Create("WheelL0", trailer->transform())->AddComponent<WheelCollider>();
    // Written before the lamp controller is added, so that 50 is the trailer's own torque. It
    // differs from the truck's 4000, which shows at once whose value a wheel holds.
    wheel->brakeTorque = 50;
    trailer->AddComponent<Rovan_TrailerLightController>();
    Hitch(t, bar);
    // Lights the brake lamp only. The trailer wheel's 4000 comes from the torque on the truck's
    // wheel, not from this input.
    t.car->brakeInput = 1;
    t.car->indicatorsOn = Rovan_CarControllerV3::IndicatorsOn::Left;
    Step(1);
    EXPECT_EQ(brake->GetComponent<Light>()->color, Color(1, 0, 0, 1));
    EXPECT_EQ(brake->GetComponent<MeshRenderer>()->materials()[0]->GetColor("_EmissionColor"), Color(2.5f, 0, 0, 2.5f))
        << "colour times 2.5, alpha included";
    EXPECT_EQ(left->GetComponent<Light>()->color, Color(1, 0.35f, 0.02f, 1));
    EXPECT_EQ(wheel->brakeTorque, 4000);
    // Hitched to another trailer: dark at the next frame step, own brake torque back.
    GameObject* other = GameObject::Create("Other");
    // The hitch still holds a cargo, just not this one. The trailer must therefore compare the
    // cargo with itself; a test for null alone would leave its lamps lit.
    Hitch(t, other->AddComponent<BAR>());
    Step(1);
    EXPECT_FALSE(Lit(brake));
    EXPECT_FALSE(Lit(left));
    EXPECT_EQ(brake->GetComponent<Light>()->color, Color(1, 0, 0, 1)) << "a dark light keeps its colour";
    // The dark colour is exactly (0, 0, 0, 1). The emission factor does not touch its alpha,
    // unlike that of the lit colour, where alpha becomes 2.5.
    EXPECT_EQ(brake->GetComponent<MeshRenderer>()->materials()[0]->GetColor("_EmissionColor"), Color(0, 0, 0, 1));
    EXPECT_EQ(wheel->brakeTorque, 50);
    // No hitch at all: the same.
    Hitch(t, bar);
    Step(1);
    // Makes sure the lamp is lit again before the second way of unhitching. Without this, the dark
    // lamp below could be left over from the first way.
    ASSERT_TRUE(Lit(brake));
    // `attachedCargo` still names this trailer, so the missing hitch alone has to put the lamps
    // out.
    TruckAttach::ins = nullptr;
    Step(1);
    EXPECT_FALSE(Lit(brake));
    EXPECT_EQ(wheel->brakeTorque, 50);
}

// Here the truck's hitch is published but holds no cargo. Outside code then lights a lamp that was
// already dark, so a controller that acts only when its own wanted state changes would miss it.
TEST_F(TrailerLightsTest, AParkedTrailerPutsOutWhateverLitItsLampsSince) {
    Truck t = MakeTruck();
    GameObject* trailer = GameObject::Create("Trailer");
    trailer->AddComponent<BAR>();
    GameObject* brake = Lamp("BrakeLight", trailer->transform());
    auto* wheel = GameObject::Create("WheelL0", trailer->transform())->AddComponent<WheelCollider>();
    wheel->brakeTorque = 50;
    trailer->AddComponent<Rovan_TrailerLightController>();
    // Lit lenses made before the trailer goes dark: only putting one in a slot happens after.
    const auto litLens = [] {
        auto m = std::make_shared<Material>("Lit");
        m->SetColor("_EmissionColor", Color(3, 0, 0, 1));
        return m;
    };
    // Each of the two is put into a slot by one case only, one as the renderer's own material and
    // one as a shared material.
    const MaterialPtr ownLit = litLens(), sharedLit = litLens();
    // The second step runs with nothing changed, so the trailer is already at rest when the first
    // case interferes with it.
    Step(2);
    ASSERT_FALSE(Lit(brake));
    auto* lens = brake->GetComponent<MeshRenderer>();
    struct Case {
        const char* what;
        std::function<void()> light;
    };
    // The cases share one lamp and run one after another. Each begins with the lamp dark because
    // the checks after the case before it have just shown that.
    const Case cases[] = {
        {"its light switched on", [&] { brake->GetComponent<Light>()->SetEnabled(true); }},
        {"its lens lit", [&] { lens->materials()[0]->SetColor("_EmissionColor", Color(3, 0, 0, 1)); }},
        {"a lit lens given in place of its own", [&] {
             std::vector<MaterialPtr> own = lens->materials();
             // `own` is a copy of the renderer's list, so this alone changes nothing in the scene;
             // the lens is swapped when `SetMaterials` is called.
             own[0] = ownLit;
             lens->SetMaterials(own);
         }},
        {"a lit shared lens", [&] { lens->SetSharedMaterial(sharedLit); }},
    };
    for (const Case& c : cases) {
        c.light();
        // Disturbs the wheel together with the lamp in each case, so putting the lamp right must
        // not keep the brake torque from being restored.
        wheel->brakeTorque = 900;
        Step(1);
        EXPECT_FALSE(brake->GetComponent<Light>()->enabled()) << c.what;
        EXPECT_EQ(lens->materials()[0]->GetColor("_EmissionColor"), Color(0, 0, 0, 1)) << c.what;
        EXPECT_EQ(wheel->brakeTorque, 50) << c.what << ": its own brake torque back";
    }
    (void)t;
}

// The counterpart for a trailer that is hitched. One lamp should be lit and one dark, so each kind
// of interference can be tried in both directions, and the truck itself does not change between
// the cases.
TEST_F(TrailerLightsTest, AHitchedTrailerPutsBackWhateverChangedItsLampsSince) {
    Truck t = MakeTruck();
    GameObject* trailer = GameObject::Create("Trailer");
    BAR* bar = trailer->AddComponent<BAR>();
    GameObject* brake = Lamp("BrakeLight", trailer->transform());
    GameObject* left = Lamp("LeftBlinker", trailer->transform());
    // Kept in a variable because the last case changes its emission factor, and the expected lens
    // colour is worked out from that.
    auto* controller = trailer->AddComponent<Rovan_TrailerLightController>();
    Hitch(t, bar);
    t.car->lowBeamHeadLightsOn = true;  // brake lamps lit, indicators dark
    // Lenses made before the lamps are set: only putting one in a slot happens after.
    const auto lens = [](const Color& c) {
        auto m = std::make_shared<Material>("Lens");
        m->SetColor("_EmissionColor", c);
        return m;
    };
    const MaterialPtr ownDark = lens(Color(0, 0, 0, 1)), sharedDark = lens(Color(0, 0, 0, 1)),
                      ownLit = lens(Color(3, 0, 0, 1));
    // As with the parked trailer, a second step without any change comes before the first case, so
    // the interference meets lamps that have settled.
    Step(2);
    ASSERT_TRUE(Lit(brake));
    ASSERT_FALSE(Lit(left));
    auto* brakeLens = brake->GetComponent<MeshRenderer>();
    auto* leftLens = left->GetComponent<MeshRenderer>();
    struct Case {
        const char* what;
        std::function<void()> change;
    };
    // The cases build on each other, each starting from the state restored after the one before.
    // The changed emission factor is not undone, so a case added after it would run with 4.
    const Case cases[] = {
        {"the lit light switched off", [&] { brake->GetComponent<Light>()->SetEnabled(false); }},
        {"the dark light switched on", [&] { left->GetComponent<Light>()->SetEnabled(true); }},
        {"the lit lens darkened", [&] { brakeLens->materials()[0]->SetColor("_EmissionColor", Color(0, 0, 0, 1)); }},
        {"the dark lens lit", [&] { leftLens->materials()[0]->SetColor("_EmissionColor", Color(3, 0, 0, 1)); }},
        {"a dark lens given in place of the lit one", [&] {
             std::vector<MaterialPtr> own = brakeLens->materials();
             own[0] = ownDark;
             brakeLens->SetMaterials(own);
         }},
        {"a lit lens given in place of the dark one", [&] {
             std::vector<MaterialPtr> own = leftLens->materials();
             own[0] = ownLit;
             leftLens->SetMaterials(own);
         }},
        {"a dark shared lens", [&] { brakeLens->SetSharedMaterial(sharedDark); }},
        {"the lit light given another colour", [&] { brake->GetComponent<Light>()->color = Color(0, 0, 1, 1); }},
        {"another emission factor", [&] { controller->emissionMultiplier = 4.0f; }},
    };
    for (const Case& c : cases) {
        c.change();
        Step(1);
        EXPECT_TRUE(Lit(brake)) << c.what;
        EXPECT_FALSE(Lit(left)) << c.what;
        EXPECT_EQ(brake->GetComponent<Light>()->color, Color(1, 0, 0, 1)) << c.what;
        // Read after the change, so one check fits all the cases: while the factor is 2.5 the lens
        // must be (2.5, 0, 0, 2.5), and after the last case (4, 0, 0, 4).
        const float k = controller->emissionMultiplier;
        EXPECT_EQ(brakeLens->materials()[0]->GetColor("_EmissionColor"), Color(k, 0, 0, k)) << c.what;
        EXPECT_EQ(leftLens->materials()[0]->GetColor("_EmissionColor"), Color(0, 0, 0, 1)) << c.what;
    }
}

TEST_F(TrailerLightsTest, TrailerWheelsBrakeWithTheTrucksStrongestWheel) {
    // `forward` and `kmh` are given separately because the disabled truck controller does not work
    // out its speed. They describe the same motion, rounded: 10 m/s is 36 km/h and -1.2 m/s about
    // 4.3 km/h.
    struct Case {
        const char* what;
        std::vector<float> truckWheels;
        int direction;
        float driverBrake;
        float forward;  // m/s of the truck body along its own forward axis
        float kmh;
        bool automatic, semi, autoReverse, sync;
        float expected;  // trailer wheel torque (their own is 50)
    };
    // Normally the largest truck torque wins, so 1200, 3400 and 800 give 3400. It drops to 0 in
    // reverse gear, and also when the driver is about to reverse: automatic gearbox, not
    // semi-automatic, brake above 0.9 and no forward motion. With auto-reverse off, the row at 4.3
    // km/h still releases while the one at 6 km/h keeps 3000.
    const Case cases[] = {
        {"strongest truck wheel", {1200, 3400, 800}, 1, 0, 10, 36, true, false, true, true, 3400},
        {"truck wheels all unbraked", {0, 0}, 1, 0, 10, 36, true, false, true, true, 0},
        {"a truck without wheels gives 0", {}, 1, 0, 10, 36, true, false, true, true, 0},
        {"reverse gear releases", {3000}, -1, 0, -2, 7, true, false, true, true, 0},
        {"about to reverse: brake held at a standstill", {3000}, 1, 0.95f, 0, 0, true, false, true, true, 0},
        {"rolling backwards with the brake held", {3000}, 1, 0.95f, -3, 11, true, false, true, true, 0},
        {"brake of exactly 0.9 is no reverse intent", {3000}, 1, 0.9f, 0, 0, true, false, true, true, 3000},
        {"still moving forward", {3000}, 1, 0.95f, 2, 7, true, false, true, true, 3000},
        {"semi-automatic: no intent", {3000}, 1, 0.95f, 0, 0, true, true, true, true, 3000},
        {"manual gearbox: no intent", {3000}, 1, 0.95f, 0, 0, false, false, true, true, 3000},
        {"no auto-reverse, below 5 km/h", {3000}, 1, 0.95f, -1.2f, 4.3f, true, false, false, true, 0},
        {"no auto-reverse, 6 km/h backwards", {3000}, 1, 0.95f, -1.7f, 6, true, false, false, true, 3000},
        {"wheel sync off", {3000}, 1, 0, 10, 36, true, false, true, false, 50},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        World::Reset();
        // Both settings are written for each row, so that no row runs with the values of the one
        // before.
        Rovan_Settings::Instance()->useAutomaticGear = c.automatic;
        Rovan_Settings::Instance()->autoReverse = c.autoReverse;
        Truck t = MakeTruck(c.truckWheels);
        GameObject* trailer = GameObject::Create("Trailer");
        BAR* bar = trailer->AddComponent<BAR>();
        std::vector<WheelCollider*> wheels;
        for (const char* n : {"WheelL0", "WheelR0", "WheelL1"}) {
            auto* w = GameObject::Create(n, trailer->transform())->AddComponent<WheelCollider>();
            w->brakeTorque = 50;
            wheels.push_back(w);
        }
        auto* lights = trailer->AddComponent<Rovan_TrailerLightController>();
        lights->syncTrailerWheelBrakes = c.sync;
        Hitch(t, bar);
        // The truck is not rotated, so the world's z axis is also its forward axis and the value
        // can be used as it stands.
        t.body->SetVelocity({0, 0, c.forward});
        t.car->direction = c.direction;
        // This is the driver's raw input, a different field from the `brakeInput` of the car that
        // the lamp tests set. It decides about the wish to reverse, not how strong the brake is.
        t.car->inputs.brakeInput = c.driverBrake;
        t.car->speed = c.kmh;
        t.car->semiAutomaticGear = c.semi;
        Step(1);
        for (WheelCollider* w : wheels) EXPECT_EQ(w->brakeTorque, c.expected) << w->gameObject()->name();
        // Unhitched, or disabled, the trailer's own torques come back.
        TruckAttach::ins = nullptr;
        // The hitch still holds this trailer, so it is only the missing `TruckAttach::ins` that
        // brings the 50 back. After that the trailer is coupled again, for the second way out.
        Step(1);
        for (WheelCollider* w : wheels) EXPECT_EQ(w->brakeTorque, 50);
        TruckAttach::ins = t.hitch;
        Step(1);
        // No step follows before the check: switching the controller off has to give the torques
        // back at once, since a disabled component gets no further update in which to do it.
        lights->SetEnabled(false);
        for (WheelCollider* w : wheels) EXPECT_EQ(w->brakeTorque, 50);
    }
}

TEST_F(TrailerLightsTest, TrailerWheelsTakeTheStrongestBrakeAgainRightAfterEachChange) {
    Truck t = MakeTruck({1200, 3400, 800});
    // The list is in the order in which the wheels were made: index 0 has 1200, index 1 has 3400
    // and index 2 has 800. The cases below rely on these indexes.
    std::vector<WheelCollider*> truckWheels = t.root->GetComponentsInChildren<WheelCollider>(true);
    ASSERT_EQ(truckWheels.size(), 3u);
    GameObject* trailer = GameObject::Create("Trailer");
    BAR* bar = trailer->AddComponent<BAR>();
    std::vector<WheelCollider*> wheels;
    for (const char* n : {"WheelL0", "WheelR0"}) {
        auto* w = GameObject::Create(n, trailer->transform())->AddComponent<WheelCollider>();
        w->brakeTorque = 50;
        wheels.push_back(w);
    }
    trailer->AddComponent<Rovan_TrailerLightController>();
    Hitch(t, bar);
    t.car->direction = 1;
    Step(2);
    ASSERT_EQ(wheels[0]->brakeTorque, 3400);
    Truck other = MakeTruck({2000});
    TruckAttach::ins = t.hitch;  // MakeTruck published the other one
    struct Case {
        const char* what;
        std::function<void()> change;
        float expected;
    };
    // The cases add up. Raising wheel 0 to 5000 makes it the strongest, and easing it to 100
    // brings back 3400. Destroying wheel 1 leaves 100 and 800, hence 800, and destroying wheel 0
    // does not change that. Both pointers are dead from then on, so a later case must not use
    // them. Reverse gives 0, forward 800 again, and the other truck 2000.
    const Case cases[] = {
        {"nothing", [] {}, 3400},
        {"a weaker truck wheel braked harder", [&] { truckWheels[0]->brakeTorque = 5000; }, 5000},
        {"that truck wheel eased off", [&] { truckWheels[0]->brakeTorque = 100; }, 3400},
        {"a trailer wheel's brake set by hand", [&] { wheels[1]->brakeTorque = 7; }, 3400},
        {"the strongest truck wheel destroyed", [&] { DestroyImmediate(truckWheels[1]); }, 800},
        {"a weaker truck wheel destroyed", [&] { DestroyImmediate(truckWheels[0]); }, 800},
        {"the truck in reverse", [&] { t.car->direction = -1; }, 0},
        {"the truck forward again", [&] { t.car->direction = 1; }, 800},
        {"the hitch on another truck", [&] {
             // Both halves of the link have to move: the published hitch, and the cargo on the
             // hitch of the other truck.
             TruckAttach::ins = other.hitch;
             Hitch(other, bar);
         }, 2000},
    };
    for (const Case& c : cases) {
        c.change();
        Step(1);
        for (WheelCollider* w : wheels) EXPECT_EQ(w->brakeTorque, c.expected) << c.what << ": " << w->gameObject()->name();
    }
}

// Parked trailers beside a truck whose brakes change: each gives its own
// wheels their own torque back right after any change of them, whichever
// lamp components it carries, and the truck's brakes leave them alone.
TEST_F(TrailerLightsTest, ParkedTrailersPutBackTheirOwnBrakesRightAfterEachChangeOfThem) {
    Truck t = MakeTruck({1200, 3400});
    std::vector<WheelCollider*> truckWheels = t.root->GetComponentsInChildren<WheelCollider>(true);
    GameObject* hitched = GameObject::Create("Hitched");
    BAR* hitchedBar = hitched->AddComponent<BAR>();
    auto* hitchedWheel = GameObject::Create("WheelL0", hitched->transform())->AddComponent<WheelCollider>();
    hitched->AddComponent<Rovan_TrailerLightController>();
    // Parked: one with the lamp controller, one with both lamp components.
    struct Parked {
        GameObject* root;
        std::vector<WheelCollider*> wheels;
    };
    std::vector<Parked> parked;
    for (int k = 0; k < 2; ++k) {
        GameObject* trailer = GameObject::Create("Parked" + std::to_string(k));
        trailer->AddComponent<BAR>();
        Parked p{trailer, {}};
        for (const char* n : {"WheelL0", "WheelR0"}) {
            auto* w = GameObject::Create(n, trailer->transform())->AddComponent<WheelCollider>();
            w->brakeTorque = 50;
            p.wheels.push_back(w);
        }
        trailer->AddComponent<Rovan_TrailerLightController>();
        // The second trailer carries both components, and its wheels must still come back to 50
        // exactly as on the first.
        if (k == 1) trailer->AddComponent<Rovan_TrailerLightSync>();
        parked.push_back(p);
    }
    Hitch(t, hitchedBar);
    t.car->direction = 1;
    Step(2);
    ASSERT_EQ(hitchedWheel->brakeTorque, 3400);
    struct Case {
        const char* what;
        std::function<void()> change;
        float hitched;
    };
    // The truck's torques carry over from case to case: 1200 and 3400 become 1200 and 5000, and
    // once wheel 1 is set to 0 the maximum falls to 1200. The parked wheels are expected at 50
    // throughout, whatever the truck does.
    const Case cases[] = {
        {"the truck braking harder", [&] { truckWheels[1]->brakeTorque = 5000; }, 5000},
        {"a parked trailer's wheel set by hand", [&] { parked[0].wheels[1]->brakeTorque = 7; }, 5000},
        {"the other parked trailer's wheels set by hand", [&] {
             for (WheelCollider* w : parked[1].wheels) w->brakeTorque = 900;
         }, 5000},
        {"both at once, with the truck easing off", [&] {
             parked[0].wheels[0]->brakeTorque = 1;
             parked[1].wheels[0]->brakeTorque = 2;
             truckWheels[1]->brakeTorque = 0;
         }, 1200},
        {"the hitched trailer's wheel set by hand", [&] { hitchedWheel->brakeTorque = 3; }, 1200},
    };
    for (const Case& c : cases) {
        c.change();
        Step(1);
        EXPECT_EQ(hitchedWheel->brakeTorque, c.hitched) << c.what << ": the hitched trailer follows the truck";
        for (const Parked& p : parked)
            for (WheelCollider* w : p.wheels)
                EXPECT_EQ(w->brakeTorque, 50) << c.what << ": " << p.root->name() << " " << w->gameObject()->name();
    }

    // A trailer made with a wheel the first one counted before (moved to it)
    // and one of its own: a change of either is seen.
    GameObject* mixed = GameObject::Create("Mixed");
    mixed->AddComponent<BAR>();
    // This wheel was counted by the first parked trailer and stands at 50 again after the loop, so
    // 50 is what the new controller finds when it is added.
    WheelCollider* moved = parked[0].wheels[0];
    moved->transform()->SetParent(mixed->transform());
    auto* own = GameObject::Create("WheelR0", mixed->transform())->AddComponent<WheelCollider>();
    // A value other than 50, so that mixing up the two wheels' own torques would show.
    own->brakeTorque = 60;
    mixed->AddComponent<Rovan_TrailerLightController>();
    Step(1);
    // One wheel is disturbed at a time and both are checked, so a controller that watches only one
    // of them fails in one of the two passes.
    for (WheelCollider* w : {own, moved}) {
        w->brakeTorque = 5;
        Step(1);
        EXPECT_EQ(own->brakeTorque, 60) << w->gameObject()->name() << " changed";
        EXPECT_EQ(moved->brakeTorque, 50) << w->gameObject()->name() << " changed";
    }
}

// Guards against a wheel list kept from the previous truck. That truck stays in the scene with
// 1000 on its wheel and its hitch still holds the trailer, so only the published hitch tells the
// two apart.
TEST_F(TrailerLightsTest, ANewTruckIsSearchedForItsWheelsAgain) {
    Truck first = MakeTruck({1000});
    GameObject* trailer = GameObject::Create("Trailer");
    BAR* bar = trailer->AddComponent<BAR>();
    auto* wheel = GameObject::Create("WheelL0", trailer->transform())->AddComponent<WheelCollider>();
    trailer->AddComponent<Rovan_TrailerLightController>();
    Hitch(first, bar);
    Step(1);
    EXPECT_EQ(wheel->brakeTorque, 1000);
    Truck second = MakeTruck({2500, 700});
    Hitch(second, bar);  // published in `ins` by MakeTruck
    Step(1);
    EXPECT_EQ(wheel->brakeTorque, 2500) << "the other truck's wheels";
}

// The hitch object and its cargo stay the same here; what changes is which truck controller is
// found when going up from the hitch. A controller remembered for each hitch would keep the lamps
// lit by mistake.
TEST_F(TrailerLightsTest, TheHitchMovedToAnotherTruckOrGivenANearerControllerFollowsIt) {
    struct Case {
        const char* what;
        bool reparent;  // else a controller is added on the hitch's own object
    };
    for (const Case& c : {Case{"the hitch moved under another truck", true},
                          Case{"a controller added on the hitch's own object", false}}) {
        SCOPED_TRACE(c.what);
        World::Reset();
        Truck first = MakeTruck({1000});
        Truck other = MakeTruck({2500});
        // Making the second truck published its hitch, so the first one has to be named again
        // before the trailer is coupled.
        TruckAttach::ins = first.hitch;
        GameObject* trailer = GameObject::Create("Trailer");
        BAR* bar = trailer->AddComponent<BAR>();
        GameObject* brake = Lamp("BrakeLight", trailer->transform());
        trailer->AddComponent<Rovan_TrailerLightController>();
        Hitch(first, bar);
        first.car->brakeInput = 1;
        Step(2);
        ASSERT_TRUE(Lit(brake));
        if (c.reparent) {
            // The first truck keeps braking, so a brake lamp that stays lit would show that its
            // controller is still being read.
            first.hitch->transform()->SetParent(other.root->transform());
        } else {
            // This one sits on the hitch's own object and so comes before the truck's controller
            // on the way up. It is disabled like the others in these tests, and has to be found
            // all the same.
            auto* nearer = first.hitch->gameObject()->AddComponent<Rovan_CarControllerV3>();
            nearer->SetEnabled(false);
        }
        Step(1);
        EXPECT_FALSE(Lit(brake)) << "the lamps follow the controller now above the hitch, which does not brake";
    }
}

}  // namespace
