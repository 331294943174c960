#pragma once
// Locks the garage while the stored truck lies overturned ("TruckNeedsUpright"
// is 1): shows a warning panel and makes the listed buttons non-interactable;
// once the flag clears it hides the panel and gives each button back the
// interactable state it had when this component was created.

#include <string>
#include <vector>

#include "engine/Engine.h"
#include "engine/ui/Button.h"

class GarageRolloverPanelPersistence : public engine::Behaviour {
public:
    engine::Ref<engine::GameObject> rolloverPanel;
    std::vector<std::string> panelNames = {"RolloverWarningPanel", "RolloverPanel",    "TruckOverturnedPanel",
                                           "OverturnedPanel",      "PanelRollover",    "Panel_Overturned",
                                           "PanelTruckOverturned", "TruckRolloverPanel", "Panel_Varonegi",
                                           "VaronegiPanel",        "PanelVaronegi",    "Panel_Varun",
                                           "Panel_WarningRollover"};
    std::vector<engine::Ref<engine::Button>> buttonsToDisable;
    std::vector<bool> originalInteractable;
    bool hasCachedButtons = false;
    bool lastLockedState = false;
    bool loggedPanelMissing = false;

    // Caches the buttons' states, finds the panel and applies the lock once.
    void Awake() override;
    // Looks for a lost panel again and follows the flag.
    void Update() override;

    // Whether the stored truck lies overturned.
    static bool Locked();
    // Whether listed button `i` may be interactable as far as the lock is
    // concerned: the state it had when cached, while unlocked; never while locked.
    bool AllowsInteractable(std::size_t i) const;

private:
    void CacheOriginalButtonStates();
    void FindPanel();
    void RefreshState(bool force);
};
