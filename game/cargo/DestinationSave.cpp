#include "game/cargo/DestinationSave.h"

#include "engine/prefs/PlayerPrefs.h"

using namespace engine;

void DestinationSave::Awake() {
    // A destroyed Instance (of a scene that was unloaded) reads as none, so the
    // first copy created in each scene takes over.
    if (Instance && Instance.get() != this) {
        Destroy(gameObject());
        return;
    }
    Instance = this;
    LoadDestination();
}

void DestinationSave::ShowOnly(int index) {
    for (std::size_t i = 0; i < destinations.size(); ++i)
        if (GameObject* d = destinations[i].get()) d->SetActive(static_cast<int>(i) == index);
}

void DestinationSave::LoadDestination() {
    if (destinations.empty()) return;
    const int index = PlayerPrefs::GetInt(SaveKey, -1);
    // An index outside the array (a stored value from a scene with more destinations) shows none.
    ShowOnly(index >= 0 && index < static_cast<int>(destinations.size()) ? index : -1);
}

void DestinationSave::SelectDestination(int index) {
    if (index < 0 || index >= static_cast<int>(destinations.size())) {
        Debug::LogWarning("شماره مقصد معتبر نیست.", this);
        return;
    }
    ShowOnly(index);
    PlayerPrefs::SetInt(SaveKey, index);
    PlayerPrefs::Save();
}

void DestinationSave::ClearSavedDestination() {
    PlayerPrefs::DeleteKey(SaveKey);
    PlayerPrefs::Save();
}

void DestinationSave::CompleteDestination(int index) {
    if (index < 0 || index >= static_cast<int>(destinations.size())) return;
    if (GameObject* d = destinations[static_cast<std::size_t>(index)].get()) d->SetActive(false);
    PlayerPrefs::DeleteKey(SaveKey);
    PlayerPrefs::Save();
}
