// The virtual-camera rig: extensions change the camera state after the stage
// they act on, and the rig puts the camera at the final state.

#include <gtest/gtest.h>

#include "engine/Engine.h"
#include "engine/render/Camera.h"
#include "engine/render/CameraRig.h"
#include "tests/support/CoreWorldTest.h"

using namespace engine;

namespace {

// Pins the camera height at the last stage, as the driving scene's lock does.
class LockHeight : public CameraExtension {
public:
    void PostPipelineStageCallback(VirtualCamera&, CameraStage stage, CameraState& state, float) override {
        if (stage == CameraStage::Finalize) state.RawPosition.y = height;
    }
    float height = 10;
};

// Records the height the state has after each stage, once every extension before it has run.
class Probe : public CameraExtension {
public:
    void PostPipelineStageCallback(VirtualCamera& vcam, CameraStage stage, CameraState& state, float dt) override {
        seen.push_back({static_cast<int>(stage), state.RawPosition.y});
        cameras.push_back(&vcam);
        deltas.push_back(dt);
    }
    std::vector<std::pair<int, float>> seen;
    std::vector<VirtualCamera*> cameras;
    std::vector<float> deltas;
};

class CameraRigTest : public testing_support::CoreWorldTest {
protected:
    void SetUp() override {
        CoreWorldTest::SetUp();
        Tags::Define("MainCamera");
        camera = GameObject::Create("Main Camera")->AddComponent<Camera>();
        camera->gameObject()->SetTag("MainCamera");
        GameObject* rig = GameObject::Create("Rig");
        rig->transform()->SetPositionAndRotation({3, 25, -7}, math::Euler(20, 90, 0));
        vcam = rig->AddComponent<VirtualCamera>();
        lock = rig->AddComponent<LockHeight>();
        probe = rig->AddComponent<Probe>();
    }
    Camera* camera = nullptr;
    VirtualCamera* vcam = nullptr;
    LockHeight* lock = nullptr;
    Probe* probe = nullptr;
};

TEST_F(CameraRigTest, HeightIsPinnedOnlyAtTheLastStage) {
    vcam->UpdateCameraState(0.5f);
    EXPECT_EQ(probe->seen, (std::vector<std::pair<int, float>>{{0, 25}, {1, 25}, {2, 25}, {3, 10}}));
    EXPECT_EQ(probe->cameras, (std::vector<VirtualCamera*>(4, vcam)));
    EXPECT_EQ(probe->deltas, (std::vector<float>(4, 0.5f)));
    EXPECT_EQ(vcam->State().RawPosition, (Vector3{3, 10, -7}));
    EXPECT_EQ(lock->virtualCamera(), vcam);
}

TEST_F(CameraRigTest, RigPutsTheCameraAtTheChangedStateEveryFrame) {
    Step();
    const Vector3 p = camera->transform()->position();
    EXPECT_FLOAT_EQ(p.x, 3);
    EXPECT_FLOAT_EQ(p.y, 10);
    EXPECT_FLOAT_EQ(p.z, -7);
    EXPECT_LT(math::Angle(camera->transform()->rotation(), math::Euler(20, 90, 0)), 0.01f);

    lock->SetEnabled(false);  // a disabled extension takes no part
    Step();
    EXPECT_FLOAT_EQ(camera->transform()->position().y, 25);
}

}  // namespace
