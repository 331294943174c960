// A `tollvane host` relay on 127.0.0.1 with two `tollvane play` devices that
// spawned on the same spawn point, and peers played by hand: the quick-join
// room after one that ended, a member that sends records without a finite
// position, a flood of peers that trickle their bytes, and the relay stopped in
// the middle of the room.

#include <signal.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <map>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "game/net/Brennix.h"
#include "tests/support/Process.h"
#include "tests/support/RelayClient.h"
#include "tests/support/Tollvane.h"

namespace {

using namespace std::chrono_literals;
using testing_support::Bytes;
using testing_support::Process;
using testing_support::RelayClient;

struct Vec {
    float x = 0, y = 0, z = 0;
};
float Distance(const Vec& a, const Vec& b) { return std::hypot(a.x - b.x, a.y - b.y, a.z - b.z); }

// A profile whose starter truck is owned and chosen, with no saved pose: it spawns on the start.
std::filesystem::path Profile(const std::filesystem::path& dir) {
    std::filesystem::create_directories(dir);
    std::ofstream(dir / "prefs.json") << "{\n\t\"entries\": {\n"
                                      << "\t\t\"BasicValuesGiven\": {\"int\": 1},\n"
                                      << "\t\t\"CarBought[Sorna440]\": {\"int\": 1},\n"
                                      << "\t\t\"CarID\": {\"int\": 0}\n"
                                      << "\t},\n\t\"format\": \"tollvane-preferences\",\n\t\"version\": 1\n}\n";
    return dir;
}

// The text from the n-th (from 1) line that begins with `prefix` up to the next such line.
std::string Nth(const std::string& out, const std::string& prefix, std::size_t n) {
    std::istringstream in(out);
    std::string part;
    std::size_t seen = 0;
    for (std::string line; std::getline(in, line);) {
        if (line.rfind(prefix, 0) == 0) ++seen;
        if (seen == n) part += line + "\n";
        if (seen > n) break;
    }
    return part;
}

Vec Truck(const std::string& out, std::size_t n) {
    static const std::regex re(R"(truck \(([-0-9.]+), ([-0-9.]+), ([-0-9.]+)\))");
    std::smatch m;
    const std::string line = Nth(out, "truck (", n);
    if (!std::regex_search(line, m, re)) return {NAN, NAN, NAN};
    return {std::stof(m[1]), std::stof(m[2]), std::stof(m[3])};
}

// The truck copies of the n-th `net` report.
std::vector<Vec> Copies(const std::string& out, std::size_t n) {
    static const std::regex re(R"(net copy slot=\d+ key=\d+ template=Sorna440 position=\(([-0-9.]+), ([-0-9.]+), ([-0-9.]+)\))");
    std::vector<Vec> v;
    const std::string report = Nth(out, "net hosting=", n);
    for (auto it = std::sregex_iterator(report.begin(), report.end(), re); it != std::sregex_iterator(); ++it)
        v.push_back({std::stof((*it)[1]), std::stof((*it)[2]), std::stof((*it)[3])});
    return v;
}

// A peer's quick join: the empty answer, then the relay's one-byte answer.
std::uint8_t QuickJoin(RelayClient& c) {
    c.Send({2});
    EXPECT_EQ(c.Recv(), Bytes{});
    const Bytes a = c.Recv();
    return a.size() == 1 ? a[0] : 0xFF;
}

// A member's table of records that have no finite position: a truck's record with
// no position at all, and one whose position is not a number, under keys that come and go.
Bytes HostileTable(int turn) {
    auto record = [](std::uint8_t flags, bool nanPosition) {
        Bytes r = {0, 0, 0, 0, flags};  // template 0: the first truck
        if (nanPosition) {
            const float nan = std::numeric_limits<float>::quiet_NaN();
            for (int i = 0; i < 3; ++i) {
                std::uint8_t b[4];
                std::memcpy(b, &nan, 4);
                r.insert(r.end(), b, b + 4);
            }
        }
        return r;
    };
    varnel::Brennix t;
    t.addobj(std::int32_t{turn % 3}, record(0x01, false), false);
    t.addobj(std::int32_t{10 + turn % 3}, record(0x03, true), false);
    return t.bin();
}

class MultiplayerRoomTest : public ::testing::Test {
protected:
    void SetUp() override {
        root_ = std::filesystem::temp_directory_path() / ("tollvane-room-" + std::to_string(::getpid()));
        std::filesystem::remove_all(root_);
        relay_ = testing_support::StartHost(port_);
        ASSERT_NE(port_, 0) << relay_->Out() << relay_->Err();
    }
    void TearDown() override {
        if (relay_) {
            relay_->Signal(SIGCONT);
            relay_->Signal(SIGTERM);
            const auto e = relay_->Wait(20s);
            EXPECT_EQ(e.code, 0) << e.err.substr(e.err.size() > 2000 ? e.err.size() - 2000 : 0);
        }
        std::filesystem::remove_all(root_);
    }
    // A device with its whole script: into the multiplayer scene, the relay's
    // address, the join button, then `rest`.
    std::unique_ptr<Process> Device(const std::string& name, const std::string& rest) {
        auto p = testing_support::StartTollvane(Profile(root_ / name));
        p->Write("scene Multiplayer\nframes 2\ntype 0 127.0.0.1\ntype 1 " + std::to_string(port_) +
                 "\nframes 2\nclick JoinButton\nnet wait room 30\nnet\n" + rest + "quit\n");
        p->CloseInput();
        return p;
    }
    std::filesystem::path root_;
    std::unique_ptr<Process> relay_;
    std::uint16_t port_ = 0;
};

TEST_F(MultiplayerRoomTest, TwoDevicesOnOneSpawnPointAHostilePeerATrickleFloodAndAStoppedRelay) {
    // The quick-join room ends with its host; the next quick join hosts a room at once.
    {
        RelayClient first(port_);
        ASSERT_EQ(QuickJoin(first), 3);
        ASSERT_EQ(first.Recv().size(), 8u) << "the greeting";
    }
    std::this_thread::sleep_for(300ms);
    {
        RelayClient next(port_);
        EXPECT_EQ(QuickJoin(next), 3) << "not sent to the room that has ended";
    }
    std::this_thread::sleep_for(300ms);

    // A hosts the next room, B is its guest; both trucks spawned on the start.
    auto a = Device("A",
                    "truck\nnet wait trucks 1 30\nnet\nnet wait 5\ntruck\nnet\nnet wait 15\nnet\nnet wait 13\nnet\n"
                    "net wait 2\nnet\n");
    ASSERT_TRUE(a->WaitFor("net hosting=", 40s)) << a->Out() << a->Err();
    auto b = Device("B", "net wait trucks 1 30\nnet wait 1\ntruck\nnet wait 15\nengine on\ndrive 1 0 0\nnet wait 16\nnet\n");

    // Both mirror each other; then a third member sends only records without a finite position.
    ASSERT_TRUE(a->WaitFor("net hosting=", 40s, Process::Stream::Out, 2)) << a->Out() << a->Err();
    EXPECT_NE(Nth(a->Out(), "net hosting=", 2).find("connected=True room=True slot=0"), std::string::npos)
        << "A hosts the room\n" << a->Out();
    {
        RelayClient hostile(port_);
        ASSERT_EQ(QuickJoin(hostile), 4);
        ASSERT_EQ(hostile.Recv(), Bytes{1});
        const auto end = std::chrono::steady_clock::now() + 3s;
        for (int turn = 0; std::chrono::steady_clock::now() < end; ++turn) {
            hostile.Send(HostileTable(turn));
            hostile.Recv();
        }
    }
    ASSERT_TRUE(a->WaitFor("net hosting=", 20s, Process::Stream::Out, 3)) << a->Out();
    const Vec before = Truck(a->Out(), 1), after = Truck(a->Out(), 2);
    EXPECT_LT(Distance(before, after), 1.0f) << "A's truck stood still, engine off\n" << a->Out();
    EXPECT_EQ(Copies(a->Out(), 3).size(), 1u) << "B's truck alone is mirrored: the hostile records made no copy\n"
                                              << a->Out();
    const std::string log = a->Err();
    std::size_t warned = 0;
    for (std::size_t at = log.find("makes no copy"); at != std::string::npos; at = log.find("makes no copy", at + 1))
        ++warned;
    EXPECT_GE(warned, 1u);
    EXPECT_LE(warned, 6u) << "once per key of the member, not every block";
    ASSERT_TRUE(b->WaitFor("truck (", 20s)) << b->Out();
    EXPECT_GT(Distance(Truck(b->Out(), 1), before), 3.0f) << "B, the later member, made way on the spawn point";

    // A hundred peers fill the relay's connections and trickle one long message, a byte a
    // second: never silent, and each is dropped once its message has not come whole
    // within the 5 s time-out of its first byte.
    {
        std::vector<std::unique_ptr<RelayClient>> drips;
        for (int i = 0; i < 100; ++i) {
            try {
                drips.push_back(std::make_unique<RelayClient>(port_));
            } catch (const std::exception&) {
            }
        }
        Bytes message = testing_support::LittleEndian(1000);
        message.resize(4 + 1000, 7);
        const auto start = std::chrono::steady_clock::now();
        for (int second = 0; second < 11; ++second) {
            for (auto& d : drips) {
                try {
                    d->Raw({message[static_cast<std::size_t>(second)]});
                } catch (const std::exception&) {
                }
            }
            std::this_thread::sleep_until(start + (second + 1) * 1s);
        }
        int open = 0;
        for (auto& d : drips)
            if (!d->ClosedByRelay(100ms)) ++open;
        EXPECT_EQ(open, 0) << "peers still connected 11 s after their first byte";
    }
    {
        RelayClient honest(port_);
        EXPECT_EQ(QuickJoin(honest), 4) << "the relay serves again";
    }

    // The relay stops in the middle of the room: each device's session ends 10 s later,
    // and the copy of B, which was driving, stays where it was then.
    ASSERT_TRUE(a->WaitFor("net hosting=", 30s, Process::Stream::Out, 4)) << a->Out();
    EXPECT_EQ(Copies(a->Out(), 4).size(), 1u) << a->Out();
    relay_->Signal(SIGSTOP);
    ASSERT_TRUE(a->WaitFor("net hosting=", 30s, Process::Stream::Out, 6)) << a->Out();
    EXPECT_NE(Nth(a->Out(), "net hosting=", 5).find("connected=False room=False"), std::string::npos) << a->Out();
    const auto stopped = Copies(a->Out(), 5), later = Copies(a->Out(), 6);
    ASSERT_EQ(stopped.size(), 1u) << a->Out();
    ASSERT_EQ(later.size(), 1u) << a->Out();
    EXPECT_GT(Distance(stopped[0], Copies(a->Out(), 4)[0]), 1.0f) << "B drove";
    EXPECT_LT(Distance(stopped[0], later[0]), 0.05f) << "the copy does not slide on";
    relay_->Signal(SIGCONT);
    for (Process* p : {a.get(), b.get()}) {
        const auto e = p->Wait(60s);
        EXPECT_EQ(e.code, 0) << e.out << e.err.substr(e.err.size() > 2000 ? e.err.size() - 2000 : 0);
        EXPECT_EQ(e.out.find("error:"), std::string::npos) << e.out;
    }
    ASSERT_TRUE(b->Out().find("connected=False room=False") != std::string::npos) << b->Out();
}

}  // namespace
