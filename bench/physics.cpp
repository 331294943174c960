// Physics cost of one fixed step (0.02 s) for the player truck and five
// trailers on flat ground: one trailer hitched on the character joint while the
// truck drives a circle, four parked (woken every step: the worst case), and a
// trigger gate per trailer. BM_PhysicsStep times the simulation alone (body
// sync, Bullet step with the wheels and the joint, pose write-back, trigger
// pass); BM_FixedFrame times a whole engine frame holding one fixed step,
// the figure later frame-cost benchmarks are compared with.

#include <benchmark/benchmark.h>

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

}  // namespace
