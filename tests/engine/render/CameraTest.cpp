// Which camera is the main one: the first enabled camera of an active object
// tagged "MainCamera", in creation order.

#include <gtest/gtest.h>

#include "engine/Engine.h"
#include "engine/render/Camera.h"
#include "tests/support/CoreWorldTest.h"

using namespace engine;

namespace {

// Creates cameras one after another and asks Camera::main() again as they are disabled, hidden,
// shown and destroyed. The order of the Make calls decides the expected answers, so moving one
// changes them.
class CameraTest : public testing_support::CoreWorldTest {
protected:
    void SetUp() override {
        CoreWorldTest::SetUp();
        // Runs before each test body because Make tags objects with this name.
        Tags::Define("MainCamera");
    }
    static Camera* Make(const std::string& name, bool tagged) {
        Camera* c = GameObject::Create(name)->AddComponent<Camera>();
        if (tagged) c->gameObject()->SetTag("MainCamera");
        return c;
    }
};

TEST_F(CameraTest, MainIsTheFirstEnabledTaggedCameraOfAnActiveObject) {
    EXPECT_EQ(Camera::main(), nullptr);
    Make("Untagged", false);
    EXPECT_EQ(Camera::main(), nullptr) << "a camera without the tag is never the main one";
    Camera* disabled = Make("Disabled", true);
    disabled->SetEnabled(false);
    Camera* hidden = Make("Hidden", true);
    hidden->gameObject()->SetActive(false);
    // The third tagged camera, yet the expected main one: Disabled and Hidden come earlier but
    // each fails one condition.
    Camera* first = Make("First", true);
    Camera* second = Make("Second", true);
    EXPECT_EQ(Camera::main(), first);
    EXPECT_EQ(Camera::current(), first);

    first->SetEnabled(false);
    EXPECT_EQ(Camera::main(), second);
    hidden->gameObject()->SetActive(true);
    EXPECT_EQ(Camera::main(), hidden) << "created before the second";
    DestroyImmediate(hidden->gameObject());
    DestroyImmediate(second->gameObject());
    // What is left is Untagged, which has no tag, and Disabled and First, both switched off.
    EXPECT_EQ(Camera::main(), nullptr);
}

}  // namespace
