// Cruise control on the game's truck chassis, alone and pulling a trailer.

#include <gtest/gtest.h>

#include <algorithm>

#include "content/trucks/Chassis.h"
#include "engine/Engine.h"
#include "engine/physics/Collider.h"
#include "engine/vehicle/Rovan_CarControllerV3.h"
#include "game/cargo/BAR.h"
#include "game/cargo/TruckAttach.h"
#include "game/truck/Rovan_TrailerLightController.h"
#include "game/truck/RovanV3CruiseControl.h"
#include "tests/support/WorldTest.h"

using namespace engine;

namespace {

constexpr float kFrame = 1.0f / 50.0f;  // one physics step per frame

class CruiseControlTest : public testing_support::WorldTest {
protected:
    static void Seconds(float s) { Step(static_cast<int>(s / kFrame + 0.5f), kFrame); }
    static void Flat() {
        GameObject* g = GameObject::Create("Road");
        g->transform()->SetPosition({0, -0.5f, 0});
        g->AddComponent<BoxCollider>()->SetSize({200, 1, 6000});
    }
};

// The truck on a flat road: cruise at 60 km/h settles and holds, alone and with a trailer.
TEST_F(CruiseControlTest, HoldsSixtyOnAFlatRoadAloneAndWithATrailer) {
    for (bool trailer : {false, true}) {
        SCOPED_TRACE(trailer ? "with a trailer" : "alone");
        World::Reset();
        Flat();
        GameObject* truck = GameObject::Create("Truck");
        content::trucks::BuildTruckChassis(truck);
        auto* car = truck->GetComponent<Rovan_CarControllerV3>();
        if (trailer) {
            // Hitched as in the game: the trailer's wheels brake with the truck's.
            GameObject* t = GameObject::Create("Trailer");
            t->transform()->SetPosition({0, 0, -9.2f});
            content::trucks::BuildTrailerChassis(t);
            BAR* bar = t->AddComponent<BAR>();
            t->AddComponent<Rovan_TrailerLightController>();
            ASSERT_NE(content::trucks::HitchTrailer(truck, t), nullptr);
            TruckAttach::ins = truck->AddComponent<TruckAttach>();
            TruckAttach::ins->attachedCargo = bar;
        }
        auto* cruise = GameObject::Create("Hud")->AddComponent<RovanV3CruiseControl>();
        Seconds(1);
        cruise->EnableCruise();
        cruise->cruiseSpeed = 60;
        Seconds(trailer ? 45 : 35);
        float lo = 1e9f, hi = -1e9f;
        for (int i = 0; i < 15 * 50; ++i) {  // the next 15 s
            Step(1, kFrame);
            lo = std::min(lo, car->speed);
            hi = std::max(hi, car->speed);
        }
        EXPECT_GE(lo, 58.0f);
        EXPECT_LE(hi, 62.0f);
        EXPECT_TRUE(cruise->CruiseEnabled());
        EXPECT_NEAR(truck->transform()->position().x, 0.0f, 1.0f) << "runs straight";
        // Braking ends cruise at once: the same frame's merged inputs carry no cruise throttle.
        car->inputs.brakeInput = 0.6f;
        Step(1, kFrame);
        EXPECT_FALSE(cruise->CruiseEnabled());
        EXPECT_EQ(car->throttleInput, 0.0f);
        EXPECT_FLOAT_EQ(car->brakeInput, 0.6f);
    }
}

}  // namespace
