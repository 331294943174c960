#pragma once
// The truck catalogue of a scene: an ordered list of truck templates; a
// truck's id is its index here.

#include <vector>

#include "engine/core/Behaviour.h"
#include "engine/core/GameObject.h"

class vehicleList : public engine::Behaviour {
public:
    std::vector<engine::Ref<engine::GameObject>> vehicles;

    // Number of entries (empty ones included).
    int count() const { return static_cast<int>(vehicles.size()); }
};
