/*
 * Builds the text under which per-truck values are stored. TruckSuffix turns a catalogue index
 * into a bracketed suffix, and the key builders join it to fixed words and, for accessories, the
 * kind's name. The suffix comes from NameLogo and not from the index, so reordering the catalogue
 * keeps each truck's keys, while two templates with the same NameLogo share theirs.
 */
#include "game/garage/PrefKeys.h"

#include <stdexcept>

#include "engine/Engine.h"
#include "game/garage/CarManager1.h"
#include "game/garage/vehicleList.h"

namespace prefkeys {

std::string SuffixOf(const std::string& nameLogo) { return "[" + nameLogo + "]"; }

std::string TruckSuffix(const vehicleList* list, int carid) {
    if (engine::IsNone(list)) throw std::out_of_range("truck key name: no truck catalogue");
    const auto& v = list->vehicles;
    // The sign is tested first, because the cast would turn a negative id into a huge index.
    if (carid < 0 || static_cast<std::size_t>(carid) >= v.size())
        throw std::out_of_range("truck key name: truck id " + std::to_string(carid) + " is outside the catalogue of " +
                                std::to_string(v.size()));
    engine::GameObject* truck = v[static_cast<std::size_t>(carid)].get();
    if (!truck) throw std::out_of_range("truck key name: catalogue entry " + std::to_string(carid) + " is empty");
    auto* info = truck->GetComponent<CarManager1>();
    if (!info)
        throw std::out_of_range("truck key name: truck '" + truck->name() + "' carries no CarManager1");
    return SuffixOf(info->NameLogo);
}

std::string CarBought(const std::string& suffix) { return "CarBought" + suffix; }
std::string KindBought(AccessoryKind kind, const std::string& suffix, int variant) {
    // The closing bracket keeps name and variant apart: "[T1]2" and "[T]12" differ, where bare
    // names would both give "T12".
    return std::string(KeyName(kind)) + "Bought" + suffix + std::to_string(variant);
}
std::string SelectedCar(AccessoryKind kind, const std::string& suffix) {
    return "SelectedCar" + std::string(KeyName(kind)) + suffix;
}
std::string SaveCar(AccessoryKind kind, const std::string& suffix) {
    return "saveCar" + std::string(KeyName(kind)) + suffix;
}
std::string SelectedCarColor(const std::string& suffix) { return "SelectedCarColor" + suffix; }
std::string CarGlass(const std::string& suffix) { return "carglass" + suffix; }
std::string TruckOdometer(const std::string& nameLogo) { return "TruckOdometer_" + nameLogo; }

}  // namespace prefkeys
