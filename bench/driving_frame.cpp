// Cost of a frame of the driving scene, set against what Bullet itself spends
// in the same frames: the scene as the game builds it, the player's truck with
// trailer 1 hitched and driving a wide circle, every other trailer parked (and
// put to sleep by Bullet), and every component of the scene running.
//
// BM_DrivingFrame/N runs with N trailers in the scene: the hitched one and
// N - 1 of the scene's parked ones (more of the yard's trailers are parked in
// a yard of their own when the scene has fewer). Counters:
//   frame_us   one whole engine frame (60 frames a second, one fixed step each)
//   bullet_us  the part of it inside Bullet: the wheel updates of the
//              vehicles and the world step, timed inside the same frames
//   ratio      frame_us / bullet_us (the aim: at most 2)
//   asleep     parked trailers that Bullet has put to sleep
//
// BM_ParkedTrailer sets the frame's cost of each parked, sleeping trailer
// against Bullet's: the scene with 3 trailers, then with 17 more parked, each
// measured over the same number of frames, in 5 rounds; the counters are the
// medians of the rounds' costs per parked trailer (the differences divided by
// 17) and their ratio (the aim: close to 1).

#include <benchmark/benchmark.h>

#include <chrono>
#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include <LinearMath/btPoolAllocator.h>

#include "cli/Driver.h"
#include "content/Game.h"
#include "content/driving/Driving.h"
#include "engine/Engine.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/physics/Rigidbody.h"
#include "engine/prefs/PlayerPrefs.h"
#include "game/cargo/BAR.h"
#include "game/cargo/CargoManager.h"

namespace {

using namespace engine;
using Clock = std::chrono::steady_clock;

constexpr float kDt = 1.0f / 60.0f;

// One measured frame, kept out of line so that a profiler can count it alone
// (valgrind --tool=callgrind --toggle-collect='*MeasuredFrame*').
[[gnu::noinline]] void MeasuredFrame() { World::Get().Frame(kDt); }

struct Cost {
    double frameNs = 0;
    double bulletNs = 0;
    int frames = 0;
};

class DrivingScene {
public:
    explicit DrivingScene(int trailers) {
        World::Reset();
        PlayerPrefs::UseMemoryOnly();
        Debug::SetEcho(false);
        Console::SetEcho(false);
        content::RegisterGame();
        SceneManager::LoadSceneNow(content::driving::kSceneName);
        tollvane::cli::Options o;
        driver_ = std::make_unique<tollvane::cli::Driver>(o);
        // As a player does: back onto trailer 1, then drive a wide circle.
        for (const char* line : {"frames 10", "engine on", "drive 0 0.4 0", "wait 2", "drive 0.35 0 0.25", "wait 4"})
            driver_->Execute(line);
        CargoManager* manager = CargoManager::Instance.get();
        hitched_ = manager ? manager->currentCargo.get() : nullptr;
        std::vector<BAR*> parked;
        for (BAR* b : FindObjectsOfType<BAR>(true))
            if (b != hitched_) parked.push_back(b);
        // Exactly `trailers` trailers: the scene's own beyond them are removed,
        // and more are parked in a yard of their own, 20 m apart.
        const std::size_t keep = static_cast<std::size_t>(std::max(trailers - 1, 0));
        for (std::size_t i = keep; i < parked.size(); ++i) Destroy(parked[i]->transform()->root()->gameObject());
        for (std::size_t i = parked.size(); i < keep; ++i) {
            const int k = static_cast<int>(i);
            content::driving::BuildParkedTrailer(100 + k, -300.0f + 20.0f * static_cast<float>(k % 10),
                                                 -300.0f + 30.0f * static_cast<float>(k / 10), 0);
        }
        Settle();
        trailers_ = static_cast<int>(FindObjectsOfType<BAR>(true).size());
    }
    ~DrivingScene() {
        driver_.reset();
        World::Reset();
    }

    // Frames until the parked trailers have come to rest and Bullet sleeps them.
    void Settle() {
        for (int i = 0; i < 360; ++i) World::Get().Frame(kDt);
    }

