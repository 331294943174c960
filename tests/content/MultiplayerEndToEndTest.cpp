// Three `tollvane` programs on loopback: one hosts a room and joins its own
// relay, two join it by quick join; each drives and mirrors the other two
// trucks with their accessories and lights. A program that leaves takes its
// copies off the others' screens; a program that is killed mid-exchange
// leaves the others exchanging. Everything is bounded in time.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/Process.h"

namespace {

using namespace std::chrono_literals;
using testing_support::Process;

// A port on 127.0.0.1 that nothing listens on right now.
int FreePort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = 0;
    ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t n = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n);
    ::close(fd);
    return ntohs(a.sin_port);
}

struct Player {
    int truck;       // catalogue id
    float x;         // saved start pose: x, facing north
    const char* kind;  // one accessory fitted as saved, variant 1
    std::string model;  // that accessory's model name
};

// A profile with the truck, its saved pose and one accessory fitted.
std::filesystem::path Profile(const std::filesystem::path& dir, const Player& p, const std::string& nameLogo) {
    std::filesystem::create_directories(dir);
    std::ofstream(dir / "prefs.json") << "{\n\t\"entries\": {\n"
                                      << "\t\t\"BasicValuesGiven\": {\"int\": 1},\n"
                                      << "\t\t\"CarBought[" << nameLogo << "]\": {\"int\": 1},\n"
                                      << "\t\t\"CarID\": {\"int\": " << p.truck << "},\n"
                                      << "\t\t\"HasCarSave\": {\"int\": 1},\n"
                                      << "\t\t\"SavedCarID\": {\"int\": " << p.truck << "},\n"
                                      << "\t\t\"SavedCarPosX\": {\"float\": " << p.x << "},\n"
                                      << "\t\t\"SavedCarPosY\": {\"float\": 0.05},\n"
                                      << "\t\t\"SavedCarPosZ\": {\"float\": 0},\n"
                                      << "\t\t\"SavedCarRotX\": {\"float\": 0},\n"
                                      << "\t\t\"SavedCarRotY\": {\"float\": 0},\n"
                                      << "\t\t\"SavedCarRotZ\": {\"float\": 0},\n"
                                      << "\t\t\"SelectedCar" << p.kind << "[" << nameLogo << "]\": {\"int\": 1}\n"
                                      << "\t},\n\t\"format\": \"tollvane-preferences\",\n\t\"version\": 1\n}\n";
    return dir;
}

// The lines of the n-th (from 1) `net` report.
std::vector<std::string> Report(Process& p, std::size_t n) {
    std::vector<std::string> lines;
    std::istringstream in(p.Out());
    std::size_t seen = 0;
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("net hosting=", 0) == 0) ++seen;
        if (seen == n && line.rfind("net ", 0) == 0) lines.push_back(line);
        if (seen > n) break;
    }
    return lines;
}

struct Copy {
    int slot;
    std::string templ, accessories, lights;
    float x, z;
};

std::vector<Copy> Trucks(const std::vector<std::string>& report) {
    static const std::regex re(
        R"(net copy slot=(\d+) key=\d+ template=(\S+) position=\(([-0-9.]+), [-0-9.]+, ([-0-9.]+)\) shown=True accessories=(\S+) lights=(\S+))");
    std::vector<Copy> out;
    for (const auto& l : report) {
        std::smatch m;
        if (!std::regex_match(l, m, re) || m[5] == "-") continue;
        out.push_back({std::stoi(m[1]), m[2], m[5], m[6], std::stof(m[3]), std::stof(m[4])});
    }
    return out;
}

class MultiplayerEndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        root = std::filesystem::temp_directory_path() /
               ("tollvane-mp-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(root);
        port = FreePort();
    }
    void TearDown() override {
        for (auto& p : players)
            if (p) p->Kill();
        players.clear();
        std::filesystem::remove_all(root);
    }
    // Starts the three programs, each with its whole script, so that none ever stands still while
    // the others play (a peer silent for the socket's time-out is dropped). A hosts and joins its own
    // relay; once it is in its room, B and C join by quick join. Every script mirrors the two others
    // first ("net wait trucks 2"), then runs `rest`.
    void StartRoom(const std::array<std::string, 3>& rest) {
        const char* names[] = {"Sorna440", "Sorna440", "Karvan600"};
        for (int i = 0; i < 3; ++i) {
            const auto dir = Profile(root / std::string(1, char('A' + i)), cast[i], names[i]);
            players.push_back(testing_support::StartTollvane(dir));
            Process& p = *players.back();
            std::string script =
                "scene Multiplayer\nframes 2\ntype 0 127.0.0.1\ntype 1 " + std::to_string(port) + "\nframes 2\n";
            if (i == 0) script += "click HostButton\nframes 5\n";
            script += "click JoinButton\nnet wait room 30\nnet\nnet wait trucks 2 60\nnet\n" + rest[i] + "quit\n";
            p.Write(script);
            p.CloseInput();
            if (i == 0) {
                ASSERT_TRUE(p.WaitFor("room=True", 40s)) << p.Out() << p.Err();
            }
        }
        for (auto& p : players) ASSERT_TRUE(p->WaitFor("net hosting=", 70s, Process::Stream::Out, 2)) << p->Out();
    }
    void ExpectCleanEnd(Process& p) {
        const auto e = p.Wait(60s);
        EXPECT_EQ(e.code, 0) << e.out << e.err.substr(e.err.size() > 3000 ? e.err.size() - 3000 : 0);
        EXPECT_EQ(e.out.find("error:"), std::string::npos) << e.out;
    }
    const std::vector<Player> cast = {{0, 0, "Wheel", "Tyre_AllTerrain315"},
                                      {0, 12, "Egzoz", "Exhaust_SingleStack"},
                                      {1, -12, "Barband", "Roof_Rack"}};
    std::filesystem::path root;
    int port = 0;
    std::vector<std::unique_ptr<Process>> players;
};

