// Cost of a frame of the driving scene, set against what Bullet itself spends
// in the same frames: the scene as the game builds it, with all its trailers,
// the player's truck backed onto trailer 1 and hitching it, every other
// trailer parked (and put to sleep by Bullet), and every component of the
// scene running. The game's random choices (the pick-up job's points) are
// seeded, so each run drives the same world.
//
// BM_DrivingFrame/gentle: the rig then drives a wide circle, far from the
// yards and the zones; the frames are measured from 6 s after the hitch on,
// for as long as the benchmark runs.
// BM_DrivingFrame/straight: the rig drives straight up the road from the
// start, through the depot's barrier and hint zones and on towards the port
// gate, so trigger pairs overlap in part of the frames. The route is not
// endless: each round builds the scene anew and measures frames 300 to 900
// after the rig sets off (the frames bench/driving_frame_callgrind counts in
// the program itself); the counters are the medians of the rounds.
// Counters:
//   frame_us   one whole engine frame (60 frames a second, 50 fixed steps)
//   bullet_us  Bullet's part of it: the vehicles' wheel updates and the world
//              steps, timed inside the same frames, without the engine's own
//              wheel-ray callback (VehicleRaycaster::castRay) that Bullet calls
//   rays_us    that callback: the engine's work, counted in frame_us only
//   ratio      frame_us / bullet_us; aim is the most it should be (1.5)
//   trailers   trailers in the scene; asleep: the parked ones Bullet sleeps
//   pairs      trigger pairs overlapping, on average over the measured frames
//
// BM_ParkedTrailer sets the frame's cost of each parked, sleeping trailer
// against Bullet's: the driving scene as the game builds it, then the same
// with 20 more trailers parked in a yard of their own, each measured over the
// same frames of the gentle route, in 5 rounds; the counters are the medians
// of the rounds' costs per added trailer and their ratio (the aim: close to 1).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <LinearMath/btPoolAllocator.h>

#include "cli/Driver.h"
#include "content/Game.h"
#include "content/driving/Driving.h"
#include "engine/Engine.h"
#include "engine/core/Random.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/physics/Rigidbody.h"
#include "engine/prefs/PlayerPrefs.h"
#include "game/cargo/BAR.h"
#include "game/cargo/CargoManager.h"

namespace {

using namespace engine;
using Clock = std::chrono::steady_clock;

constexpr float kDt = 1.0f / 60.0f;
constexpr double kAim = 1.5;
constexpr std::uint32_t kSeed = 1;

// One measured frame, kept out of line so that a profiler can count it alone
// (valgrind --tool=callgrind --toggle-collect='*MeasuredFrame*').
[[gnu::noinline]] void MeasuredFrame() { World::Get().Frame(kDt); }

struct Cost {
    double frameNs = 0;
    double bulletNs = 0;  // without the ray callback
    double rayNs = 0;
    double pairs = 0;  // overlapping trigger pairs, summed over the frames
    int frames = 0;

    Cost& operator+=(const Cost& o) {
        frameNs += o.frameNs;
        bulletNs += o.bulletNs;
        rayNs += o.rayNs;
        pairs += o.pairs;
        frames += o.frames;
        return *this;
    }
    double ratio() const { return bulletNs > 0 ? frameNs / bulletNs : 0; }
};

enum class Route { Gentle, Straight };

class DrivingScene {
public:
    // The scene as the game builds it, with `extraTrailers` more parked in a
    // yard of their own, 20 m apart; the rig hitched and on its way.
    DrivingScene(Route route, int extraTrailers = 0) {
        World::Reset();
        PlayerPrefs::UseMemoryOnly();
        Debug::SetEcho(false);
        Console::SetEcho(false);
        Random::InitState(kSeed);
        content::RegisterGame();
        SceneManager::LoadSceneNow(content::driving::kSceneName);
        for (int k = 0; k < extraTrailers; ++k)
            content::driving::BuildParkedTrailer(100 + k, -300.0f + 20.0f * static_cast<float>(k % 10),
                                                 -300.0f + 30.0f * static_cast<float>(k / 10), 0);
        physics_detail::PhysicsWorld::Get().TimeRays(true);
        tollvane::cli::Options o;
        driver_ = std::make_unique<tollvane::cli::Driver>(o);
        // As a player does: back onto trailer 1, then drive off.
        for (const char* line : {"frames 10", "engine on", "drive 0 0.4 0", "wait 2"}) driver_->Execute(line);
        if (route == Route::Gentle) {
            for (const char* line : {"drive 0.35 0 0.25", "wait 4", "frames 360"}) driver_->Execute(line);
        } else {
            driver_->Execute("drive 0.6 0 0");
        }
        trailers_ = static_cast<int>(FindObjectsOfType<BAR>(true).size());
    }
    ~DrivingScene() {
        driver_.reset();
        physics_detail::PhysicsWorld::Get().TimeRays(false);
        World::Reset();
    }

    // Frames that are not measured.
    void Skip(int frames) {
        for (int i = 0; i < frames; ++i) World::Get().Frame(kDt);
    }

