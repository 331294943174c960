#pragma once
// Every preference key of the garage and the player's progress. The per-truck
// keys are built here and only here: callers pass the truck's suffix
// ("[" + NameLogo + "]", see TruckSuffix) and never assemble key text themselves.

#include <string>

#include "game/garage/AccessoryKind.h"

class vehicleList;

namespace prefkeys {

// Global keys.
inline constexpr const char* kCurrency = "currency";
inline constexpr const char* kFakeGold = "FakeGold";
inline constexpr const char* kBasicValuesGiven = "BasicValuesGiven";
inline constexpr const char* kCarID = "CarID";
inline constexpr const char* kHasCarSave = "HasCarSave";
inline constexpr const char* kSavedCarPosX = "SavedCarPosX";
inline constexpr const char* kSavedCarPosY = "SavedCarPosY";
inline constexpr const char* kSavedCarPosZ = "SavedCarPosZ";
inline constexpr const char* kSavedCarRotX = "SavedCarRotX";
inline constexpr const char* kSavedCarRotY = "SavedCarRotY";
inline constexpr const char* kSavedCarRotZ = "SavedCarRotZ";
inline constexpr const char* kSavedCarID = "SavedCarID";
inline constexpr const char* kTruckNeedsUpright = "TruckNeedsUpright";

// "[" + nameLogo + "]": the suffix of every per-truck garage key.
std::string SuffixOf(const std::string& nameLogo);
// The suffix of catalogue entry `carid` (the CarManager1 on template number
// `carid`). Throws std::out_of_range for a missing catalogue, an index outside
// it, an empty entry or a template without CarManager1.
std::string TruckSuffix(const vehicleList* list, int carid);

// Per-truck keys; `suffix` comes from TruckSuffix.
std::string CarBought(const std::string& suffix);
std::string KindBought(AccessoryKind kind, const std::string& suffix, int variant);
std::string SelectedCar(AccessoryKind kind, const std::string& suffix);
std::string SaveCar(AccessoryKind kind, const std::string& suffix);
std::string SelectedCarColor(const std::string& suffix);
std::string CarGlass(const std::string& suffix);
// The odometer key takes the bare key name, without brackets.
std::string TruckOdometer(const std::string& nameLogo);

}  // namespace prefkeys
