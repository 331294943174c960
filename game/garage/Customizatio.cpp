#include "game/garage/Customizatio.h"

#include "engine/Engine.h"
#include "game/garage/GarageManager.h"

namespace {
void Show(const engine::Ref<engine::GameObject>& o, bool on) {
    if (engine::GameObject* go = o.get()) go->SetActive(on);
}
}  // namespace

void Customizatio::StartHeight() {
    Show(PanelHeight, true);
    Show(ConfirmButton, true);
    Show(MenuItem, false);
    // The panel edits the truck shown now, from its stored settings.
    if (Rovan_Customizer* c = cr.get()) c->Load();
}

void Customizatio::EndHeight() {
    Show(PanelHeight, false);
    Show(ConfirmButton, false);
    Show(MenuItem, true);
    if (Rovan_Customizer* c = cr.get()) c->Load();
}

// The customiser's save as this game charges it: the settings are stored only
// when the garage has debited the height change; otherwise they go back to
// the stored ones, the panel stays open and the go-to-shop prompt answers.
void Rovan_Customizer::SaveCustomization() {
    GarageManager* g = garage.get();
    if (!g) {
        Save();
        return;
    }
    if (g->TryBuyHeight()) {
        Save();
        if (Customizatio* panel = cus.get()) panel->EndHeight();
        return;
    }
    engine::Debug::Log("notBuy", this);
    Load();
    g->StartShop();
}
