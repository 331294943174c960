/*
 * Shows one of two camera objects and hides the other; with either reference unset, Ready() logs
 * an error and nothing is switched.
 */
#include "game/truck/ScriptSwitchCamera.h"

using namespace engine;

bool ScriptSwitchCamera::Ready() const {
    if (MainCamera && RingCamera) return true;
    Debug::LogError("ScriptSwitchCamera: دوربینها در Inspector تنظیم نشدهاند.", this);
    return false;
}

void ScriptSwitchCamera::SwitchTOMain() {
    if (!Ready()) return;
    // Activated before the other is hidden, so there is no moment without an active camera object.
    MainCamera->SetActive(true);
    RingCamera->SetActive(false);
    Debug::Log("MainCamera فعال شد.");
}

void ScriptSwitchCamera::SwitchToNoise() {
    if (!Ready()) return;
    RingCamera->SetActive(true);
    MainCamera->SetActive(false);
    Debug::Log("RingCamera فعال شد.");
}