    Cost Run(int frames) {
        auto& physics = physics_detail::PhysicsWorld::Get();
        Cost c;
        for (int i = 0; i < frames; ++i) {
            const auto bullet0 = physics.bulletTime();
            const auto rays0 = physics.rayTime();
            const auto t0 = Clock::now();
            MeasuredFrame();
            c.frameNs += std::chrono::duration<double, std::nano>(Clock::now() - t0).count();
            const double rays = std::chrono::duration<double, std::nano>(physics.rayTime() - rays0).count();
            c.bulletNs += std::chrono::duration<double, std::nano>(physics.bulletTime() - bullet0).count() - rays;
            c.rayNs += rays;
            c.pairs += static_cast<double>(physics.triggerPairCount());
        }
        c.frames = frames;
        return c;
    }

    // The trailer hitched now, if any.
    static BAR* Hitched() {
        CargoManager* manager = CargoManager::Instance.get();
        return manager ? manager->currentCargo.get() : nullptr;
    }
    static int asleep() {
        int n = 0;
        for (BAR* b : FindObjectsOfType<BAR>(true)) {
            if (b == Hitched()) continue;
            auto* rb = b->transform()->root()->gameObject()->GetComponent<Rigidbody>();
            if (rb && rb->IsSleeping()) ++n;
        }
        return n;
    }
    int trailers() const { return trailers_; }

private:
    std::unique_ptr<tollvane::cli::Driver> driver_;
    int trailers_ = 0;
};

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
}

void Report(benchmark::State& state, const DrivingScene& scene, double frameNs, double bulletNs, double rayNs,
            double pairs) {
    state.counters["trailers"] = scene.trailers();
    state.counters["hitched"] = DrivingScene::Hitched() != nullptr;
    state.counters["asleep"] = DrivingScene::asleep();
    state.counters["frame_us"] = frameNs / 1000.0;
    state.counters["bullet_us"] = bulletNs / 1000.0;
    state.counters["rays_us"] = rayNs / 1000.0;
    state.counters["ratio"] = bulletNs > 0 ? frameNs / bulletNs : 0;
    state.counters["aim"] = kAim;
    state.counters["pairs"] = pairs;
}

void BM_DrivingFrameGentle(benchmark::State& state) {
    DrivingScene scene(Route::Gentle);
    Cost total;
    for (auto _ : state) total += scene.Run(1);
    const double n = std::max(total.frames, 1);
    Report(state, scene, total.frameNs / n, total.bulletNs / n, total.rayNs / n, total.pairs / n);
    // Entries in use in Bullet's pools (their sizes are set for this game).
    if (auto* world = physics_detail::PhysicsWorld::Get().world()) {
        auto* dispatcher = static_cast<btCollisionDispatcher*>(world->getDispatcher());
        state.counters["manifolds"] = dispatcher->getInternalManifoldPool()->getUsedCount();
        state.counters["algorithms"] =
            dispatcher->getCollisionConfiguration()->getCollisionAlgorithmPool()->getUsedCount();
    }
}
BENCHMARK(BM_DrivingFrameGentle)->Name("BM_DrivingFrame/gentle")->Unit(benchmark::kMicrosecond);

void BM_DrivingFrameStraight(benchmark::State& state) {
    constexpr int kRounds = 15;
    std::vector<double> frame, bullet, rays, ratio, pairs;
    std::unique_ptr<DrivingScene> last;
    for (auto _ : state) {
        for (int round = 0; round < kRounds; ++round) {
            last.reset();
            last = std::make_unique<DrivingScene>(Route::Straight);
            last->Skip(300);
            const Cost c = last->Run(600);
            frame.push_back(c.frameNs / c.frames);
            bullet.push_back(c.bulletNs / c.frames);
            rays.push_back(c.rayNs / c.frames);
            ratio.push_back(c.ratio());
            pairs.push_back(c.pairs / c.frames);
        }
    }
    Report(state, *last, Median(frame), Median(bullet), Median(rays), Median(pairs));
    state.counters["ratio"] = Median(ratio);
}
BENCHMARK(BM_DrivingFrameStraight)
    ->Name("BM_DrivingFrame/straight")
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

void BM_ParkedTrailer(benchmark::State& state) {
    // Rounds of the two scenes one after the other: the machine's speed drifts
    // between runs, and the median of the rounds' differences holds better
    // than one pair.
    constexpr int kFrames = 600;
    constexpr int kRounds = 5;
    constexpr int kExtra = 20;
    std::vector<double> frames, bullets;
    int added = 0, asleep = 0;
    for (auto _ : state) {
        for (int round = 0; round < kRounds; ++round) {
            Cost few;
            int base = 0;
            {
                DrivingScene scene(Route::Gentle);
                few = scene.Run(kFrames);
                base = scene.trailers();
            }
            DrivingScene scene(Route::Gentle, kExtra);
            const Cost many = scene.Run(kFrames);
            added = scene.trailers() - base;
            asleep = scene.asleep();
            const double n = added > 0 ? added : 1;
            frames.push_back((many.frameNs - few.frameNs) / kFrames / n);
            bullets.push_back((many.bulletNs - few.bulletNs) / kFrames / n);
        }
    }
    const double frame = Median(frames);
    const double bullet = Median(bullets);
    state.counters["parked_trailers"] = added;
    state.counters["asleep"] = asleep;
    state.counters["frame_ns_per_trailer"] = frame;
    state.counters["bullet_ns_per_trailer"] = bullet;
    state.counters["ratio"] = bullet > 0 ? frame / bullet : 0;
}
BENCHMARK(BM_ParkedTrailer)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
