// `tollvane host` end to end on loopback: rooms side by side, a full room of
// 20, members and hosts leaving, hostile peers while an honest room goes on,
// and a clean stop on SIGTERM. The peers are plain TCP clients that speak the
// room protocol.

#include <signal.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <exception>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/Process.h"
#include "tests/support/RelayClient.h"
#include "tests/support/Tollvane.h"

namespace {

using namespace std::chrono_literals;
using Bytes = std::vector<std::uint8_t>;
using testing_support::Process;

// A member's table: the byte form of a table with one entry whose value is `mark` repeated.
Bytes Table(std::uint8_t mark) {
    Bytes t;
    for (std::int32_t v : {1, 4, 1, 1, 4, 4}) {
        Bytes b = testing_support::LittleEndian(v);
        t.insert(t.end(), b.begin(), b.end());
    }
    Bytes body = {0, 1, 0, 0, 0, 'k', 0xFF, 4, 0, 0, 0, mark, mark, mark, mark};
    t.insert(t.end(), body.begin(), body.end());
    return t;
}
bool Contains(const Bytes& block, const Bytes& part) {
    return std::search(block.begin(), block.end(), part.begin(), part.end()) != block.end();
}

using Client = testing_support::RelayClient;

struct Room {
    std::unique_ptr<Client> host;
    std::vector<std::unique_ptr<Client>> guests;
    std::int32_t id = 0, pass = 0;
};

class HostTest : public ::testing::Test {
protected:
    void SetUp() override {
        host_ = testing_support::StartHost(port_);
        ASSERT_NE(port_, 0) << host_->Out() << host_->Err();
    }
    void TearDown() override {
        if (!host_) return;
        host_->Signal(SIGTERM);
        auto e = host_->Wait(20s);
        EXPECT_FALSE(e.timedOut);
        EXPECT_EQ(e.code, 0) << e.err;
    }

    std::unique_ptr<Client> Connect() { return std::make_unique<Client>(port_); }

    // A room with a host and `guests` guests, the exchange started and every member holding its slot.
    Room MakeRoom(int guests, std::uint8_t mark) {
        Room r;
        r.host = Connect();
        r.host->Send({0});
        EXPECT_EQ(r.host->Recv(), Bytes{});
        Bytes greeting = r.host->Recv();
        EXPECT_EQ(greeting.size(), 8u);
        r.id = testing_support::ReadLittleEndian(greeting.data());
        r.pass = testing_support::ReadLittleEndian(greeting.data() + 4);
        for (int i = 0; i < guests; ++i) {
            r.guests.push_back(Connect());
            Bytes enter = {1};
            for (std::int32_t v : {r.id, r.pass}) {
                Bytes b = testing_support::LittleEndian(v);
                enter.insert(enter.end(), b.begin(), b.end());
            }
            r.guests.back()->Send(enter);
            EXPECT_EQ(r.guests.back()->Recv(), Bytes{});
            EXPECT_EQ(r.guests.back()->Recv(), Bytes{1});
            if (i == 0) {  // the host polls until it is told to start
                for (;;) {
                    r.host->Send({});
                    Bytes m = r.host->Recv();
                    if (m == Bytes{1}) break;
                    EXPECT_EQ(m, Bytes{});
                }
                r.host->Recv();  // the first block
            }
            // The guest's first table; until its slot is taken it is answered with an empty table.
            for (int k = 0; k < 200; ++k) {
                r.guests.back()->Send(Table(mark));
                if (r.guests.back()->Recv().size() != 24) break;
            }
            // The members already in keep exchanging (a silent member is dropped after 5 s).
            auto newest = std::move(r.guests.back());
            r.guests.pop_back();
            Step(r, 'H', mark);
            r.guests.push_back(std::move(newest));
        }
        return r;
    }

    // One exchange step of every member, all at once (as devices step); returns the host's block.
    // A member's failure (the relay closed it) is thrown here.
    static Bytes Step(Room& r, std::uint8_t hostMark, std::uint8_t guestMark) {
        Bytes block;
        std::vector<std::exception_ptr> errors(r.guests.size() + 1);
        std::vector<std::thread> members;
        members.emplace_back([&] {
            try {
                r.host->Send(Table(hostMark));
                block = r.host->Recv();
            } catch (...) {
                errors[0] = std::current_exception();
            }
        });
        for (std::size_t i = 0; i < r.guests.size(); ++i) {
            if (!r.guests[i]) continue;
            members.emplace_back([&, i] {
                try {
                    r.guests[i]->Send(Table(guestMark));
                    r.guests[i]->Recv();
                } catch (...) {
                    errors[i + 1] = std::current_exception();
                }
            });
        }
        for (auto& t : members) t.join();
        for (auto& e : errors)
            if (e) std::rethrow_exception(e);
        return block;
    }

