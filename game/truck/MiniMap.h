#pragma once
// A minimap camera that follows the player's truck from above: over its
// position at its own height, turned with its heading, pitched 90 degrees.

#include "engine/Engine.h"

class MiniMap : public engine::Behaviour {
public:
    // The truck, looked up every frame.
    engine::Ref<engine::GameObject> player;

    // Follows the object tagged "CarPlayer" after the frame's updates.
    void LateUpdate() override;
};
