#pragma once
// The virtual-camera rig: a virtual camera works out a camera state every
// frame in a pipeline of stages; extensions on its object may change the state
// after each stage; then the rig puts the camera it drives at the final state.

#include <vector>

#include "engine/core/Behaviour.h"
#include "engine/core/Ref.h"
#include "engine/math/Math.h"

namespace engine {

class Camera;
class VirtualCamera;

// The pipeline's stages, in the order they run.
enum class CameraStage { Body = 0, Aim = 1, Noise = 2, Finalize = 3 };

struct CameraState {
    Vector3 RawPosition{0, 0, 0};
    Quaternion RawOrientation{1, 0, 0, 0};
    float fieldOfView = 60.0f;
};

// Base of the rig's extensions: a component on the virtual camera's object.
class CameraExtension : public Behaviour {
public:
    // Called after each stage of the virtual camera's pipeline with the state
    // so far; may change it. The default changes nothing.
    virtual void PostPipelineStageCallback(VirtualCamera& vcam, CameraStage stage, CameraState& state,
                                           float deltaTime);
    // The virtual camera on this object, or none.
    VirtualCamera* virtualCamera() const;
};

class VirtualCamera : public Behaviour {
public:
    // The camera this rig drives; none: the main camera.
    Ref<Camera> outputCamera;

    // The state of the last pipeline run.
    const CameraState& State() const { return state_; }
    // Runs the pipeline: the state starts from this object's pose (and the
    // output camera's field of view); after every stage each enabled extension
    // on this object gets its hook, in component order. Returns the final state.
    const CameraState& UpdateCameraState(float deltaTime);
    // Runs the pipeline and puts the output camera at the final state.
    void LateUpdate() override;

private:
    Camera* Output() const;
    CameraState state_;
};

}  // namespace engine
