/*
 * Brakes a truck and its hitched trailer from 60 km/h to a standstill in the physics world and
 * measures how far and how straight they stop. BrakeFromSixty builds the whole rig in a reset
 * world, drives it and hands back plain numbers in a Stop, so a test can run it twice with
 * different trailer lamps and compare the results. Distances are judged against each other, not
 * against a fixed figure.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "content/trucks/Chassis.h"
#include "engine/Engine.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Rigidbody.h"
#include "engine/vehicle/Rovan_CarControllerV3.h"
#include "game/cargo/BAR.h"
#include "game/cargo/TruckAttach.h"
#include "game/truck/Rovan_TrailerLightController.h"
#include "game/truck/Rovan_TrailerLightSync.h"
#include "tests/support/WorldTest.h"

using namespace engine;

namespace {

// Fifty frames make one simulated second, so a limit such as 50 * 30 reads as 30 s.
constexpr float kFrame = 1.0f / 50.0f;

class TrailerBrakingTest : public testing_support::WorldTest {
protected:
    struct Stop {
        float distance;     // m from the brake pedal to the standstill
        float maxAngle;     // degrees between the truck's and the trailer's heading while stopping
        float maxSideways;  // m of the trailer's hitch point off the truck's line
    };
    // The trailer's light component: its own lamps (with or without the wheel
    // rule), or the vehicle package's lamps taken over by the light sync.
    enum class Lamps { OwnBraked, OwnUnbraked, PackageSynced };
    // A truck with a hitched trailer brakes fully from 60 km/h on a straight road.
    static Stop BrakeFromSixty(bool trailerBrakes) { return BrakeFromSixty(trailerBrakes ? Lamps::OwnBraked : Lamps::OwnUnbraked); }
    static Stop BrakeFromSixty(Lamps lamps) {
        World::Reset();
        GameObject* road = GameObject::Create("Road");
        road->transform()->SetPosition({0, -0.5f, 0});
        road->AddComponent<BoxCollider>()->SetSize({200, 1, 4000});
        GameObject* truck = GameObject::Create("Truck");
        content::trucks::BuildTruckChassis(truck);
        auto* hitch = truck->AddComponent<TruckAttach>();
        auto* car = truck->GetComponent<Rovan_CarControllerV3>();
        GameObject* trailer = GameObject::Create("Trailer");
        trailer->transform()->SetPosition({0, 0, -9.2f});
        content::trucks::BuildTrailerChassis(trailer);
        BAR* bar = trailer->AddComponent<BAR>();
        if (lamps == Lamps::PackageSynced) {
            trailer->AddComponent<Rovan_TrailerLightSync>();
        } else {
            auto* lights = trailer->AddComponent<Rovan_TrailerLightController>();
            lights->syncTrailerWheelBrakes = lamps == Lamps::OwnBraked;
        }
        // A function that returns a value cannot use gtest's ASSERT macros, so failures here are
        // recorded and the run goes on.
        EXPECT_NE(content::trucks::HitchTrailer(truck, trailer), nullptr);
        // The static pointer must name this call's hitch, since a test builds more than one rig.
        TruckAttach::ins = hitch;
        hitch->attachedCargo = bar;
        Step(50, kFrame);
        car->inputs.throttleInput = 1;
        // Ends at the first frame at 60 km/h or after 30 s; the check that follows tells the two
        // apart.
        for (int i = 0; i < 50 * 30 && car->speed < 60; ++i) Step(1, kFrame);
        EXPECT_GE(car->speed, 60.0f);
        car->inputs.throttleInput = 0;
        car->inputs.brakeInput = 1;
        const float z0 = truck->transform()->position().z;
        Stop s{0, 0, 0};
        Transform* tap = trailer->transform()->FindDeep("TrailerAttachPoint");
        for (int i = 0; i < 50 * 20 && car->speed > 0.5f; ++i) {
            Step(1, kFrame);
            // Both headings are flattened to the ground plane so that pitching under the brakes
            // does not count as an angle. Rounding can push the dot product just past 1, where
            // acos gives NaN, hence the clamp.
            const Vector3 a = truck->transform()->forward(), b = trailer->transform()->forward();
            const float angle = std::acos(std::clamp(glm::dot(glm::normalize(Vector3(a.x, 0, a.z)),
                                                              glm::normalize(Vector3(b.x, 0, b.z))),
                                                     -1.0f, 1.0f)) *
                                math::Rad2Deg;
            s.maxAngle = std::max(s.maxAngle, angle);
            // The x difference is the sideways offset only because the truck drives along +z.
            s.maxSideways = std::max(s.maxSideways, std::fabs(tap->position().x - truck->transform()->position().x));
        }
        EXPECT_LE(car->speed, 0.5f) << "stopped";
        s.distance = truck->transform()->position().z - z0;
        return s;
    }
};

TEST_F(TrailerBrakingTest, AHitchedTrailerBrakesWithTheTruckAndStaysInLine) {
    const Stop without = BrakeFromSixty(false);
    const Stop with = BrakeFromSixty(true);
    // The trailer's brakes must save over a tenth: if the stop without them takes 40 m, this one
    // has to stay under 36 m.
    EXPECT_LT(with.distance, without.distance * 0.9f)
        << "with the trailer's brakes " << with.distance << " m, without " << without.distance << " m";
    for (const Stop& s : {with, without}) {
        EXPECT_LT(s.maxAngle, 2.0f) << "no jack-knife in a straight stop";
        EXPECT_LT(s.maxSideways, 0.2f);
    }
}

TEST_F(TrailerBrakingTest, ATrailerWithThePackagesLampsBrakesLikeAnyOther) {
    const Stop own = BrakeFromSixty(Lamps::OwnBraked);
    const Stop synced = BrakeFromSixty(Lamps::PackageSynced);
    // Five percent either way: an own-lamp stop of 30 m allows 28.5 m to 31.5 m.
    EXPECT_NEAR(synced.distance, own.distance, own.distance * 0.05f)
        << "light-sync trailer " << synced.distance << " m, own-lamp trailer " << own.distance << " m";
    EXPECT_LT(synced.maxAngle, 2.0f);
}

}  // namespace