    Cost Run(int frames) {
        auto& physics = physics_detail::PhysicsWorld::Get();
        Cost c;
        for (int i = 0; i < frames; ++i) {
            const auto bullet0 = physics.bulletTime();
            const auto t0 = Clock::now();
            MeasuredFrame();
            c.frameNs += std::chrono::duration<double, std::nano>(Clock::now() - t0).count();
            c.bulletNs += std::chrono::duration<double, std::nano>(physics.bulletTime() - bullet0).count();
        }
        c.frames = frames;
        return c;
    }

    int asleep() const {
        int n = 0;
        for (BAR* b : FindObjectsOfType<BAR>(true)) {
            if (b == hitched_) continue;
            auto* rb = b->transform()->root()->gameObject()->GetComponent<Rigidbody>();
            if (rb && rb->IsSleeping()) ++n;
        }
        return n;
    }
    int trailers() const { return trailers_; }
    bool hitched() const { return hitched_ != nullptr; }

private:
    std::unique_ptr<tollvane::cli::Driver> driver_;
    BAR* hitched_ = nullptr;
    int trailers_ = 0;
};

void BM_DrivingFrame(benchmark::State& state) {
    DrivingScene scene(static_cast<int>(state.range(0)));
    Cost total;
    for (auto _ : state) {
        const Cost c = scene.Run(1);
        total.frameNs += c.frameNs;
        total.bulletNs += c.bulletNs;
        total.frames += c.frames;
    }
    state.counters["trailers"] = scene.trailers();
    state.counters["hitched"] = scene.hitched();
    state.counters["asleep"] = scene.asleep();
    state.counters["frame_us"] = total.frameNs / total.frames / 1000.0;
    state.counters["bullet_us"] = total.bulletNs / total.frames / 1000.0;
    state.counters["ratio"] = total.bulletNs > 0 ? total.frameNs / total.bulletNs : 0;
    // Entries in use in Bullet's pools (their sizes are set for this game).
    if (auto* world = physics_detail::PhysicsWorld::Get().world()) {
        auto* dispatcher = static_cast<btCollisionDispatcher*>(world->getDispatcher());
        state.counters["manifolds"] = dispatcher->getInternalManifoldPool()->getUsedCount();
        state.counters["algorithms"] =
            dispatcher->getCollisionConfiguration()->getCollisionAlgorithmPool()->getUsedCount();
    }
}
BENCHMARK(BM_DrivingFrame)->Arg(1)->Arg(3)->Arg(20)->Unit(benchmark::kMicrosecond);

void BM_ParkedTrailer(benchmark::State& state) {
    // Rounds of the two scenes one after the other: the machine's speed drifts
    // between runs, and the median of the rounds' differences holds better
    // than one pair.
    constexpr int kFrames = 600;
    constexpr int kRounds = 5;
    std::vector<double> frames, bullets;
    int extra = 0, asleep = 0;
    for (auto _ : state) {
        for (int round = 0; round < kRounds; ++round) {
            Cost few;
            {
                DrivingScene scene(3);
                few = scene.Run(kFrames);
            }
            DrivingScene scene(20);
            const Cost many = scene.Run(kFrames);
            extra = scene.trailers() - 3;
            asleep = scene.asleep();
            const double n = extra > 0 ? extra : 1;
            frames.push_back((many.frameNs - few.frameNs) / kFrames / n);
            bullets.push_back((many.bulletNs - few.bulletNs) / kFrames / n);
        }
    }
    auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v.empty() ? 0.0 : v[v.size() / 2];
    };
    const double frame = median(frames);
    const double bullet = median(bullets);
    state.counters["parked_trailers"] = extra;
    state.counters["asleep"] = asleep;
    state.counters["frame_ns_per_trailer"] = frame;
    state.counters["bullet_ns_per_trailer"] = bullet;
    state.counters["ratio"] = bullet > 0 ? frame / bullet : 0;
}
BENCHMARK(BM_ParkedTrailer)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
