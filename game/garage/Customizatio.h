#pragma once
// The garage's suspension-height panel: opens and closes it; closing puts the
// stored settings back on the vehicle the customiser edits.

#include "engine/core/Behaviour.h"
#include "engine/core/GameObject.h"
#include "engine/vehicle/Rovan_Customizer.h"

class Customizatio : public engine::Behaviour {
public:
    engine::Ref<engine::GameObject> PanelHeight;
    // Bound to the customiser's charged save (Rovan_Customizer::SaveCustomization).
    engine::Ref<engine::GameObject> ConfirmButton;
    engine::Ref<engine::GameObject> MenuItem;
    // The customiser whose settings the panel edits.
    engine::Ref<Rovan_Customizer> cr;

    // Shows the panel and its confirm button, hides the garage menu.
    void StartHeight();
    // Hides them, shows the menu and loads the stored settings back.
    void EndHeight();
};
