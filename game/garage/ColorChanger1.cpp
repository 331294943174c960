#include "game/garage/ColorChanger1.h"

#include "engine/Engine.h"
#include "game/garage/GarageManager.h"

bool ColorChanger1::HasTarget(int truck) const { return CarLight[static_cast<std::size_t>(truck)].get() != nullptr; }

void ColorChanger1::Paint(int truck, const engine::Color& color) {
    engine::Light* light = CarLight[static_cast<std::size_t>(truck)].get();
    light->color = color;
    // The truck the garage shows is a copy made before the change: its light
    // of the same name takes the colour too.
    GarageManager* g = garage.get();
    engine::GameObject* shown = g && g->ID == truck ? g->tempCar.get() : nullptr;
    if (!shown) return;
    if (engine::Transform* t = shown->transform()->FindDeep(light->gameObject()->name()))
        if (auto* copy = t->gameObject()->GetComponent<engine::Light>()) copy->color = color;
}
