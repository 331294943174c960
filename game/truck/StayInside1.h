#pragma once
// A minimap icon under the object it marks: follows it across the map and is
// kept within the minimap's radius around the minimap camera.

#include "engine/Engine.h"

class StayInside1 : public engine::Behaviour {
public:
    engine::Ref<engine::GameObject> MinimapCam;
    float MiniMapSize = 0;

    // Finds the object tagged "MiniMapCamera".
    void Start() override;
    // Over the parent's x and z, at its own height.
    void Update() override;
    // Pulled back onto the minimap's sphere when it strays past it.
    void LateUpdate() override;
};
