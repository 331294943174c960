#pragma once
// A minimap camera that follows the player's truck from above: over its
// position at its own height, turned with its heading, pitched 30 degrees.

#include "engine/Engine.h"

class Mine1 : public engine::Behaviour {
public:
    // The truck, looked up every frame.
    engine::Ref<engine::GameObject> Gamer;

    // Follows the object tagged "CarPlayer" after the frame's updates.
    void LateUpdate() override;
};
