#pragma once
// The chosen destination of the scene (one per scene): keeps its index under
// "SelectedDestination" and shows only that destination object.

#include <vector>

#include "engine/Engine.h"

class DestinationSave : public engine::Behaviour {
public:
    static inline engine::Ref<DestinationSave> Instance;
    std::vector<engine::Ref<engine::GameObject>> destinations;  // the scene's destinations
    static constexpr const char* SaveKey = "SelectedDestination";

    // Takes over Instance (a second copy in the same scene destroys itself) and shows the stored choice.
    void Awake() override;

    // Shows the stored destination only, or none when nothing valid is stored.
    void LoadDestination();
    // Chooses destination `index`: shows only it and stores it.
    void SelectDestination(int index);
    // Forgets the stored choice; the destination objects are left as they are.
    void ClearSavedDestination();
    // Hides destination `index` and forgets the stored choice.
    void CompleteDestination(int index);

private:
    void ShowOnly(int index);
};
