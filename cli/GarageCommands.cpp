#include <iostream>
#include <string>
#include <vector>

#include "cli/Commands.h"
#include "cli/Driver.h"
#include "engine/Engine.h"
#include "game/garage/CarManager1.h"
#include "game/garage/GarageManager.h"
#include "game/truck/TruckOdometer.h"

namespace tollvane::cli {

using namespace engine;

void AddGarageCommands(Driver& d) {
    d.AddCommand("garage", "garage              print the garage's shown truck, its price, ownership and kilometres",
                 [](const std::vector<std::string>& a, std::string& err) {
                     if (!a.empty()) {
                         err = "garage takes no arguments";
                         return false;
                     }
                     GarageManager* g = FindObjectOfType<GarageManager>();
                     if (!g) {
                         err = "not in the garage";
                         return false;
                     }
                     const vehicleList* list = g->Cars.get();
                     GameObject* truck = list && g->ID >= 0 && g->ID < list->count()
                                             ? list->vehicles[static_cast<std::size_t>(g->ID)].get()
                                             : nullptr;
                     auto* info = truck ? truck->GetComponent<CarManager1>() : nullptr;
                     if (!info) {
                         err = "the garage shows no truck";
                         return false;
                     }
                     std::cout << "garage truck " << g->ID << " of " << list->count() << " \"" << info->Name << "\" "
                               << (GarageManager::IsOwned(list, g->ID) ? "owned" : "for sale") << " price "
                               << info->Price << " odometer "
                               << TruckOdometer::FormatKilometers(TruckOdometer::GetSavedKilometers(info->NameLogo))
                               << " coins " << GarageManager::FakeGold() << std::endl;
                     return true;
                 });
}

}  // namespace tollvane::cli
