/*
 * Prints a snapshot of the running game, one line each for coins, truck, hitched trailer and
 * mission. Truck, trailer and mission are looked up again on every call and print none when their
 * object is missing, so the command also answers in a scene that has none of them. It takes no
 * arguments and does not fail.
 */
#include <iostream>
#include <string>
#include <vector>

#include "cli/Commands.h"
#include "cli/Driver.h"
#include "content/Game.h"
#include "engine/Engine.h"
#include "engine/vehicle/Rovan_CarControllerV3.h"
#include "engine/vehicle/Rovan_SceneManager.h"
#include "game/cargo/BAR.h"
#include "game/cargo/CargoDestination.h"
#include "game/cargo/CargoManager.h"
#include "game/cargo/TruckAttach.h"

namespace tollvane::cli {

using namespace engine;

namespace {

std::string Pose(Transform* t) {
    return fmt::Vec(t->position(), 2) + " rotation " + fmt::Vec(t->eulerAngles(), 1);
}

void PrintStatus() {
    std::cout << "status coins " << content::CoinBalance() << "\n";

    Rovan_SceneManager* scenes = Rovan_SceneManager::Instance();
    Rovan_CarControllerV3* car = scenes ? scenes->activePlayerVehicle.get() : nullptr;
    // Name and pose are taken from the root object, so the whole vehicle is reported even when the
    // controller sits on a child.
    if (car)
        std::cout << "status truck " << car->transform()->root()->gameObject()->name() << " at "
                  << Pose(car->transform()->root()) << " " << fmt::Fixed(car->speed, 1) << " km/h"
                  << (car->engineRunning ? "" : " engine off") << "\n";
    else
        std::cout << "status truck none\n";

    TruckAttach* hitch = TruckAttach::ins.get();
    // Only a trailer on the hitch counts; one standing loose in the scene still gives none.
    BAR* trailer = hitch ? hitch->attachedCargo.get() : nullptr;
    if (trailer)
        std::cout << "status trailer " << trailer->cargoID << " " << trailer->gameObject()->name() << " at "
                  << Pose(trailer->transform()) << "\n";
    else
        std::cout << "status trailer none\n";

    CargoManager* missions = CargoManager::Instance.get();
    if (!missions || !missions->cargoActive) {
        std::cout << "status mission none\n";
    } else {
        // An active mission may have no current cargo: the line then says trailer none and still
        // goes on to the destinations.
        BAR* cargo = missions->currentCargo.get();
        std::cout << "status mission trailer " << (cargo ? std::to_string(cargo->cargoID) : std::string("none"));
        // Each enabled destination is added to the same line, so two of them print the word
        // destination twice.
        std::vector<CargoDestination*> zones = FindObjectsOfType<CargoDestination>();
        if (zones.empty()) std::cout << " destination none";
        for (CargoDestination* z : zones)
            if (z->enabled())
                std::cout << " destination " << z->gameObject()->name() << " at "
                          << fmt::Vec(z->transform()->position(), 2);
        std::cout << "\n";
    }
    // The lines above end in a plain line break, so this flush is what hands the finished report
    // to a reader on a pipe.
    std::cout.flush();
}

bool Status(const Args&, std::string&) {
    PrintStatus();
    return true;
}

}  // namespace

std::vector<Command> StatusCommands(Driver&) {
    return {
        {"status", {}, "", "print coins, the truck, the hitched trailer with its pose, and the mission with its destination",
         Status},
    };
}

}  // namespace tollvane::cli
