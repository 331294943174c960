/*
 * Prints the state of trucks as lines of text, changing nothing in the game. One command finds the
 * garage manager in the scene and reports the truck it shows along with the upgrading mode. The
 * other is handed the player's truck by OnPlayerTruck, climbs to the root object for its CarCode,
 * and walks the accessory kinds and materials from there. Both make their checks before the first
 * output, so a refused command prints no partial report.
 */
#include <iostream>
#include <string>
#include <vector>

#include "cli/Commands.h"
#include "cli/Driver.h"
#include "engine/Engine.h"
#include "content/trucks/Catalogue.h"
#include "engine/render/Light.h"
#include "engine/vehicle/Rovan_CarControllerV3.h"
#include "game/garage/CarCode.h"
#include "game/garage/CarManager1.h"
#include "game/garage/GarageManager.h"
#include "game/truck/TruckOdometer.h"

namespace tollvane::cli {

using namespace engine;

namespace {

const char* ModeName(UpgradingType t) {
    // Indexed by the enum's numeric value, so the order and the count of 16 must match
    // UpgradingType; 3 gives "pich", and a value outside 0 to 15 gives "?".
    static const char* names[] = {"None",  "Wheel", "Wheelr", "pich", "pichJ", "Color", "Egzoz", "Plack",
                                  "Barband", "Farman", "Glass", "topy", "topyJ", "light", "Meh",  "Police"};
    const int i = static_cast<int>(t);
    return i >= 0 && i < 16 ? names[i] : "?";
}

std::string ColourText(const Color& c) {
    return "(" + fmt::Fixed(c.r, 2) + ", " + fmt::Fixed(c.g, 2) + ", " + fmt::Fixed(c.b, 2) + ", " + fmt::Fixed(c.a, 2) +
           ")";
}

// The model fitted on a mount, without the copy's "(Clone)"; "-" for none.
std::string FittedModel(Transform* mount) {
    // The first child not marked for destruction counts as the fitted one, so a model being
    // replaced is passed over. No mount and no such child both give "-".
    if (mount)
        for (Transform* c : mount->children())
            if (!c->gameObject()->markedForDestroy()) {
                std::string name = c->gameObject()->name();
                const std::string clone = "(Clone)";
                // The strict comparison keeps a name that is nothing but the suffix from becoming
                // empty. "Bar(Clone)" has 10 characters, loses the last 7 and prints as "Bar".
                if (name.size() > clone.size() && name.compare(name.size() - clone.size(), clone.size(), clone) == 0)
                    name.erase(name.size() - clone.size());
                return name;
            }
    return "-";
}

bool Garage(const Args&, std::string& err) {
    GarageManager* g = FindObjectOfType<GarageManager>();
    if (!g) {
        err = "not in the garage";
        return false;
    }
    const vehicleList* list = g->Cars.get();
    // The bounds are tested before the vehicle is indexed. A missing list, an ID out of range and
    // an empty entry all end as a null truck, and so in the one error below.
    GameObject* truck =
        list && g->ID >= 0 && g->ID < list->count() ? list->vehicles[static_cast<std::size_t>(g->ID)].get() : nullptr;
    auto* info = truck ? truck->GetComponent<CarManager1>() : nullptr;
    if (!info) {
        err = "the garage shows no truck";
        return false;
    }
    // A non-null `info` implies a non-null `list`, so it is used unchecked from here. The ID is
    // zero-based: the last of 5 trucks prints as "4 of 5".
    std::cout << "garage truck " << g->ID << " of " << list->count() << " \"" << info->Name << "\" "
              << (GarageManager::IsOwned(list, g->ID) ? "owned" : "for sale") << " price " << info->Price
              << " odometer " << TruckOdometer::FormatKilometers(TruckOdometer::GetSavedKilometers(info->NameLogo))
              << " coins " << GarageManager::FakeGold() << std::endl;
    std::cout << "garage mode " << ModeName(g->upgradingType) << std::endl;
    return true;
}

bool Fitted(Rovan_CarControllerV3& car, const Args&, std::string& err) {
    CarCode* code = car.transform()->root()->gameObject()->GetComponent<CarCode>();
    if (!code) {
        err = kNoPlayerTruck;  // a truck without its rig is not the player's
        return false;
    }
    for (AccessoryKind kind : kAllAccessoryKinds) {
        // The row holds pointers to members of _position: either a list of mounts or a single
        // mount for the kind. From a list only the first mount is reported, and an empty list
        // leaves the null that prints as "-".
        const CarCode::KindRow& row = CarCode::Row(kind);
        Transform* mount = nullptr;
        if (row.isArray()) {
            const auto& mounts = code->_position.*row.mounts;
            if (!mounts.empty()) mount = mounts.front().get();
        } else {
            mount = (code->_position.*row.mount).get();
        }
        std::cout << "fitted " << KeyName(kind) << " " << FittedModel(mount) << "\n";
    }
    // The accent light is searched for by name below the rig; when the object or its Light is
    // missing, the colour prints as "-".
    Transform* accent = code->transform()->FindDeep(content::trucks::kAccentLightName);
    Light* light = accent ? accent->gameObject()->GetComponent<Light>() : nullptr;
    std::cout << "fitted colours body " << (code->BodyMat ? ColourText(code->BodyMat->color) : "-") << " glass "
              << (code->GlassMat ? ColourText(code->GlassMat->color) : "-") << " light "
              << (light ? ColourText(light->color) : "-") << std::endl;
    return true;
}

}  // namespace

std::vector<Command> GarageCommands(Driver&) {
    return {
        {"garage", {}, "", "print the garage's shown truck, its price, ownership and kilometres", Garage},
        {"fitted", {}, "", "print the player truck's fitted accessories and its body, glass and light colours",
         OnPlayerTruck(Fitted)},
    };
}

}  // namespace tollvane::cli
