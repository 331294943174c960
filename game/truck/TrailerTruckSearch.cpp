/*
 * Finds the controller that belongs to a hitch, nearest places first: above it, below it, anywhere
 * under its topmost parent, and last under the object tagged CarPlayer. The downward searches
 * include inactive objects, and null means that no place had one.
 */
#include "game/truck/TrailerTruckSearch.h"

#include "engine/Engine.h"
#include "engine/vehicle/Rovan_CarControllerV3.h"
#include "game/cargo/TruckAttach.h"

using namespace engine;

namespace trailer_truck {

Rovan_CarControllerV3* FindController(TruckAttach* hitch) {
    if (IsNone(hitch)) return nullptr;
    if (auto* c = hitch->GetComponentInParent<Rovan_CarControllerV3>()) return c;
    if (auto* c = hitch->GetComponentInChildren<Rovan_CarControllerV3>(true)) return c;
    if (auto* c = hitch->transform()->root()->gameObject()->GetComponentInChildren<Rovan_CarControllerV3>(true))
        return c;
    GameObject* player = nullptr;
    try {
        player = GameObject::FindWithTag("CarPlayer");
    } catch (const EngineException&) {
        player = nullptr;  // the tag is not defined: no such object
    }
    return player ? player->GetComponentInChildren<Rovan_CarControllerV3>(true) : nullptr;
}

}  // namespace trailer_truck
