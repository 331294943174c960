/*
 * Reports and sets the equipment of the player's truck as console commands. The fuel and lamps
 * handlers are wrapped in OnPlayerTruck, so they are handed a truck that exists, and the error for
 * a missing one is given before they run. The listings read the scene's objects afresh on each
 * call, and no state is kept here between calls. PrintTruckEquipment stands outside the unnamed
 * namespaces because the truck command in cli/DriveCommands.cpp ends its listing with it.
 */
#include <iostream>
#include <string>
#include <vector>

#include "cli/Commands.h"
#include "cli/Driver.h"
#include "cli/Numbers.h"
#include "engine/Engine.h"
#include "engine/audio/AudioSource.h"
#include "engine/render/Light.h"
#include "engine/render/Projector.h"
#include "engine/vehicle/Rovan_CarControllerV3.h"
#include "engine/vehicle/Rovan_Settings.h"
#include "engine/physics/WheelCollider.h"
#include "engine/render/Renderer.h"
#include "game/cargo/BAR.h"
#include "game/cargo/TruckAttach.h"
#include "game/truck/HornCar.h"
#include "game/truck/RovanV3CruiseControl.h"

namespace tollvane::cli {

using namespace engine;

namespace {

// A value other than the three named ones reads as Off.
const char* IndicatorName(Rovan_CarControllerV3::IndicatorsOn m) {
    switch (m) {
        case Rovan_CarControllerV3::IndicatorsOn::Right: return "Right";
        case Rovan_CarControllerV3::IndicatorsOn::Left: return "Left";
        case Rovan_CarControllerV3::IndicatorsOn::All: return "All";
        default: return "Off";
    }
}

std::string ColorText(const Color& c) {
    return "(" + fmt::Fixed(c.r, 2) + ", " + fmt::Fixed(c.g, 2) + ", " + fmt::Fixed(c.b, 2) + ", " + fmt::Fixed(c.a, 2) +
           ")";
}

// Looks in two places: first at the audio sources that sit on HornCar objects under the truck's
// root, then at the scene's sources whose clip is named TruckHorn. The second pass is not tied to
// this truck and depends on that exact clip name.
bool HornSounds(const Rovan_CarControllerV3& car) {
    for (HornCar* h : car.transform()->root()->gameObject()->GetComponentsInChildren<HornCar>(true))
        if (auto* s = h->GetComponent<AudioSource>(); s && s->isPlaying()) return true;
    for (AudioSource* s : FindObjectsOfType<AudioSource>())
        if (s->clip && s->clip->name() == "TruckHorn" && s->isPlaying()) return true;
    return false;
}

// Every light and projector under the truck, one a line.
void ListTruckLamps(const Rovan_CarControllerV3& car) {
    // The search starts at the root, so lamps mounted beside the controller's own object, and not
    // under it, are found as well.
    Transform* root = car.transform()->root();
    for (Light* l : root->gameObject()->GetComponentsInChildren<Light>(true)) {
        // A lamp that is inactive or has no intensity is off, and its line then shows 0.00
        // whatever intensity is stored. A disabled lamp with intensity 1.5 prints "off 0.00",
        // followed by its colour as usual.
        const bool on = l->isActiveAndEnabled() && l->intensity > 0;
        std::cout << "lamp truck " << l->gameObject()->name() << " " << (on ? "on" : "off") << " "
                  << fmt::Fixed(on ? l->intensity : 0.0f, 2) << " " << ColorText(l->color) << "\n";
    }
    for (Projector* p : root->gameObject()->GetComponentsInChildren<Projector>(true))
        std::cout << "projector " << p->gameObject()->name() << " " << (p->isActiveAndEnabled() ? "on" : "off") << "\n";
}

// Every trailer, hitched or free; for the hitched one its lights, emissive lenses and wheels' brake torques.
void ListTrailers() {
    for (BAR* bar : FindObjectsOfType<BAR>()) {
        const std::string id = std::to_string(bar->cargoID);
        // While TruckAttach::ins is empty, hitch is null and each trailer is listed as free.
        const TruckAttach* hitch = TruckAttach::ins.get();
        const bool hitched = hitch && hitch->attachedCargo.get() == bar;
        std::cout << "trailer " << id << (hitched ? " hitched" : " free") << "\n";
        if (!hitched) continue;  // the details of the hitched one only
        GameObject* go = bar->gameObject();
        for (Light* l : go->GetComponentsInChildren<Light>(true)) {
            const bool on = l->isActiveAndEnabled() && l->intensity > 0;
            std::cout << "lamp trailer " << id << " " << l->gameObject()->name() << " light " << (on ? "on" : "off")
                      << " " << fmt::Fixed(on ? l->intensity : 0.0f, 2) << " " << ColorText(l->color) << "\n";
        }
        for (Renderer* r : go->GetComponentsInChildren<Renderer>(true))
            for (const MaterialPtr& m : r->sharedMaterials())
                if (m && m->HasProperty("_EmissionColor")) {
                    const Color e = m->GetColor("_EmissionColor");
                    // Alpha plays no part: (0, 0, 0, 1) is off. Each emissive material gives a
                    // line, so a renderer with two of them appears twice under the same name.
                    const bool on = e.r > 0 || e.g > 0 || e.b > 0;
                    std::cout << "lamp trailer " << id << " " << r->gameObject()->name() << " lens " << (on ? "on" : "off")
                              << " " << ColorText(e) << "\n";
                }
        for (WheelCollider* w : go->GetComponentsInChildren<WheelCollider>(true))
            std::cout << "wheel trailer " << id << " " << w->gameObject()->name() << " brake "
                      << fmt::Fixed(w->brakeTorque, 1) << "\n";
    }
}

}  // namespace

void PrintTruckEquipment(const Rovan_CarControllerV3& car) {
    // Without a cruise control the cruise and obstacle words are left out of the first line, so a
    // script that reads it should go by the words and not by their position.
    const RovanV3CruiseControl* cruise = FindObjectOfType<RovanV3CruiseControl>();
    std::cout << "truck fuel " << fmt::Fixed(car.fuelTank, 2) << "/" << fmt::Fixed(car.fuelTankCapacity, 2);
    if (cruise)
        std::cout << " cruise " << (cruise->CruiseEnabled() ? "on " : "off ") << fmt::Fixed(cruise->cruiseSpeed, 1)
                  << " obstacle " << fmt::Bool(cruise->ObstacleDetected());
    std::cout << " horn " << (HornSounds(car) ? "on" : "off") << " gearbox "
              << (Rovan_Settings::Instance()->useAutomaticGear ? "automatic" : "manual") << "\n";
    // Brake and throttle are read from the controller itself, while the drive command writes the
    // members of the same names in car.inputs.
    std::cout << "truck lights low " << fmt::Bool(car.lowBeamHeadLightsOn) << " high "
              << fmt::Bool(car.highBeamHeadLightsOn) << " indicators " << IndicatorName(car.indicatorsOn) << " brake "
              << fmt::Fixed(car.brakeInput, 2) << " throttle " << fmt::Fixed(car.throttleInput, 2) << std::endl;
}

namespace {

// The litres' range is the truck's tank, so they are read once the truck is there.
bool Fuel(Rovan_CarControllerV3& car, const Args& a, std::string& err) {
    float litres = 0;
    // The command's pattern is free, so the whole check is done here. The word count is tested
    // first, which keeps words()[0] from being read on an empty list. With a capacity of 300, a
    // refused word gives "fuel takes the litres, from 0 to 300.00" and leaves the tank as it was.
    if (a.words().size() != 1 || !ParseFloat(a.words()[0], litres, 0.0f, car.fuelTankCapacity)) {
        err = "fuel takes the litres, from 0 to " + fmt::Fixed(car.fuelTankCapacity, 2);
        return false;
    }
    car.fuelTank = litres;
    return true;
}

bool Lamps(Rovan_CarControllerV3& car, const Args&, std::string&) {
    ListTruckLamps(car);
    ListTrailers();
    // The listings end their lines with a plain newline, so this flush hands the output on before
    // the command returns.
    std::cout << std::flush;
    return true;
}

}  // namespace

std::vector<Command> CabCommands(Driver&) {
    return {
        {"fuel", Pattern::Free(), "LITRES", "put LITRES (0 to the tank's capacity) in the player truck's tank",
         OnPlayerTruck(Fuel)},
        {"lamps", {}, "",
         "list the player truck's lamps and projectors, the trailers, and the hitched one's lamps and wheel brakes",
         OnPlayerTruck(Lamps)},
    };
}

}  // namespace tollvane::cli
