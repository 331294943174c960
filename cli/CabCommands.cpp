#include <iostream>
#include <string>
#include <vector>

#include "cli/Commands.h"
#include "cli/Driver.h"
#include "engine/Engine.h"
#include "engine/audio/AudioSource.h"
#include "engine/render/Light.h"
#include "engine/render/Projector.h"
#include "engine/vehicle/Rovan_CarControllerV3.h"
#include "engine/vehicle/Rovan_SceneManager.h"
#include "engine/vehicle/Rovan_Settings.h"
#include "game/truck/HornCar.h"
#include "game/truck/RovanV3CruiseControl.h"

namespace tollvane::cli {

using namespace engine;

namespace {

Rovan_CarControllerV3* PlayerTruck() {
    Rovan_SceneManager* m = Rovan_SceneManager::Instance();
    return m ? m->activePlayerVehicle.get() : nullptr;
}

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

bool HornSounds(const Rovan_CarControllerV3& car) {
    for (HornCar* h : car.transform()->root()->gameObject()->GetComponentsInChildren<HornCar>(true))
        if (auto* s = h->GetComponent<AudioSource>(); s && s->isPlaying()) return true;
    for (AudioSource* s : FindObjectsOfType<AudioSource>())
        if (s->clip && s->clip->name() == "TruckHorn" && s->isPlaying()) return true;
    return false;
}

// Every light and projector under the truck, one a line.
void ListTruckLamps(const Rovan_CarControllerV3& car) {
    Transform* root = car.transform()->root();
    for (Light* l : root->gameObject()->GetComponentsInChildren<Light>(true)) {
        const bool on = l->isActiveAndEnabled() && l->intensity > 0;
        std::cout << "lamp truck " << l->gameObject()->name() << " " << (on ? "on" : "off") << " "
                  << fmt::Fixed(on ? l->intensity : 0.0f, 2) << " " << ColorText(l->color) << "\n";
    }
    for (Projector* p : root->gameObject()->GetComponentsInChildren<Projector>(true))
        std::cout << "projector " << p->gameObject()->name() << " " << (p->isActiveAndEnabled() ? "on" : "off") << "\n";
}

}  // namespace

void PrintTruckEquipment(const Rovan_CarControllerV3& car) {
    const RovanV3CruiseControl* cruise = FindObjectOfType<RovanV3CruiseControl>();
    std::cout << "truck fuel " << fmt::Fixed(car.fuelTank, 2) << "/" << fmt::Fixed(car.fuelTankCapacity, 2);
    if (cruise)
        std::cout << " cruise " << (cruise->CruiseEnabled() ? "on " : "off ") << fmt::Fixed(cruise->cruiseSpeed, 1)
                  << " obstacle " << fmt::Bool(cruise->ObstacleDetected());
    std::cout << " horn " << (HornSounds(car) ? "on" : "off") << " gearbox "
              << (Rovan_Settings::Instance()->useAutomaticGear ? "automatic" : "manual") << "\n";
    std::cout << "truck lights low " << fmt::Bool(car.lowBeamHeadLightsOn) << " high "
              << fmt::Bool(car.highBeamHeadLightsOn) << " indicators " << IndicatorName(car.indicatorsOn) << " brake "
              << fmt::Fixed(car.brakeInput, 2) << " throttle " << fmt::Fixed(car.throttleInput, 2) << std::endl;
}

void AddCabCommands(Driver& d) {
    d.AddCommand("fuel", "fuel LITRES         put LITRES (0 to the tank's capacity) in the player truck's tank",
                 [](const std::vector<std::string>& a, std::string& err) {
                     Rovan_CarControllerV3* car = PlayerTruck();
                     if (!car) {
                         err = "no player truck";
                         return false;
                     }
                     float litres = 0;
                     if (a.size() != 1 || !ParseFloat(a[0], litres, 0.0f, car->fuelTankCapacity)) {
                         err = "fuel takes the litres, from 0 to " + fmt::Fixed(car->fuelTankCapacity, 2);
                         return false;
                     }
                     car->fuelTank = litres;
                     return true;
                 });
    d.AddCommand("lamps", "lamps               list the player truck's lamps and projectors",
                 [](const std::vector<std::string>& a, std::string& err) {
                     if (!a.empty()) {
                         err = "lamps takes no arguments";
                         return false;
                     }
                     Rovan_CarControllerV3* car = PlayerTruck();
                     if (!car) {
                         err = "no player truck";
                         return false;
                     }
                     ListTruckLamps(*car);
                     std::cout << std::flush;
                     return true;
                 });
}

}  // namespace tollvane::cli
