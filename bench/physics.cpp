// Physics cost of one fixed step (0.02 s) for the player truck and five
// trailers on flat ground: one trailer hitched on the character joint while the
// truck drives a circle, four parked (woken every step: the worst case), and a
// trigger gate per trailer. BM_PhysicsStep times the simulation alone (body
// sync, Bullet step with the wheels and the joint, pose write-back, trigger
// pass); BM_FixedFrame times a whole engine frame holding one fixed step,
// the figure later frame-cost benchmarks are compared with.
// BM_WorldConstruction times the making of the Bullet world against the
// collision configuration with Bullet's default pools alone.

#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <vector>

#include "content/trucks/Chassis.h"
#include "engine/Engine.h"
#include "engine/physics/Collider.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/physics/Rigidbody.h"
#include "engine/prefs/PlayerPrefs.h"
#include "engine/vehicle/Rovan_CarControllerV3.h"

namespace {

using namespace engine;

constexpr float kStep = 0.02f;

class Gate : public Behaviour {
public:
    int events = 0;
    void OnTriggerStay(Collider&) override { ++events; }
};

std::vector<Rigidbody*> parked;

Rovan_CarControllerV3* BuildScene() {
    parked.clear();
    World::Reset();
    PlayerPrefs::UseMemoryOnly();
    Debug::SetEcho(false);
    GameObject* ground = GameObject::Create("Ground");
    ground->transform()->SetPosition({0, -0.5f, 0});
    ground->AddComponent<BoxCollider>()->SetSize({4000, 1, 4000});

    GameObject* truck = GameObject::Create("Truck");
    content::trucks::BuildTruckChassis(truck);
    auto* car = truck->GetComponent<Rovan_CarControllerV3>();
    for (int i = 0; i < 5; ++i) {
        GameObject* trailer = GameObject::Create("Trailer " + std::to_string(i));
        trailer->transform()->SetPosition(i == 0 ? Vector3(0, 0, -12) : Vector3(-20.0f * i, 0, 30));
        content::trucks::BuildTrailerChassis(trailer);
        if (i > 0) parked.push_back(trailer->GetComponent<Rigidbody>());
        GameObject* gate = GameObject::Create("Gate " + std::to_string(i));
        gate->transform()->SetPosition(trailer->transform()->position() + Vector3(0, 1, 0));
        auto* box = gate->AddComponent<BoxCollider>();
        box->SetSize({4, 3, 14});
        box->SetIsTrigger(true);
        gate->AddComponent<Gate>();
    }
    World::Get().Frame(kStep);
    content::trucks::HitchTrailer(truck, GameObject::Find("Trailer 0"));
    car->inputs.throttleInput = 0.5f;
    car->inputs.steerInput = 0.4f;
    for (int i = 0; i < 100; ++i) World::Get().Frame(kStep);  // under way, settled
    return car;
}

void BM_PhysicsStep(benchmark::State& state) {
    BuildScene();
    auto& physics = physics_detail::PhysicsWorld::Get();
    for (auto _ : state) {
        for (Rigidbody* rb : parked) rb->WakeUp();  // the worst case: nothing asleep
        physics.OnPhysicsStep(kStep);
        physics.OnAfterPhysicsStep();
    }
    state.counters["bodies"] = 6;
    World::Reset();
}
BENCHMARK(BM_PhysicsStep)->Unit(benchmark::kMicrosecond);

void BM_FixedFrame(benchmark::State& state) {
    Rovan_CarControllerV3* car = BuildScene();
    for (auto _ : state) {
        for (Rigidbody* rb : parked) rb->WakeUp();
        World::Get().Frame(kStep);
    }
    state.counters["speed_kmh"] = car->speed;
    World::Reset();
}
BENCHMARK(BM_FixedFrame)->Unit(benchmark::kMicrosecond);

// The first frame of a scene, which makes the physics world, next to the
// collision configuration alone with Bullet's default pools (4096 entries
// each), which the world was made with before its pools were sized for the
// game. ratio_to_default_pools: that first frame over the configuration alone.
void BM_WorldConstruction(benchmark::State& state) {
    using Clock = std::chrono::steady_clock;
    double world = 0, defaults = 0;
    for (auto _ : state) {
        World::Reset();
        GameObject* ground = GameObject::Create("Ground");
        ground->AddComponent<BoxCollider>()->SetSize({10, 1, 10});
        auto t0 = Clock::now();
        World::Get().Frame(kStep);  // the first frame makes the world
        world += std::chrono::duration<double, std::nano>(Clock::now() - t0).count();
        t0 = Clock::now();
        {
            btDefaultCollisionConfiguration config;
            benchmark::DoNotOptimize(&config);
        }
        defaults += std::chrono::duration<double, std::nano>(Clock::now() - t0).count();
    }
    World::Reset();
    const double n = static_cast<double>(state.iterations());
    state.counters["world_us"] = world / n / 1000;
    state.counters["default_pools_config_us"] = defaults / n / 1000;
    state.counters["ratio_to_default_pools"] = world / defaults;
}
BENCHMARK(BM_WorldConstruction)->Unit(benchmark::kMicrosecond);

}  // namespace
