#pragma once
// A camera-rig extension that pins the camera's height once the rig has
// worked out the rest of its state.

#include "engine/render/CameraRig.h"

class CustomLockCameraY : public engine::CameraExtension {
public:
    // Lock the camera's Y position to this value.
    float m_YPosition = 10.0f;

    // At the last stage the raw position's height becomes m_YPosition.
    void PostPipelineStageCallback(engine::VirtualCamera& vcam, engine::CameraStage stage, engine::CameraState& state,
                                   float deltaTime) override;
};
