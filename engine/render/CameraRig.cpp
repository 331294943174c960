/*
 * Works out a camera pose once a frame and copies it onto the camera it drives. LateUpdate calls
 * UpdateCameraState, which fills a local state from this object's transform and passes it by
 * reference through the extensions, stage by stage. The result is then checked and written to the
 * output camera.
 */
#include "engine/render/CameraRig.h"

#include "engine/core/GameObject.h"
#include "engine/core/Time.h"
#include "engine/render/Camera.h"

namespace engine {

void CameraExtension::PostPipelineStageCallback(VirtualCamera&, CameraStage, CameraState&, float) {}

VirtualCamera* CameraExtension::virtualCamera() const { return GetComponent<VirtualCamera>(); }

Camera* VirtualCamera::Output() const {
    if (Camera* c = outputCamera.get()) return c;
    return Camera::main();
}

const CameraState& VirtualCamera::UpdateCameraState(float deltaTime) {
    // Built apart and stored at the end, so an extension that calls State() during the run still
    // sees the previous run's state.
    CameraState s;
    s.RawPosition = transform()->position();
    s.RawOrientation = transform()->rotation();
    if (Camera* c = Output()) s.fieldOfView = c->fieldOfView;
    // Extensions are gathered once per run; one that goes away during the run is skipped.
    std::vector<Ref<CameraExtension>> extensions;
    for (CameraExtension* e : GetComponents<CameraExtension>()) extensions.emplace_back(e);
    for (int stage = 0; stage <= static_cast<int>(CameraStage::Finalize); ++stage) {
        for (auto& r : extensions) {
            CameraExtension* e = r.get();
            if (!e || !e->enabled()) continue;
            e->PostPipelineStageCallback(*this, static_cast<CameraStage>(stage), s, deltaTime);
        }
    }
    state_ = s;
    return state_;
}

void VirtualCamera::LateUpdate() {
    const CameraState& s = UpdateCameraState(Time::deltaTime);
    Camera* c = Output();
    if (!c) return;
    // A pose with a NaN or infinite part is dropped whole and the camera stays put; the field of
    // view is judged separately.
    if (math::IsFinite(s.RawPosition) && math::IsFinite(s.RawOrientation))
        c->transform()->SetPositionAndRotation(s.RawPosition, s.RawOrientation);
    if (std::isfinite(s.fieldOfView)) c->fieldOfView = s.fieldOfView;
}

}  // namespace engine
