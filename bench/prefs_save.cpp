// Saving the preferences off the frame.
//
// BM_SaveCpu: a save of a 500-key store (the snapshot on the frame, the writer's
// durable write) against the raw durable write of the same bytes (open, write,
// fsync, close, rename, folder fsync), both in CPU time of the whole process,
// measured side by side in each iteration. cpu_ratio = save / raw (goal: at most 1.5).
//
// BM_DeliveryFrame: a frame that saves twice, as the frame of a delivery does,
// in wall time, next to the same frame whose saves wait for the disk (as they did
// before the writer thread). frame_ms_over_budget = frame / 2 ms (goal: at most 1);
// blocking_ratio = blocking frame / frame.
//
// The profile folder is $TOLLVANE_BENCH_DIR, else the system's temporary folder:
// run it on the disk you care about.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "engine/Engine.h"
#include "engine/prefs/PlayerPrefs.h"

using namespace engine;
namespace fs = std::filesystem;

namespace {

double ProcessCpuUs() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e6 + static_cast<double>(t.tv_nsec) / 1e3;
}

fs::path BenchDir(const char* name) {
    const char* base = std::getenv("TOLLVANE_BENCH_DIR");
    fs::path dir = (base && *base ? fs::path(base) : fs::temp_directory_path()) /
                   (std::string("tollvane-bench-") + name + "-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
}

// 500 keys shaped like the game's: trailer records, truck fittings, the wallet.
void FillStore() {
    PlayerPrefs::DeleteAll();
    for (int i = 0; i < 500; ++i) {
        const std::string k = "Cargo_" + std::to_string(i / 10) + "_";
        switch (i % 5) {
            case 0: PlayerPrefs::SetFloat(k + "PosX" + std::to_string(i), 123.456f + static_cast<float>(i)); break;
            case 1: PlayerPrefs::SetFloat(k + "RotY" + std::to_string(i), 0.1f * static_cast<float>(i)); break;
            case 2: PlayerPrefs::SetInt(k + "Active" + std::to_string(i), i % 2); break;
            case 3: PlayerPrefs::SetInt("Truck" + std::to_string(i) + "_Accessory", i * 7); break;
            default: PlayerPrefs::SetString("Code" + std::to_string(i), "\u06f1\u06f2\u06f3\u06f4\u06f5-model-" + std::to_string(i)); break;
        }
    }
}

bool RawDurableWrite(const fs::path& dir, const std::string& data) {
    const auto tmp = dir / "raw.tmp";
    const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    bool ok = ::write(fd, data.data(), data.size()) == static_cast<ssize_t>(data.size());
    ok = ::fsync(fd) == 0 && ok;
    ok = ::close(fd) == 0 && ok;
    ok = ok && ::rename(tmp.c_str(), (dir / "raw.json").c_str()) == 0;
    const int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ok = dfd >= 0 && ::fsync(dfd) == 0 && ok;
    if (dfd >= 0) ::close(dfd);
    return ok;
}

void BM_SaveCpu(benchmark::State& state) {
    Debug::SetEcho(false);
    const fs::path dir = BenchDir("save");
    PlayerPrefs::Open(dir);
    FillStore();
    double saveUs = 0, rawUs = 0;
    int n = 0;
    for (auto _ : state) {
        PlayerPrefs::SetInt("currency", ++n);
        const double t0 = ProcessCpuUs();
        PlayerPrefs::Save();
        PlayerPrefs::Flush();
        const double t1 = ProcessCpuUs();
        state.PauseTiming();
        const std::string bytes = PlayerPrefs::Encode(PlayerPrefs::Current());
        state.ResumeTiming();
        const double t2 = ProcessCpuUs();
        benchmark::DoNotOptimize(RawDurableWrite(dir, bytes));
        const double t3 = ProcessCpuUs();
        saveUs += t1 - t0;
        rawUs += t3 - t2;
    }
    const double it = static_cast<double>(state.iterations());
    state.counters["save_cpu_us"] = saveUs / it;
    state.counters["raw_cpu_us"] = rawUs / it;
    state.counters["cpu_ratio"] = rawUs > 0 ? saveUs / rawUs : 0;
    state.counters["bytes"] = static_cast<double>(PlayerPrefs::Encode(PlayerPrefs::Current()).size());
    PlayerPrefs::UseMemoryOnly();
    fs::remove_all(dir);
}
BENCHMARK(BM_SaveCpu)->Iterations(300)->Unit(benchmark::kMicrosecond);

// Saves twice in its Update, like the frame of a delivery (the reward, then the mission's end).
class DeliverySaves : public Behaviour {
public:
    bool blocking = false;
    int n = 0;
    void Update() override {
        PlayerPrefs::SetInt("currency", ++n);
        PlayerPrefs::Save();
        if (blocking) PlayerPrefs::Flush();
        PlayerPrefs::SetInt("CargoActive", n % 2);
        PlayerPrefs::Save();
        if (blocking) PlayerPrefs::Flush();
    }
};

void BM_DeliveryFrame(benchmark::State& state) {
    Debug::SetEcho(false);
    Console::SetEcho(false);
    const fs::path dir = BenchDir("frame");
    World::Reset();
    PlayerPrefs::Open(dir);
    FillStore();
    auto* saver = GameObject::Create("Deliveries")->AddComponent<DeliverySaves>();
    World::Get().Frame(1.0f / 60.0f);
    PlayerPrefs::Flush();
    using Clock = std::chrono::steady_clock;
    double frameMs = 0, blockingMs = 0;
    for (auto _ : state) {
        saver->blocking = false;
        const auto t0 = Clock::now();
        World::Get().Frame(1.0f / 60.0f);
        const auto t1 = Clock::now();
        state.PauseTiming();
        PlayerPrefs::Flush();  // the time between two frames, in which the writer finishes
        saver->blocking = true;
        const auto t2 = Clock::now();
        World::Get().Frame(1.0f / 60.0f);
        const auto t3 = Clock::now();
        state.ResumeTiming();
        frameMs += std::chrono::duration<double, std::milli>(t1 - t0).count();
        blockingMs += std::chrono::duration<double, std::milli>(t3 - t2).count();
    }
    const double it = static_cast<double>(state.iterations());
    state.counters["frame_ms"] = frameMs / it;
    state.counters["blocking_frame_ms"] = blockingMs / it;
    state.counters["frame_ms_over_budget"] = frameMs / it / 2.0;
    state.counters["blocking_ratio"] = frameMs > 0 ? blockingMs / frameMs : 0;
    PlayerPrefs::UseMemoryOnly();
    World::Reset();
    fs::remove_all(dir);
}
BENCHMARK(BM_DeliveryFrame)->Iterations(200)->UseRealTime()->Unit(benchmark::kMicrosecond);

}  // namespace
