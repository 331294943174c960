// The garage's customisation of the shown truck: putting its saved look back.

#include <array>

#include "engine/Engine.h"
#include "engine/prefs/PlayerPrefs.h"
#include "game/garage/CarCode.h"
#include "game/garage/GarageManager.h"
#include "game/garage/PrefKeys.h"

using engine::PlayerPrefs;

namespace {

// The order in which the saved accessories go back on the shown truck.
constexpr std::array<AccessoryKind, kAccessoryKindCount> kReapplyOrder = {
    AccessoryKind::Egzoz, AccessoryKind::Plack, AccessoryKind::Farman, AccessoryKind::Barband, AccessoryKind::topy,
    AccessoryKind::topyJ, AccessoryKind::light, AccessoryKind::Meh,    AccessoryKind::Police,  AccessoryKind::Wheel,
    AccessoryKind::Wheelr, AccessoryKind::pich, AccessoryKind::pichJ,
};

}  // namespace

void GarageManager::CheckUpgrades() {
    CarManager1* shown = carcode.get();
    CarCode* code = shown ? shown->GetComponent<CarCode>() : nullptr;
    if (!code) return;
    const std::string suffix = IdToname(ID);
    for (AccessoryKind kind : kReapplyOrder) {
        int n = PlayerPrefs::GetInt(prefkeys::SelectedCar(kind, suffix), 0);
        if (n == -1) n = 0;
        code->Fit(kind, n);  // an index the truck lacks fits nothing and is reported
    }
}
