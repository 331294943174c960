/*
 * Recolours the listed material object itself; CarColorPicker::buy has already range-checked the
 * truck index.
 */
#include "game/garage/ColorChanger.h"

bool ColorChanger::HasTarget(int truck) const { return CarMaterial[static_cast<std::size_t>(truck)] != nullptr; }

void ColorChanger::Paint(int truck, const engine::Color& color) {
    CarMaterial[static_cast<std::size_t>(truck)]->color = color;
}
