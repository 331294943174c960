// Latency of replication through the whole stack, in frames: device A (which
// hosts the relay and joins it) moves an object; device B, which joined by
// quick join, mirrors it. Both devices run in one world at 60 frames a second
// of real time, with the socket bridge's passes as the engine runs them, on
// loopback TCP. `latency_frames` counts the frames from the frame in which A's
// object moved to the frame in which B's copy stands at the new place (mean of
// the samples); `exchange_frames` is the frames between two blocks that B
// receives (one exchange step), and `ratio` is latency over one exchange step.

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "engine/Engine.h"
#include "engine/android/SocketPlugin.h"
#include "engine/prefs/PlayerPrefs.h"
#include "engine/render/Camera.h"
#include "game/net/Class1.h"
#include "game/net/LocalOBJ.h"
#include "game/net/localhost.h"

namespace {

using namespace engine;
constexpr float kDt = 1.0f / 60.0f;

int FreePort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t n = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n);
    ::close(fd);
    return ntohs(a.sin_port);
}

// Counts the blocks B's session hands on, then applies them.
struct Counting : varnel::IInvoke<std::vector<std::uint8_t>> {
    varnel::localhost* device = nullptr;
    std::int64_t blocks = 0;
    void Invoke(const std::vector<std::uint8_t>& b) override {
        ++blocks;
        device->reciver(b);
    }
};

void BM_ReplicationLatency(benchmark::State& state) {
    World::Reset();
    PlayerPrefs::UseMemoryOnly();
    Debug::SetEcho(false);
    Console::SetEcho(false);
    engine::android::SocketPlugin::Install(std::make_shared<PosixSocketService>());
    ClassLibrary1::Class1::ResetStatics();
    auto* cam = GameObject::Create("Camera");
    cam->SetTag("MainCamera");
    cam->AddComponent<Camera>();
    GameObject::Create("SocketBridge")->AddComponent<ClassLibrary1::Class1>();
    GameObject* plain = World::Get().Template("bench/latency/plain", [] { return GameObject::Create("Plain"); });
    auto* a = GameObject::Create("DeviceA")->AddComponent<varnel::localhost>();
    auto* b = GameObject::Create("DeviceB")->AddComponent<varnel::localhost>();
    for (auto* d : {a, b}) {
        d->basesGs = {plain};
        d->port = FreePort();
    }
    b->port = a->port;
    // A's object, replicated with its position.
    GameObject* mover = World::Get().Template("bench/latency/mover", [a] {
        auto* go = GameObject::Create("Mover");
        auto* rec = go->AddComponent<varnel::LocalOBJ>();
        rec->localhost = a;
        rec->sendpos = true;
        return go;
    });
    Transform* moving = Instantiate(mover)->transform();
    Counting counting;
    counting.device = b;

    using Clock = std::chrono::steady_clock;
    auto next = Clock::now();
    auto frame = [&] {
        World::Get().Frame(kDt);
        if (auto gm = b->gameManager()) gm->resiver = &counting;
        next += std::chrono::microseconds(16667);
        std::this_thread::sleep_until(next);
    };
    auto copy = [&]() -> GameObject* {
        auto& m = b->OnlineObjs[0];
        return m.empty() ? nullptr : m.begin()->second.object.get();
    };
    frame();  // the controllers start (and take the device's address)
    varnel::localhost::computername = "127.0.0.1";
    // A hosts and joins; B joins once A is in its room.
    a->RequestHost();
    for (int i = 0; i < 600 && !varnel::localhost::hosted(); ++i) frame();
    a->join = true;
    for (int i = 0; i < 1200 && !a->joined(); ++i) frame();
    b->join = true;
    for (int i = 0; i < 1800 && !copy(); ++i) frame();
    if (!copy()) {
        state.SkipWithError("the two devices did not meet");
        Application::Quit();
        World::Reset();
        return;
    }
    double latency = 0, samples = 0;
    std::int64_t blocks0 = counting.blocks, frames = 0;
    float x = 0;
    for (auto _ : state) {
        for (int sample = 0; sample < 10; ++sample) {
            x += 5;
            moving->SetPosition({x, 0, 0});
            int n = 0;
            for (; n < 600; ++n) {
                frame();
                ++frames;
                GameObject* c = copy();
                if (c && c->transform()->position().x == x) break;
            }
            latency += n + 1;
            samples += 1;
        }
    }
    state.counters["latency_frames"] = latency / samples;
    const double exchange = counting.blocks > blocks0 ? static_cast<double>(frames) / (counting.blocks - blocks0) : 0;
    state.counters["exchange_frames"] = exchange;
    state.counters["ratio"] = exchange > 0 ? (latency / samples) / exchange : 0;
    // The devices leave as the game does when it quits: sessions and the relay closed,
    // their threads ended while the bridge still runs, before the world goes.
    Application::Quit();
    World::Reset();
}
BENCHMARK(BM_ReplicationLatency)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
