/*
 * Shows and hides the settings panel through one checked lookup, which throws an exception naming
 * the field when no panel is assigned.
 */
#include "game/app/setting.h"

#include "engine/Engine.h"

using namespace engine;

namespace {
GameObject& PanelOf(const Ref<GameObject>& panel) {
    if (!panel) throw EngineException("The variable panelsetting of setting has not been assigned.");
    return *panel.get();
}
}  // namespace

void setting::opensetting() { PanelOf(panelsetting).SetActive(true); }

void setting::closesetting() { PanelOf(panelsetting).SetActive(false); }
