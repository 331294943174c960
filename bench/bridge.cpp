// The socket bridge against raw sockets, side by side in one run.
//
// BM_RoundTrip5K: one 5 KB framed message from a client thread to a server
// thread and back on loopback, through the bridge and the plugin, and the same
// round trip over raw blocking sockets. The bridge's thread runs the way the
// hosting program's main loop does: every frame of 1/kHostFps seconds it runs
// one pass for each 0.001 s interval of the frame, then sleeps until the next
// frame is due. Counters: bridge_us, raw_us and ratio (bridge over raw).
//
// BM_QueuedCall: one plugin call ("getc") made from another thread, queued and
// run by the bridge's thread at the same frame rate, against the same call made
// directly on the bridge's thread. Counters: queued_us, direct_us and ratio.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>

#include "engine/android/SocketPlugin.h"
#include "engine/core/Debug.h"
#include "game/net/Class1.h"
#include "game/net/Framing.h"
#include "game/net/Hosting.h"

namespace {

using ClassLibrary1::Class1;
using varnel::Framing;
using Clock = std::chrono::steady_clock;
using Bytes = std::vector<std::uint8_t>;

constexpr int kHostFps = varnel::Hosting::kDefaultFps;
constexpr std::size_t kMessage = 5 * 1024;

// The hosting program's main loop, reduced to the bridge's passes.
class Pump {
public:
    Pump() {
        thread_ = std::thread([this] {
            Class1::ins();
            ready_ = true;
            const auto frame = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / kHostFps));
            const int passes = static_cast<int>(std::floor(1000.0 / kHostFps));
            auto next = Clock::now();
            while (!stop_) {
                for (int i = 0; i < std::max(1, passes); ++i) Class1::Updat();
                next += frame;
                std::this_thread::sleep_until(next);
            }
        });
        while (!ready_) std::this_thread::yield();
    }
    ~Pump() {
        stop_ = true;
        thread_.join();
    }

private:
    std::atomic<bool> ready_{false}, stop_{false};
    std::thread thread_;
};

struct Bridge {
    std::shared_ptr<engine::android::SocketPlugin> plugin;
    std::uint16_t port = 0;
    Bridge() {
        engine::Debug::SetEcho(false);
        plugin = engine::android::SocketPlugin::Install(std::make_shared<engine::PosixSocketService>());
        Class1::ResetStatics();
        Class1::create("127.0.0.1", 0);
        port = plugin->listening()->port;
    }
    ~Bridge() {
        Class1::Shutdown();
        plugin->CloseAll();
        Class1::ResetStatics();
    }
    // A connected pair made from worker threads while `pump` runs.
    std::pair<std::shared_ptr<Class1::Socket>, std::shared_ptr<Class1::Socket>> Pair() {
        std::shared_ptr<Class1::Socket> server, client;
        std::thread a([&] { server = Class1::accept(); });
        std::thread b([&] { client = Class1::connect("127.0.0.1", port); });
        a.join();
        b.join();
        return {server, client};
    }
};

bool ReadAll(int fd, std::uint8_t* p, std::size_t n) {
    while (n > 0) {
        const ssize_t r = ::recv(fd, p, n, 0);
        if (r <= 0) return false;
        p += r;
        n -= static_cast<std::size_t>(r);
    }
    return true;
}
void WriteAll(int fd, const std::uint8_t* p, std::size_t n) {
    while (n > 0) {
        const ssize_t r = ::send(fd, p, n, MSG_NOSIGNAL);
        if (r <= 0) return;
        p += r;
        n -= static_cast<std::size_t>(r);
    }
}
void RawFrameWrite(int fd, const Bytes& b) {
    const auto prefix = Framing::Prefix(static_cast<std::int32_t>(b.size()));
    WriteAll(fd, prefix.data(), 4);
    WriteAll(fd, b.data(), b.size());
}
bool RawFrameRead(int fd, Bytes& b) {
    std::uint8_t prefix[4];
    if (!ReadAll(fd, prefix, 4)) return false;
    b.resize(static_cast<std::size_t>(Framing::ParsePrefix(std::span<const std::uint8_t, 4>(prefix, 4))));
    return ReadAll(fd, b.data(), b.size());
}

