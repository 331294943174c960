#include "game/garage/GarageManager.h"

#include "engine/prefs/PlayerPrefs.h"

int GarageManager::FakeGold() { return engine::PlayerPrefs::GetInt("currency", 0); }
