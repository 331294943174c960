// Cost of the frame loop for a scene of 10,000 updating components, next to a
// bare loop of virtual calls doing the same work.
//
// Counters: frame_ns_per_component and bare_ns_per_component are the cost of one
// component's Update through the engine's frame and through a plain virtual call;
// ratio is the first over the second. The benchmark's own time is one whole frame.
// ratio_to_scattered compares with bare objects spread through memory the way
// one-by-one allocated components are, which separates the loop's own cost from
// the cache misses of the layout.

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <vector>

#include "engine/Engine.h"
#include "engine/prefs/PlayerPrefs.h"

namespace {

constexpr int kComponents = 10000;
constexpr float kDt = 1.0f / 60.0f;

// The work of one Update: a little arithmetic on the component's own state.
inline void Work(float& speed, float& distance, float dt) {
    speed = speed * 0.999f + 0.01f;
    distance += speed * dt;
}

class Mover : public engine::Behaviour {
public:
    void Update() override { Work(speed, distance, engine::Time::deltaTime); }
    float speed = 1, distance = 0;
};

struct BareBase {
    virtual ~BareBase() = default;
    virtual void Update() = 0;
};
struct BareMover : BareBase {
    void Update() override { Work(speed, distance, engine::Time::deltaTime); }
    float speed = 1, distance = 0;
};

void BM_FrameLoop(benchmark::State& state) {
    engine::Debug::SetEcho(false);
    engine::PlayerPrefs::UseMemoryOnly();
    engine::World::Reset();
    std::vector<Mover*> movers;
    movers.reserve(kComponents);
    std::vector<std::unique_ptr<BareBase>> bare;
    bare.reserve(kComponents);
    // The bare objects are allocated on their own, as a plain loop's would be.
    for (int i = 0; i < kComponents; ++i) bare.push_back(std::make_unique<BareMover>());
    // A second bare set is allocated between the engine's objects, scattered as the components are.
    std::vector<std::unique_ptr<BareBase>> scattered;
    scattered.reserve(kComponents);
    for (int i = 0; i < kComponents; ++i) {
        movers.push_back(engine::GameObject::Create("Mover")->AddComponent<Mover>());
        scattered.push_back(std::make_unique<BareMover>());
    }
    engine::World::Get().Frame(kDt);  // Start every component

    using Clock = std::chrono::steady_clock;
    double frameNs = 0, bareNs = 0, scatteredNs = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        engine::World::Get().Frame(kDt);
        const auto t1 = Clock::now();
        state.PauseTiming();
        const auto b0 = Clock::now();
        for (auto& b : bare) b->Update();
        const auto b1 = Clock::now();
        for (auto& b : scattered) b->Update();
        const auto b2 = Clock::now();
        state.ResumeTiming();
        frameNs += std::chrono::duration<double, std::nano>(t1 - t0).count();
        bareNs += std::chrono::duration<double, std::nano>(b1 - b0).count();
        scatteredNs += std::chrono::duration<double, std::nano>(b2 - b1).count();
    }
    benchmark::DoNotOptimize(movers.back()->distance);
    benchmark::DoNotOptimize(static_cast<BareMover*>(bare.back().get())->distance);
    const double calls = static_cast<double>(state.iterations()) * kComponents;
    state.counters["components"] = kComponents;
    state.counters["frame_ns_per_component"] = frameNs / calls;
    state.counters["bare_ns_per_component"] = bareNs / calls;
    state.counters["ratio"] = bareNs > 0 ? frameNs / bareNs : 0;
    // The same over objects as scattered in memory as the components: what the engine adds beyond layout.
    state.counters["bare_scattered_ns_per_component"] = scatteredNs / calls;
    state.counters["ratio_to_scattered"] = scatteredNs > 0 ? frameNs / scatteredNs : 0;
    engine::World::Reset();
}
BENCHMARK(BM_FrameLoop)->Unit(benchmark::kMicrosecond);

// The bare loop alone, for its own time per frame.
void BM_BareVirtualLoop(benchmark::State& state) {
    std::vector<std::unique_ptr<BareBase>> bare;
    for (int i = 0; i < kComponents; ++i) bare.push_back(std::make_unique<BareMover>());
    engine::Time::deltaTime = kDt;
    for (auto _ : state)
        for (auto& b : bare) b->Update();
    benchmark::DoNotOptimize(static_cast<BareMover*>(bare.back().get())->distance);
    state.counters["ns_per_component"] = benchmark::Counter(
        static_cast<double>(kComponents), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_BareVirtualLoop)->Unit(benchmark::kMicrosecond);

}  // namespace