// Two raw connected loopback sockets with TCP_NODELAY.
std::pair<int, int> RawPair() {
    const int l = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(l, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::listen(l, 1);
    socklen_t len = sizeof a;
    ::getsockname(l, reinterpret_cast<sockaddr*>(&a), &len);
    const int c = ::socket(AF_INET, SOCK_STREAM, 0);
    ::connect(c, reinterpret_cast<sockaddr*>(&a), sizeof a);
    const int s = ::accept(l, nullptr, nullptr);
    ::close(l);
    const int one = 1;
    ::setsockopt(c, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    ::setsockopt(s, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    return {s, c};
}

void BM_RoundTrip5K(benchmark::State& state) {
    Bridge bridge;
    Pump pump;
    auto [server, client] = bridge.Pair();
    auto [rs, rc] = RawPair();
    const Bytes message(kMessage, 0x5A);
    std::atomic<bool> stop{false};
    // Echo servers, one per kind.
    std::thread bridgeEcho([&, server = server] {
        try {
            for (;;) Framing::Write(*server, Framing::Read(*server));
        } catch (...) {
        }
    });
    std::thread rawEcho([&, rs = rs] {
        Bytes b;
        while (RawFrameRead(rs, b)) RawFrameWrite(rs, b);
    });
    double bridgeNs = 0, rawNs = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        Framing::Write(*client, message);
        Bytes back = Framing::Read(*client);
        const auto t1 = Clock::now();
        RawFrameWrite(rc, message);
        Bytes rawBack;
        RawFrameRead(rc, rawBack);
        const auto t2 = Clock::now();
        benchmark::DoNotOptimize(back.data());
        benchmark::DoNotOptimize(rawBack.data());
        bridgeNs += std::chrono::duration<double, std::nano>(t1 - t0).count();
        rawNs += std::chrono::duration<double, std::nano>(t2 - t1).count();
    }
    stop = true;
    ::shutdown(rc, SHUT_RDWR);
    ::close(rc);
    rawEcho.join();
    ::close(rs);
    client->Close();
    server->Close();
    bridgeEcho.join();
    const double n = static_cast<double>(state.iterations());
    state.counters["fps"] = kHostFps;
    state.counters["bridge_us"] = bridgeNs / n / 1000;
    state.counters["raw_us"] = rawNs / n / 1000;
    state.counters["ratio"] = rawNs > 0 ? bridgeNs / rawNs : 0;
}
BENCHMARK(BM_RoundTrip5K)->Iterations(40)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_QueuedCall(benchmark::State& state) {
    Bridge bridge;
    std::shared_ptr<Class1::Socket> server, client;
    {
        Pump pump;
        std::tie(server, client) = bridge.Pair();
    }
    // Direct: on the bridge's own thread.
    Class1::ins();
    constexpr int kDirect = 2000;
    const auto d0 = Clock::now();
    for (int i = 0; i < kDirect; ++i) benchmark::DoNotOptimize(client->getc());
    const double directNs = std::chrono::duration<double, std::nano>(Clock::now() - d0).count() / kDirect;
    double queuedNs = 0;
    {
        Pump pump;  // now the pump's thread is the bridge's
        for (auto _ : state) {
            const auto t0 = Clock::now();
            benchmark::DoNotOptimize(client->getc());
            queuedNs += std::chrono::duration<double, std::nano>(Clock::now() - t0).count();
        }
        client->Close();
        server->Close();
    }
    queuedNs /= static_cast<double>(state.iterations());
    state.counters["fps"] = kHostFps;
    state.counters["queued_us"] = queuedNs / 1000;
    state.counters["direct_us"] = directNs / 1000;
    state.counters["ratio"] = directNs > 0 ? queuedNs / directNs : 0;
}
BENCHMARK(BM_QueuedCall)->Iterations(200)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
