/*
 * Handles the charge and the stored choice for a truck's colour, and leaves the colouring itself
 * to the derived picker. SetColor only remembers an index and opens the panel; buy then checks the
 * colour, the truck and the key before it touches coins, so a refused choice leaves balance and
 * preferences as they were.
 */
#include "game/garage/CarColorPicker.h"

#include <cstdint>
#include <stdexcept>

#include "engine/Engine.h"
#include "engine/prefs/PlayerPrefs.h"
#include "game/garage/GarageManager.h"
#include "game/garage/PrefKeys.h"

using engine::PlayerPrefs;

void CarColorPicker::SetColor(int colour) {
    id = colour;
    if (engine::GameObject* p = buyPanel.get()) p->SetActive(true);
}

std::string CarColorPicker::IdToname(int carid) const { return prefkeys::TruckSuffix(Cars.get(), carid); }

void CarColorPicker::buy() {
    if (engine::GameObject* p = buyPanel.get()) p->SetActive(false);
    const int truck = PlayerPrefs::GetInt(prefkeys::kCarID, 0);
    const std::string who = std::string(PickerName()) + ": ";
    if (id < 0 || static_cast<std::size_t>(id) >= CarColor.size()) {
        engine::Debug::LogWarning(who + "there is no colour " + std::to_string(id) + " (" +
                                      std::to_string(CarColor.size()) + " colours); nothing changed",
                                  this);
        return;
    }
    // The range test must come first, because the derived pickers index their lists with the truck
    // number unchecked.
    if (truck < 0 || static_cast<std::size_t>(truck) >= TargetCount() || !HasTarget(truck)) {
        engine::Debug::LogWarning(who + "truck " + std::to_string(truck) + " has nothing to colour; nothing changed",
                                  this);
        return;
    }
    std::string key;
    try {
        key = prefkeys::CarGlass(IdToname(truck));
    } catch (const std::out_of_range& e) {
        engine::Debug::LogWarning(who + e.what() + "; nothing changed", this);
        return;
    }
    const int saved = PlayerPrefs::GetInt(key, 0);
    // Colour 0 or the saved colour skips the charge but is still stored and painted below.
    if (saved != id && id != 0) {
        // With 1000 coins 300 are left; with 650 the result is -50 and nothing is stored.
        const std::int64_t left = static_cast<std::int64_t>(GarageManager::FakeGold()) - kChangePrice;
        if (left < 0) {
            if (engine::GameObject* p = goldErrorPanel.get()) p->SetActive(true);
            return;
        }
        GarageManager::SetFakeGold(static_cast<int>(left));
        // The garage's copy and label follow every coin change.
        if (GarageManager* g = garage.get()) g->LoadPlayerBasicValues();
    }
    PlayerPrefs::SetInt(key, id);
    Paint(truck, CarColor[static_cast<std::size_t>(id)]);
}
