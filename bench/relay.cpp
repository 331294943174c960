// The relay as `tollvane host` runs it (a child process at its default frame
// rate), with members on loopback that step as fast as the relay answers.
//
// BM_RoomExchange/N: a room of N members (host and N-1 guests) exchanging for
// a few seconds. Counters:
//   steps_per_s    exchange steps per second per member (measured)
//   allowed_per_s  the rate the bridge's passes allow: one queued plugin call
//                  per frame and 8 calls a step (length and payload, read and
//                  write, each a start and a poll), so fps / 8 (the host's 3 ms
//                  pause fits inside a frame)
//   ratio          steps_per_s / allowed_per_s
//   cpu_ms_per_step  CPU time of the host process per exchange step of one member
// BM_HostMemory: resident memory of the host with a room of 20 members and 50
// idle connections, against the same host with no connection (ratio).

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "game/net/Hosting.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using namespace std::chrono_literals;

Bytes Le(std::int32_t v) {
    const auto u = static_cast<std::uint32_t>(v);
    return {static_cast<std::uint8_t>(u), static_cast<std::uint8_t>(u >> 8), static_cast<std::uint8_t>(u >> 16),
            static_cast<std::uint8_t>(u >> 24)};
}
std::int32_t ReadLe(const std::uint8_t* p) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
                                     static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24);
}
// A member's table of about 300 bytes (a few replicated objects).
Bytes Table() {
    Bytes t;
    for (std::int32_t v : {1, 4, 1, 1, 4, 280}) {
        Bytes b = Le(v);
        t.insert(t.end(), b.begin(), b.end());
    }
    Bytes body = {0, 1, 0, 0, 0, 'k', 0xFF, 24, 1, 0, 0};
    t.insert(t.end(), body.begin(), body.end());
    t.insert(t.end(), 280, 0x42);
    return t;
}

class Client {
public:
    explicit Client(std::uint16_t port) {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(port);
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) throw std::runtime_error("connect");
        const int one = 1;
        ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        timeval tv{10, 0};
        ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    }
    ~Client() { ::close(fd_); }
    void Send(const Bytes& payload) {
        Bytes f = Le(static_cast<std::int32_t>(payload.size()));
        f.insert(f.end(), payload.begin(), payload.end());
        if (::send(fd_, f.data(), f.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(f.size()))
            throw std::runtime_error("send");
    }
    Bytes Recv() {
        Bytes head = Exact(4);
        return Exact(static_cast<std::size_t>(ReadLe(head.data())));
    }

private:
    Bytes Exact(std::size_t n) {
        Bytes out(n);
        std::size_t got = 0;
        while (got < n) {
            const ssize_t r = ::recv(fd_, out.data() + got, n - got, 0);
            if (r <= 0) throw std::runtime_error("closed");
            got += static_cast<std::size_t>(r);
        }
        return out;
    }
    int fd_;
};

// `tollvane host` as a child process.
class HostProcess {
public:
    HostProcess() {
        const auto exe = std::filesystem::read_symlink("/proc/self/exe").parent_path().parent_path() / "tollvane";
        int out[2];
        if (::pipe(out) != 0) throw std::runtime_error("pipe");
        pid_ = ::fork();
        if (pid_ == 0) {
            ::dup2(out[1], 1);
            const int devnull = ::open("/dev/null", O_WRONLY);
            ::dup2(devnull, 2);
            ::execl(exe.c_str(), "tollvane", "host", "--bind", "127.0.0.1", "--port", "0", nullptr);
            ::_exit(127);
        }
        ::close(out[1]);
        std::string line;
        char c;
        while (::read(out[0], &c, 1) == 1 && c != '\n') line += c;
        ::close(out[0]);
        if (line.rfind("listening on ", 0) != 0) throw std::runtime_error("the host did not start: " + line);
        port_ = static_cast<std::uint16_t>(std::stoi(line.substr(line.rfind(':') + 1)));
    }
    ~HostProcess() {
        ::kill(pid_, SIGTERM);
        int st = 0;
        ::waitpid(pid_, &st, 0);
    }
    std::uint16_t port() const { return port_; }
    // CPU seconds (user + system) so far.
    double cpu() const {
        std::ifstream f("/proc/" + std::to_string(pid_) + "/stat");
        std::string s((std::istreambuf_iterator<char>(f)), {});
        std::istringstream in(s.substr(s.rfind(')') + 2));
        std::string field;
        double utime = 0, stime = 0;
        for (int i = 3; i <= 15 && in >> field; ++i) {
            if (i == 14) utime = std::stod(field);
            if (i == 15) stime = std::stod(field);
        }
        return (utime + stime) / static_cast<double>(::sysconf(_SC_CLK_TCK));
    }
    // Resident memory in KiB.
    long rss() const {
        std::ifstream f("/proc/" + std::to_string(pid_) + "/status");
        std::string line;
        while (std::getline(f, line))
            if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
        return 0;
    }

private:
    pid_t pid_ = -1;
    std::uint16_t port_ = 0;
};

