// The cab interface of the driving scene: speed and cruise control, the fuel
// gauge with the station panels, lights, horn and gearbox; and the fuel
// stations and the road barrier on the depot road.

#include <memory>
#include <string>

#include "content/driving/Driving.h"
#include "content/driving/TrailerLamps.h"
#include "content/ui/Widgets.h"
#include "engine/Engine.h"
#include "engine/audio/AudioSource.h"
#include "engine/physics/Collider.h"
#include "engine/ui/Button.h"
#include "engine/ui/EventTrigger.h"
#include "engine/ui/Image.h"
#include "engine/ui/Slider.h"
#include "engine/ui/Text.h"
#include "engine/ui/Toggle.h"
#include "engine/vehicle/Rovan_CarControllerV3.h"
#include "engine/vehicle/Rovan_SceneManager.h"
#include "engine/vehicle/Rovan_Settings.h"
#include "game/truck/HornCar1.h"
#include "game/truck/LightButton.h"
#include "game/truck/Rovan_FuelStation.h"
#include "game/truck/RovanV3CruiseControl.h"
#include "game/truck/Slidergra.h"
#include "game/truck/gear.h"
#include "game/truck/rovanlightact.h"
#include "game/truck/runtimelights.h"

namespace content::driving {

using namespace engine;

namespace {

// Fuel stations beside and on the depot road, and a barrier across the road
// far north, past the last station.
struct StationSpot {
    const char* name;
    Vector3 position;
};
// BuildStations walks this table, so a new row is all another station needs. The first station
// lies on the line x = 0, as the barrier does; the second stands 150 to the side.
const StationSpot kStations[] = {
    {"FuelStation 1", {0, 0, 240}},
    {"FuelStation 2", {150, 0, -20}},
};
const Vector3 kStationSize{10, 6, 16};
const Vector3 kBarrierPosition{0, 0, 700};

// Looked up afresh on each call. The result is null while there is no scene manager or no active
// vehicle, so callers have to test it.
Rovan_CarControllerV3* PlayerTruck() {
    Rovan_SceneManager* m = Rovan_SceneManager::Instance();
    return m ? m->activePlayerVehicle.get() : nullptr;
}

// A button that acts on the player's truck at the moment it is pressed.
template <class Fn>
void TruckButton(const std::string& name, Transform* parent, const std::string& label, Fn fn) {
    // The truck is fetched inside the listener and not while the cab is built, so the button
    // follows a change of the active vehicle and does nothing when there is none. fn is copied
    // into the listener and runs long after the builder has returned, so it must not refer to the
    // builder's locals.
    ui::MakeButton(name, parent, label, ui::CaptionAt::ChildText, ui::Plain())->onClick.AddListener([fn] {
        if (Rovan_CarControllerV3* car = PlayerTruck()) fn(*car);
    });
}

void BuildSpeedAndCruise(Transform* hud) {
    Text* speed = ui::Label("SpeedText", hud, "0 km/h", ui::Plain());
    speed->fontSize = 32;
    auto* cruise = GameObject::Create("CruiseControl", hud)->AddComponent<RovanV3CruiseControl>();
    cruise->speedText = speed;
    // The three listeners below share this Ref and test it on each press, so a button that
    // outlives the cruise component does nothing instead of using a dangling pointer.
    Ref<RovanV3CruiseControl> c(cruise);
    ui::MakeButton("CruiseButton", hud, "کروز کنترل", ui::CaptionAt::ChildText, ui::Plain())->onClick.AddListener([c] {
        if (c) c->ToggleCruise();
    });
    ui::MakeButton("CruiseUpButton", hud, "افزایش سرعت کروز", ui::CaptionAt::ChildText, ui::Plain())
        ->onClick.AddListener([c] {
            if (c) c->IncreaseSpeed();
        });
    ui::MakeButton("CruiseDownButton", hud, "کاهش سرعت کروز", ui::CaptionAt::ChildText, ui::Plain())
        ->onClick.AddListener([c] {
            if (c) c->DecreaseSpeed();
        });
}

// Builds the gauge and the pump panels around one Slidergra and returns it, because BuildStations
// gives that same one to every station.
Slidergra* BuildFuel(Transform* hud) {
    auto* fuel = GameObject::Create("FuelHud", hud);
    auto* gra = fuel->AddComponent<Slidergra>();
    // The colour runs from red at 0 through yellow at 0.35 to green at 1; the two alpha keys keep
    // it opaque all the way.
    gra->Gradient.SetKeys({{Color(0.9f, 0.1f, 0.05f, 1), 0.0f}, {Color(1, 0.8f, 0.1f, 1), 0.35f},
                           {Color(0.2f, 0.85f, 0.25f, 1), 1.0f}},
                          {{1, 0}, {1, 1}});
    ui::Label("FuelLabel", fuel->transform(), "سوخت", ui::Plain());
    auto* gauge = GameObject::Create("FuelGauge", fuel->transform());
    Slider* s = gauge->AddComponent<Slider>();
    s->interactable = false;  // shows the tank; the player does not move it
    s->targetGraphic = GameObject::Create("FuelGaugeFill", gauge->transform())->AddComponent<Image>();
    gra->slider = s;

    // The station's panels: shown by the stations while a truck stands in one.
    GameObject* pomp = GameObject::Create("PanelPomp", hud);
    ui::Label("PompTitle", pomp->transform(), "جایگاه سوخت", ui::Plain());
    GameObject* off = GameObject::Create("PanelTxtTurnOffCar", pomp->transform());
    ui::Label("TurnOffText", off->transform(), "برای سوختگیری موتور را خاموش کنید", ui::Plain());
    GameObject* buy = GameObject::Create("PanelBuy", pomp->transform());
    Slider* amount = GameObject::Create("FuelAmountSlider", buy->transform())->AddComponent<Slider>();
    amount->SetWholeNumbers(true);
    // A maximum of 0 leaves no amount to choose until something else raises it.
    amount->SetMaxValue(0);
    Text* amountText = ui::Label("FuelAmountText", buy->transform(), "0", ui::Plain());
    Ref<Text> amountRef(amountText);
    // The cast drops the fraction that std::to_string would print for a float: 12 shows as 12 and
    // not as 12.000000.
    amount->onValueChanged.AddListener([amountRef](float v) {
        if (amountRef) amountRef->text = std::to_string(static_cast<long long>(v));
    });
    Ref<Slidergra> g(gra);
    ui::MakeButton("BuyGasButton", buy->transform(), "خرید سوخت", ui::CaptionAt::ChildText, ui::Plain())
        ->onClick.AddListener([g] {
            if (g) g->BuyGas();
        });
    GameObject* full = GameObject::Create("PanelFuelGas", pomp->transform());
    ui::Label("TankFullText", full->transform(), "باک پر است", ui::Plain());
    ui::MakeButton("FuelBackButton", pomp->transform(), "بازگشت", ui::CaptionAt::ChildText, ui::Plain())
        ->onClick.AddListener([g] {
            if (g) g->BackButton();
        });
    // Each panel is switched off by itself, not just the parent pomp. Otherwise showing pomp later
    // would reveal the engine, purchase and full-tank panels all at once.
    for (GameObject* p : {off, buy, full, pomp}) p->SetActive(false);
    gra->_slider1 = amount;
    gra->_text = amountText;
    gra->PanelTxtTurnOffCar = off;
    gra->PanelBuy = buy;
    gra->PanelFuelGas = full;
    gra->PanelPomp = pomp;
    return gra;
}

// The beam, indicator and hazard buttons call the truck's controller directly, while the
// headlight, roof lamp and passing light buttons go through components of their own.
void BuildLights(Transform* hud) {
    auto* headlights = GameObject::Create("Headlights", hud)->AddComponent<runtimelights>();
    Ref<runtimelights> h(headlights);
    ui::MakeButton("HeadlightButton", hud, "چراغ جلو", ui::CaptionAt::ChildText, ui::Plain())->onClick.AddListener([h] {
        if (h) h->light();
    });
    using Mode = Rovan_CarControllerV3::IndicatorsOn;
    TruckButton("LowBeamButton", hud, "نور پایین", [](Rovan_CarControllerV3& car) { car.LowBeamHeadLights(); });
    TruckButton("HighBeamButton", hud, "نور بالا", [](Rovan_CarControllerV3& car) { car.HighBeamHeadLights(); });
    TruckButton("IndicatorLeftButton", hud, "راهنمای چپ", [](Rovan_CarControllerV3& car) { car.Indicators(Mode::Left); });
    TruckButton("IndicatorRightButton", hud, "راهنمای راست",
                [](Rovan_CarControllerV3& car) { car.Indicators(Mode::Right); });
    TruckButton("HazardButton", hud, "فلاشر", [](Rovan_CarControllerV3& car) { car.Indicators(Mode::All); });
    // The roof lamps of the truck: the first live lamp of the group holds its state.
    ui::MakeButton("RoofLampButton", hud, "چراغ سقف", ui::CaptionAt::ChildText, ui::Plain())->onClick.AddListener([] {
        // Entries whose lamp is gone give null and are passed over. The return after the first
        // live lamp matters: without it, one press would call onofff on every lamp in the list.
        for (const Ref<rovanlightact>& r : rovanlightact::mylamps())
            if (rovanlightact* lamp = r.get()) {
                lamp->onofff();
                return;
            }
    });
    // This button gets no click listener here; its behaviour comes from the LightButton component
    // on the same object.
    ui::MakeButton("PassingLightButton", hud, "چراغ زدن", ui::CaptionAt::ChildText, ui::Plain())
        ->gameObject()
        ->AddComponent<LightButton>();
}

// The horn follows the press and not the click: it starts on pointer down and stops on pointer up,
// which is why the button carries an EventTrigger and leaves onClick unused.
void BuildHorn(Transform* hud) {
    GameObject* go = ui::MakeButton("HornButton", hud, "بوق", ui::CaptionAt::ChildText, ui::Plain())->gameObject();
    auto* source = go->AddComponent<AudioSource>();
    source->clip = std::make_shared<AudioClip>("TruckHorn", 1.5f);
    // Repeats the clip, so that holding the button longer than the clip lasts does not fall
    // silent.
    source->loop = true;
    auto* horn = go->AddComponent<HornCar1>();
    auto* trigger = go->AddComponent<EventTrigger>();
    Ref<HornCar1> r(horn);
    trigger->onPointerDown.AddListener([r] {
        if (r) r->playHorn();
    });
    trigger->onPointerUp.AddListener([r] {
        if (r) r->stopHorn();
    });
}

void BuildGearbox(Transform* hud) {
    auto* box = GameObject::Create("GearBox", hud)->AddComponent<gear>();
    box->rovan = Rovan_Settings::Instance();
    GameObject* toggleObject = GameObject::Create("ManualGearToggle", hud);
    Toggle* toggle = toggleObject->AddComponent<Toggle>();
    ui::Label("Text", toggleObject->transform(), "دنده دستی", ui::Plain());
    Ref<gear> g(box);
    // The new value is not passed on: StartDasti runs for on and off alike. The component gets the
    // toggle itself through box->toggle, set at the end of this function.
    toggle->onValueChanged.AddListener([g](bool) {
        if (g) g->StartDasti();
    });
    // The four shift buttons are children of this panel, so whatever shows or hides it through
    // box->gearpanel takes them along.
    GameObject* panel = GameObject::Create("GearPanel", hud);
    TruckButton("GearUpButton", panel->transform(), "دنده بالا", [](Rovan_CarControllerV3& car) { car.ShiftUp(); });
    TruckButton("GearDownButton", panel->transform(), "دنده پایین", [](Rovan_CarControllerV3& car) { car.ShiftDown(); });
    TruckButton("GearNeutralButton", panel->transform(), "خلاص", [](Rovan_CarControllerV3& car) { car.ShiftToNeutral(); });
    TruckButton("GearReverseButton", panel->transform(), "دنده عقب",
                [](Rovan_CarControllerV3& car) { car.ShiftToReverse(); });
    box->gearpanel = panel;
    box->toggle = toggle;
}

void BuildStations(Slidergra* hud) {
    for (const StationSpot& spot : kStations) {
        GameObject* station = GameObject::Create(spot.name);
        station->transform()->SetPosition(spot.position);
        auto* box = station->AddComponent<BoxCollider>();
        box->SetSize(kStationSize);
        // The box is centred on its object, so it is raised by half its height, 3, to reach from y
        // 0 to 6 and not sink halfway into the ground. FuelStation 1, at z 240 and 16 deep, covers
        // z 232 to 248.
        box->SetCenter({0, kStationSize.y * 0.5f, 0});
        // As a trigger the box notices a truck without blocking it. The barrier below is left
        // solid, so it does block.
        box->SetIsTrigger(true);
        station->AddComponent<Rovan_FuelStation>()->slidergra = hud;
    }
    GameObject* barrier = GameObject::Create("RoadBarrier");
    barrier->transform()->SetPosition(kBarrierPosition);
    auto* wall = barrier->AddComponent<BoxCollider>();
    wall->SetSize({16, 2.5f, 1});
    // Again half the height, 1.25 of 2.5, so the wall stands on the ground.
    wall->SetCenter({0, 1.25f, 0});
}

}  // namespace

// BuildFuel has to run before BuildStations, which needs the Slidergra it returns. The controls
// hang under CabCanvas, while the stations and the barrier are created without a parent and placed
// in the world.
void BuildCab() {
    Transform* hud = GameObject::Create("CabCanvas")->transform();
    BuildSpeedAndCruise(hud);
    Slidergra* fuel = BuildFuel(hud);
    BuildLights(hud);
    BuildHorn(hud);
    BuildGearbox(hud);
    BuildStations(fuel);
    BuildTrailerLightButton(hud);
}

}  // namespace content::driving
