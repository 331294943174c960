/*
 * Writes the automatic-gear flag and the panel's visibility as opposites, skipping whichever
 * reference is missing; without a toggle the switch handler changes nothing.
 */
#include "game/truck/gear.h"

#include "engine/Engine.h"
#include "engine/vehicle/Rovan_Settings.h"

void gear::Start() {
    if (rovan) rovan->useAutomaticGear = true;
    if (engine::GameObject* p = gearpanel.get()) p->SetActive(false);
}

void gear::StartDasti() {
    engine::Toggle* t = toggle.get();
    if (!t) return;
    const bool manual = t->isOn();
    if (engine::GameObject* p = gearpanel.get()) p->SetActive(manual);
    if (rovan) rovan->useAutomaticGear = !manual;
}
