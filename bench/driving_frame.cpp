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
// Timing each wheel ray takes two clock reads a ray (about 20 ns each), which
// the game does not pay. So the frames are measured in pairs: one frame as the
// game runs it (frame_us, and Bullet's time with the callback inside it), one
// with the callback timed (rays_us). The timed frame's clock reads are also
// inside its Bullet time, two a ray, while its ray time holds one a ray: half
// the difference of the two frames' Bullet times is what the reads added to
// the ray time, and is taken off it. The gentle route takes its frames in
// blocks of 6 (as many fixed steps in each), one block each way by turns; the
// straight route plays each round's frames twice, on two scenes built alike.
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

// Summed over the frames of a run.
struct Cost {
    double frameNs = 0;
    double stepNs = 0;  // Bullet's time with the ray callback inside it
    double rayNs = 0;   // the callback, when it was timed
    double pairs = 0;   // overlapping trigger pairs
    int frames = 0;

    Cost& operator+=(const Cost& o) {
        frameNs += o.frameNs;
        stepNs += o.stepNs;
        rayNs += o.rayNs;
        pairs += o.pairs;
        frames += o.frames;
        return *this;
    }
    double per(double ns) const { return frames > 0 ? ns / frames : 0; }
};

// One frame's figures from a pair of runs over the same frames: `plain` as the
// game runs them, `timed` with the ray callback timed (see the top).
struct Figures {
    double frameNs = 0, bulletNs = 0, rayNs = 0, pairs = 0;

    Figures(const Cost& plain, const Cost& timed) {
        const double reads = std::max(0.0, (timed.per(timed.stepNs) - plain.per(plain.stepNs)) / 2);
        rayNs = std::max(0.0, timed.per(timed.rayNs) - reads);
        frameNs = plain.per(plain.frameNs);
        bulletNs = plain.per(plain.stepNs) - rayNs;
        pairs = plain.per(plain.pairs);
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

    // `frames` measured frames, with the ray callback timed or not.
    Cost Run(int frames, bool timeRays) {
        auto& physics = physics_detail::PhysicsWorld::Get();
        physics.TimeRays(timeRays);
        Cost c;
        for (int i = 0; i < frames; ++i) {
            const auto bullet0 = physics.bulletTime();
            const auto rays0 = physics.rayTime();
            const auto t0 = Clock::now();
            MeasuredFrame();
            c.frameNs += std::chrono::duration<double, std::nano>(Clock::now() - t0).count();
            c.stepNs += std::chrono::duration<double, std::nano>(physics.bulletTime() - bullet0).count();
            c.rayNs += std::chrono::duration<double, std::nano>(physics.rayTime() - rays0).count();
            c.pairs += static_cast<double>(physics.triggerPairCount());
        }
        physics.TimeRays(false);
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
            double pairs, double ratio) {
    state.counters["trailers"] = scene.trailers();
    state.counters["hitched"] = DrivingScene::Hitched() != nullptr;
    state.counters["asleep"] = DrivingScene::asleep();
    state.counters["frame_us"] = frameNs / 1000.0;
    state.counters["bullet_us"] = bulletNs / 1000.0;
    state.counters["rays_us"] = rayNs / 1000.0;
    state.counters["ratio"] = ratio;
    state.counters["aim"] = kAim;
    state.counters["pairs"] = pairs;
}

void BM_DrivingFrameGentle(benchmark::State& state) {
    DrivingScene scene(Route::Gentle);
    // Blocks of 6 frames hold the same number of fixed steps (5) each.
    constexpr int kBlock = 6;
    Cost plain, timed;
    for (auto _ : state) {
        plain += scene.Run(kBlock, false);
        timed += scene.Run(kBlock, true);
    }
    const Figures f(plain, timed);
    Report(state, scene, f.frameNs, f.bulletNs, f.rayNs, f.pairs, f.ratio());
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
            // The same frames played twice, on scenes built alike.
            Cost runs[2];
            for (bool timeRays : {false, true}) {
                last.reset();
                last = std::make_unique<DrivingScene>(Route::Straight);
                last->Skip(300);
                runs[timeRays] = last->Run(600, timeRays);
            }
            const Figures f(runs[0], runs[1]);
            frame.push_back(f.frameNs);
            bullet.push_back(f.bulletNs);
            rays.push_back(f.rayNs);
            ratio.push_back(f.ratio());
            pairs.push_back(f.pairs);
        }
    }
    Report(state, *last, Median(frame), Median(bullet), Median(rays), Median(pairs), Median(ratio));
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
                few = scene.Run(kFrames, false);
                base = scene.trailers();
            }
            DrivingScene scene(Route::Gentle, kExtra);
            const Cost many = scene.Run(kFrames, false);
            added = scene.trailers() - base;
            asleep = scene.asleep();
            const double n = added > 0 ? added : 1;
            frames.push_back((many.frameNs - few.frameNs) / kFrames / n);
            // The added trailers cast no wheel rays (they sleep), so Bullet's
            // time with the callback inside it differs by theirs alone.
            bullets.push_back((many.stepNs - few.stepNs) / kFrames / n);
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
