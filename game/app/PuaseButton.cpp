/*
 * Stops and restarts scaled game time along with the pause panel; the time scale is set first,
 * before a missing panel throws.
 */
#include "game/app/PuaseButton.h"

#include "engine/Engine.h"

using namespace engine;

namespace {
GameObject& PanelOf(const Ref<GameObject>& panel) {
    if (!panel) throw EngineException("The variable Panel_Puase of PuaseButton has not been assigned.");
    return *panel.get();
}
}  // namespace

void PuaseButton::pause() {
    Time::timeScale = 0;
    PanelOf(Panel_Puase).SetActive(true);
}

void PuaseButton::resume() {
    Time::timeScale = 1;
    PanelOf(Panel_Puase).SetActive(false);
}