// A room of `members` members with the exchange started.
std::vector<std::unique_ptr<Client>> MakeRoom(std::uint16_t port, int members) {
    std::vector<std::unique_ptr<Client>> room;
    room.push_back(std::make_unique<Client>(port));
    auto& host = *room.front();
    host.Send({0});
    host.Recv();
    Bytes greeting = host.Recv();
    Bytes enter = {1};
    enter.insert(enter.end(), greeting.begin(), greeting.end());
    for (int i = 1; i < members; ++i) {
        room.push_back(std::make_unique<Client>(port));
        room.back()->Send(enter);
        room.back()->Recv();
        room.back()->Recv();
        if (i == 1) {
            for (;;) {
                host.Send({});
                if (host.Recv() == Bytes{1}) break;
            }
            host.Recv();  // the first block
            host.Send(Table());
        }
        for (int k = 0; k < 500; ++k) {
            room.back()->Send(Table());
            if (room.back()->Recv().size() != 24) break;
        }
    }
    return room;
}

void BM_RoomExchange(benchmark::State& state) {
    const int members = static_cast<int>(state.range(0));
    HostProcess hostProcess;
    auto room = MakeRoom(hostProcess.port(), members);
    const Bytes table = Table();
    double steps = 0, seconds = 0, cpu = 0;
    for (auto _ : state) {
        std::atomic<bool> stop{false};
        std::atomic<long> count{0};
        std::vector<std::thread> threads;
        const double cpu0 = hostProcess.cpu();
        const auto t0 = std::chrono::steady_clock::now();
        for (int m = 0; m < members; ++m)
            threads.emplace_back([&, m] {
                auto& c = *room[static_cast<std::size_t>(m)];
                try {
                    while (!stop) {  // the host runs one table ahead of its blocks: the same lockstep
                        c.Send(table);
                        c.Recv();
                        ++count;
                    }
                } catch (...) {
                }
            });
        std::this_thread::sleep_for(3s);
        stop = true;
        for (auto& t : threads) t.join();
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        cpu += hostProcess.cpu() - cpu0;
        steps += static_cast<double>(count.load());
    }
    const double perMember = steps / seconds / members;
    const double allowed = varnel::Hosting::kDefaultFps / 8.0;
    state.counters["fps"] = varnel::Hosting::kDefaultFps;
    state.counters["steps_per_s"] = perMember;
    state.counters["allowed_per_s"] = allowed;
    state.counters["ratio"] = perMember / allowed;
    state.counters["cpu_ms_per_step"] = steps > 0 ? cpu * 1000 / steps : 0;
}
BENCHMARK(BM_RoomExchange)->Arg(2)->Arg(20)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

void BM_HostMemory(benchmark::State& state) {
    for (auto _ : state) {
        HostProcess hostProcess;
        std::this_thread::sleep_for(300ms);
        const long idle = hostProcess.rss();
        auto room = MakeRoom(hostProcess.port(), 20);
        std::vector<std::unique_ptr<Client>> idleConnections;
        for (int i = 0; i < 50; ++i) idleConnections.push_back(std::make_unique<Client>(hostProcess.port()));
        std::this_thread::sleep_for(1s);  // every connection accepted (a silent one is dropped after 5 s)
        const long loaded = hostProcess.rss();
        state.counters["idle_kib"] = static_cast<double>(idle);
        state.counters["loaded_kib"] = static_cast<double>(loaded);
        state.counters["ratio"] = idle > 0 ? static_cast<double>(loaded) / static_cast<double>(idle) : 0;
    }
}
BENCHMARK(BM_HostMemory)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace
