// Bodies put down by hand into or onto others: they are moved apart, beside
// each other, and nothing is thrown.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "engine/physics/Collider.h"
#include "engine/physics/Rigidbody.h"
#include "engine/physics/WheelCollider.h"
#include "tests/support/CoreWorldTest.h"

using namespace engine;

namespace {

class PlacementTest : public testing_support::CoreWorldTest {
protected:
    void SetUp() override {
        CoreWorldTest::SetUp();
        GameObject* g = GameObject::Create("Ground");
        g->transform()->SetPosition({0, -0.5f, 0});
        g->AddComponent<BoxCollider>()->SetSize({200, 1, 200});
    }
    // A truck-sized body on four wheels (4.5 t, its box 0.6 m to 2.8 m above its
    // origin), standing on the ground at `x`.
    static Rigidbody* Truck(const std::string& name, float x) {
        GameObject* go = GameObject::Create(name);
        go->transform()->SetPosition({x, 0, 0});
        auto* box = go->AddComponent<BoxCollider>();
        box->SetSize({2.5f, 2.2f, 8});
        box->SetCenter({0, 1.7f, 0});
        auto* rb = go->AddComponent<Rigidbody>();
        rb->SetMass(4500);
        rb->SetCenterOfMass({0, 0.7f, 0});
        for (float wx : {-1.05f, 1.05f})
            for (float wz : {-2.4f, 2.8f}) {
                GameObject* w = GameObject::Create("Wheel", go->transform());
                w->transform()->SetLocalPosition({wx, 0.75f, wz});
                auto* wheel = w->AddComponent<WheelCollider>();
                wheel->radius = 0.52f;
                wheel->suspensionDistance = 0.3f;
                wheel->suspensionSpring.spring = 160000;
                wheel->suspensionSpring.damper = 14000;
                wheel->brakeTorque = 9000;
            }
        return rb;
    }
    static bool Overlap(Rigidbody* a, Rigidbody* b) {
        Bounds x = a->GetComponent<BoxCollider>()->bounds(), y = b->GetComponent<BoxCollider>()->bounds();
        x.extents -= Vector3(0.05f);
        y.extents -= Vector3(0.05f);
        return x.Intersects(y);
    }
};

TEST_F(PlacementTest, ABodyPutIntoAnotherIsMovedOutBesideItWithoutGainingSpeed) {
    struct Case {
        const char* what;
        Vector3 at;     // where the second body is put, next to the first at the origin
        int placings;   // how many steps it is put there again (a peer's records do so every frame)
        float top;      // the highest either may stand: on the ground, or on the other's roof
    };
    const Case cases[] = {
        {"exactly where the first stands, again and again", {0, 0, 0}, 150, 0.1f},
        {"half into it, once", {1.2f, 0, 0.5f}, 1, 0.1f},
        {"on top of it, a little into its roof", {0, 2.0f, 0}, 1, 2.9f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Rigidbody* standing = Truck("Standing", 0);
        Step(100, 0.02f);  // at rest on the ground
        Rigidbody* placed = Truck("Placed", 50);
        Step(1, 0.02f);
        float sideways = 0, upwards = 0, highest = -1;  // speeds (m/s) and height reached
        for (int i = 0; i < 400; ++i) {
            if (i < c.placings) {
                placed->transform()->SetPositionAndRotation(c.at, math::identity());
                placed->SetVelocity(math::zero());
            }
            Step(1, 0.02f);
            for (Rigidbody* rb : {standing, placed}) {
                const Vector3 v = rb->velocity();
                sideways = std::max(sideways, glm::length(Vector3(v.x, 0, v.z)));
                upwards = std::max(upwards, v.y);
                highest = std::max(highest, rb->transform()->position().y);
            }
        }
        EXPECT_LT(sideways, 1.0f) << "nothing is thrown";
        EXPECT_LT(upwards, 1.0f);
        EXPECT_LT(highest, c.top) << "nothing is lifted";
        EXPECT_NEAR(standing->transform()->position().y, 0, 0.1f) << "nor pressed into the ground";
        EXPECT_FALSE(Overlap(standing, placed)) << "moved apart";
        DestroyImmediate(standing->gameObject());
        DestroyImmediate(placed->gameObject());
    }
}

}  // namespace
