#pragma once
// What the garage's glass and light colour pickers share: a colour list, the
// per-truck key "carglass" + suffix (one key for both pickers), and the rule
// that a change to a colour other than colour 0 and other than the saved one
// costs 700 coins. Each picker colours its own target of the truck.

#include <string>
#include <vector>

#include "engine/core/Behaviour.h"
#include "engine/core/GameObject.h"
#include "engine/math/Math.h"
#include "game/garage/vehicleList.h"

class GarageManager;

class CarColorPicker : public engine::Behaviour {
public:
    // Coins a charged change costs.
    static constexpr int kChangePrice = 700;

    // The picker's colours; index 0 is the free default colour.
    std::vector<engine::Color> CarColor;
    // The truck catalogue, for the per-truck key suffix.
    engine::Ref<vehicleList> Cars;
    // The garage, whose coin label (and copy of the balance) the picker refreshes.
    engine::Ref<GarageManager> garage;
    // The confirmation panel and the panel shown when the coins do not cover a change.
    engine::Ref<engine::GameObject> buyPanel;
    engine::Ref<engine::GameObject> goldErrorPanel;
    // The colour index last chosen with SetColor.
    int id = 0;

    // Chooses colour `id` and shows the confirmation panel.
    void SetColor(int id);
    // Confirms the chosen colour for the truck stored under "CarID": charges a
    // change, stores the index and colours the target.
    void buy();
    // "[" + NameLogo + "]" of truck `carid` of Cars.
    std::string IdToname(int carid) const;

protected:
    // Number of trucks the picker has a target for.
    virtual std::size_t TargetCount() const = 0;
    // Whether truck `truck` has a target.
    virtual bool HasTarget(int truck) const = 0;
    // Colours the target of truck `truck`.
    virtual void Paint(int truck, const engine::Color& color) = 0;
    // The picker's name in warnings.
    virtual const char* PickerName() const = 0;
};
