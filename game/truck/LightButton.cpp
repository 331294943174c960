/*
 * Start resolves the light once by tag, and the pointer handlers then only switch it. If no tagged
 * object with a light turns up, Start leaves targetLight as it was, and an empty one makes both
 * handlers do nothing.
 */
#include "game/truck/LightButton.h"

#include "engine/Engine.h"

using namespace engine;

void LightButton::Start() {
    GameObject* go = nullptr;
    try {
        go = GameObject::FindWithTag(lightTag);
    } catch (const EngineException&) {
        go = nullptr;  // an undefined tag finds nothing
    }
    if (!go) return;
    if (Light* l = go->GetComponent<Light>()) {
        targetLight = l;
        l->SetEnabled(false);
    }
}

void LightButton::OnPointerDown(PointerEventData&) {
    if (Light* l = targetLight.get()) l->SetEnabled(true);
}

void LightButton::OnPointerUp(PointerEventData&) {
    if (Light* l = targetLight.get()) l->SetEnabled(false);
}
