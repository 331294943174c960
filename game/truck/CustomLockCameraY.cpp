/*
 * Overwrites only the height, and only at the Finalize stage, so x and z keep what the rig
 * computed.
 */
#include "game/truck/CustomLockCameraY.h"

void CustomLockCameraY::PostPipelineStageCallback(engine::VirtualCamera&, engine::CameraStage stage,
                                                  engine::CameraState& state, float) {
    if (stage == engine::CameraStage::Finalize) state.RawPosition.y = m_YPosition;
}
