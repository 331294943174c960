#pragma once
// The garage's glass colour picker: colours the glass material of the truck.

#include <vector>

#include "engine/render/Material.h"
#include "game/garage/CarColorPicker.h"

class ColorChanger : public CarColorPicker {
public:
    // The glass material of each truck, by truck index.
    std::vector<engine::MaterialPtr> CarMaterial;

protected:
    std::size_t TargetCount() const override { return CarMaterial.size(); }
    bool HasTarget(int truck) const override;
    void Paint(int truck, const engine::Color& color) override;
    const char* PickerName() const override { return "ColorChanger"; }
};