TEST_F(MultiplayerEndToEnd, ThreeProgramsMirrorEachOthersTrucksAndALeaversCopiesGo) {
    StartRoom({// A drives off and brakes (and, stopped, the brake pedal backs it up).
               "engine on\ndrive 1 0 0\nnet wait 4\ndrive 0 1 0\nnet wait 3\nnet\nnet wait trucks 1 60\nnet\nnet wait 1\n",
               // B looks at A while A brakes, then waits for C to go.
               "net wait 8\nnet\nnet wait trucks 1 60\nnet\nnet wait 1\n",
               // C leaves.
               "net wait 10\nclick DisconnectButton\nnet wait 2\nnet\n"});
    Process &a = *players[0], &b = *players[1], &c = *players[2];
    EXPECT_NE(a.Out().find("net hosting=True connected=True room=True slot=0"), std::string::npos) << a.Out();
    for (Process* p : {&b, &c}) EXPECT_NE(p->Out().find("hosting=False connected=True room=True slot="), std::string::npos);

    // Each one mirrors the two others, with the accessory each fitted.
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE("program " + std::string(1, char('A' + i)));
        const auto trucks = Trucks(Report(*players[i], 2));
        ASSERT_EQ(trucks.size(), 2u) << players[i]->Out();
        for (const Copy& t : trucks) {
            const int who = t.templ == "Karvan600" ? 2 : (t.x > 6 ? 1 : 0);
            EXPECT_NE(who, i) << "its own truck is not mirrored";
            const Player& p = cast[static_cast<std::size_t>(who)];
            EXPECT_NE(t.accessories.find(std::string(p.kind) + ":" + p.model), std::string::npos) << t.accessories;
        }
    }

    // B saw A's copy move north, its lamps lit by the brake (or, backing up, the reversing lamp).
    ASSERT_TRUE(b.WaitFor("net hosting=", 40s, Process::Stream::Out, 3)) << b.Out();
    bool seen = false;
    for (const Copy& t : Trucks(Report(b, 3))) {
        if (t.templ != "Sorna440" || t.x > 6) continue;  // A's truck
        seen = true;
        EXPECT_GT(t.z, 3.0f) << "A's copy moved north";
        EXPECT_NE(t.lights.find('1'), std::string::npos) << "A's lamps: " << t.lights;
    }
    EXPECT_TRUE(seen) << b.Out();

    // C left: its truck went from A and B, which still mirror each other.
    for (Process* p : {&a, &b}) {
        ASSERT_TRUE(p->WaitFor("net hosting=", 70s, Process::Stream::Out, 4)) << p->Out();
        const auto trucks = Trucks(Report(*p, 4));
        ASSERT_EQ(trucks.size(), 1u) << p->Out();
        EXPECT_EQ(trucks[0].templ, "Sorna440");
    }
    ASSERT_TRUE(c.WaitFor("net hosting=", 30s, Process::Stream::Out, 3));
    EXPECT_NE(Report(c, 3).front().find("connected=False room=False"), std::string::npos) << c.Out();
    for (auto& p : players) ExpectCleanEnd(*p);
}

TEST_F(MultiplayerEndToEnd, AProgramKilledMidExchangeLeavesTheOthersExchanging) {
    StartRoom({"net wait trucks 1 60\nnet\nnet wait 2\nnet\nnet wait 4\nnet\n",
               "engine on\ndrive 1 0 0\nnet wait trucks 1 60\nnet wait 12\n", "net wait 60\n"});
    Process &a = *players[0], &c = *players[2];
    c.Kill();
    c.Wait(5s);
    ASSERT_TRUE(a.WaitFor("net hosting=", 70s, Process::Stream::Out, 5)) << a.Out();
    // B drives on; A's copy of B keeps following it after the kill.
    const auto before = Trucks(Report(a, 4)), after = Trucks(Report(a, 5));
    ASSERT_EQ(before.size(), 1u) << a.Out();
    ASSERT_EQ(after.size(), 1u) << a.Out();
    EXPECT_GT(after[0].z, before[0].z + 2.0f) << "the exchange went on after the kill";
    ExpectCleanEnd(a);
    ExpectCleanEnd(*players[1]);
}

}  // namespace
