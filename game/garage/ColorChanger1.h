#pragma once
// The garage's light colour picker: colours the light of the truck. It shares
// the stored colour key with the glass picker.

#include <vector>

#include "engine/render/Light.h"
#include "game/garage/CarColorPicker.h"

class ColorChanger1 : public CarColorPicker {
public:
    // The light of each truck (on the truck's template), by truck index.
    std::vector<engine::Ref<engine::Light>> CarLight;

protected:
    std::size_t TargetCount() const override { return CarLight.size(); }
    bool HasTarget(int truck) const override;
    void Paint(int truck, const engine::Color& color) override;
    const char* PickerName() const override { return "ColorChanger1"; }
};
