#include "game/cargo/CancelMissionButton.h"

#include <string>

#include "game/cargo/BAR.h"
#include "game/cargo/CargoManager.h"
#include "game/cargo/TruckAttach.h"

using namespace engine;

void CancelMissionButton::Update() {
    CargoManager* manager = CargoManager::Instance.get();
    const bool mission = manager && manager->cargoActive;
    bool attached = false;
    if (mission) {
        if (BAR* trailer = manager->currentCargo.get()) {
            // Any hitch on an active object counts, whether or not the component is enabled.
            auto holds = [trailer](const TruckAttach* hitch) {
                return hitch && hitch->gameObject()->activeInHierarchy() && hitch->attachedCargo.get() == trailer;
            };
            // The player truck's hitch holds the mission trailer nearly always: asking it
            // first spares the search of the whole scene in every frame of a mission.
            attached = holds(TruckAttach::ins.get());
            if (!attached)
                for (TruckAttach* hitch : FindObjectsOfType<TruckAttach>(true))
                    if (holds(hitch)) {
                        attached = true;
                        break;
                    }
        }
    }
    const bool shown = mission && attached;
    if (GameObject* button = cancelButtonObject.get()) button->SetActive(shown);
    if (shown != lastState) {
        Debug::Log(std::string("CANCEL BUTTON | Mission: ") + fmt::Bool(mission) + " | Trailer Attached: " +
                       fmt::Bool(attached) + " | Button: " + fmt::Bool(shown),
                   this);
        lastState = shown;
    }
}