    std::unique_ptr<Process> host_;
    std::uint16_t port_ = 0;
};

TEST_F(HostTest, TwoRoomsSideBySideAFullRoomAndMembersLeaving) {
    Room full = MakeRoom(19, 'F');
    Room small = MakeRoom(1, 's');
    for (int i = 0; i < 3; ++i) {
        Bytes fullBlock = Step(full, 'H', 'F');
        Bytes smallBlock = Step(small, 'h', 's');
        EXPECT_FALSE(Contains(smallBlock, Table('F'))) << "one room's tables reached another";
        EXPECT_FALSE(Contains(fullBlock, Table('s'))) << "one room's tables reached another";
        EXPECT_TRUE(Contains(smallBlock, Table('s')));
    }
    // The full room's host sees 19 guest tables.
    Bytes block = Step(full, 'H', 'F');
    EXPECT_EQ(block.size(), 24u + 19u * Table('F').size());

    // A guest leaves: its slot comes back blank.
    full.guests[3]->Close();
    full.guests[3].reset();
    bool shrunk = false;
    for (int i = 0; i < 100 && !shrunk; ++i) shrunk = Step(full, 'H', 'F').size() == 2 * 24u + 18u * Table('F').size();
    EXPECT_TRUE(shrunk);

    // The host leaves: the relay closes its guests; the other room goes on.
    full.host->Close();
    for (auto& g : full.guests) {
        if (!g) continue;
        bool closed = false;
        for (int i = 0; i < 50 && !closed; ++i) {
            try {
                g->Send(Table('F'));
                g->Recv();
            } catch (const std::runtime_error&) {
                closed = true;
            }
        }
        EXPECT_TRUE(closed);
    }
    EXPECT_TRUE(Contains(Step(small, 'h', 's'), Table('s')));
}

TEST_F(HostTest, HostilePeersComeAndGoWhileAnHonestRoomExchanges) {
    Room honest = MakeRoom(1, 'g');
    std::atomic<bool> stop{false};
    std::atomic<int> steps{0};
    std::atomic<bool> failed{false};
    std::thread exchange([&] {
        try {
            while (!stop) {
                if (!Contains(Step(honest, 'h', 'g'), Table('g'))) failed = true;
                ++steps;
            }
        } catch (...) {
            failed = true;
        }
    });

    struct Case {
        const char* what;
        Bytes bytes;
    };
    const Bytes huge = testing_support::LittleEndian(0x7FFFFFFF), negative = testing_support::LittleEndian(-5);
    const Case hostile[] = {
        {"a huge length", huge},
        {"a negative length", negative},
        {"a request that is not one", {1, 0, 0, 0, 7}},
        {"garbage", {0xDE, 0xAD, 0xBE, 0xEF, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06}},
        {"a short enter request", {3, 0, 0, 0, 1, 2, 3}},
    };
    for (const auto& c : hostile) {
        Client peer(port_);
        peer.Raw(c.bytes);
        EXPECT_TRUE(peer.ClosedByRelay()) << c.what;
    }
    // A room whose guest then sends a huge frame: that guest goes, its host stays.
    Room target = MakeRoom(1, 'x');
    target.guests[0]->Raw(huge);
    EXPECT_TRUE(target.guests[0]->ClosedByRelay());
    target.host->Send(Table('t'));
    EXPECT_FALSE(target.host->Recv().empty());

    // A silent half frame is dropped after the socket's time-out (5 s).
    Client silent(port_);
    silent.Raw({5, 0});
    // A flood past the connection cap: the relay closes what it cannot serve.
    std::vector<std::unique_ptr<Client>> flood;
    for (int i = 0; i < 110; ++i) flood.push_back(Connect());
    int closedAtOnce = 0;
    for (auto& f : flood)
        if (f->ClosedByRelay(50ms)) ++closedAtOnce;
    EXPECT_GT(closedAtOnce, 0) << "nothing was refused past the cap";
    flood.clear();
    EXPECT_TRUE(silent.ClosedByRelay(15000ms));

    const int before = steps;
    std::this_thread::sleep_for(500ms);
    stop = true;
    exchange.join();
    EXPECT_FALSE(failed) << "the honest room's exchange broke";
    EXPECT_GT(steps.load(), before) << "the honest room stopped exchanging";
}

TEST_F(HostTest, ASignalStopsHostingAndClosesEveryConnection) {
    Room r = MakeRoom(2, 'm');
    Step(r, 'h', 'm');
    host_->Signal(SIGINT);
    auto e = host_->Wait(20s);
    host_.reset();
    EXPECT_FALSE(e.timedOut);
    EXPECT_EQ(e.code, 0) << e.err;
    EXPECT_TRUE(r.host->ClosedByRelay(2000ms));
    for (auto& g : r.guests) EXPECT_TRUE(g->ClosedByRelay(2000ms));
}

TEST(HostCommand, APortInUseIsOneLineAndANonZeroExit) {
    auto first = Process::Start({testing_support::TollvaneBinary().string(), "host", "--bind", "127.0.0.1", "--port", "0"});
    ASSERT_TRUE(first->WaitFor("\n", 10s));
    const std::string out = first->Out();
    const std::string port = out.substr(out.find(':') + 1, out.find('\n') - out.find(':') - 1);
    auto second = Process::Start({testing_support::TollvaneBinary().string(), "host", "--bind", "127.0.0.1", "--port", port});
    auto e = second->Wait(20s);
    EXPECT_EQ(e.code, 1);
    EXPECT_EQ(e.out, "");
    EXPECT_NE(e.err.find("tollvane: cannot listen on 127.0.0.1:" + port + ": "), std::string::npos) << e.err;
    EXPECT_NE(e.err.find("Address already in use"), std::string::npos) << e.err;
    first->Signal(SIGTERM);
    EXPECT_EQ(first->Wait(20s).code, 0);
}

}  // namespace
