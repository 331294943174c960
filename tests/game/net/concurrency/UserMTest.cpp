// The relay's dialogue over the in-memory network, with a manual clock (the
// relay's 3 ms and 8 ms pauses take no time) and the bridge's passes run by a
// thread of their own. The peers are raw in-memory connections that speak the
// framing directly, as any client may. Run under ThreadSanitizer by scripts/tsan-test.

#include "game/net/UserM.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>

#include "engine/android/SocketPlugin.h"
#include "engine/core/Debug.h"
#include "game/net/Framing.h"
#include "game/net/Hosting.h"

namespace varnel {
namespace {

using Bytes = std::vector<std::uint8_t>;
using ClassLibrary1::Class1;
using namespace std::chrono_literals;

constexpr std::int32_t kPort = 7000;

// Puts the four-byte prefix of n before the payload. n is taken as given and not compared with the
// payload's size, so the caller keeps the two in agreement.
Bytes Frame(std::int32_t n, const Bytes& payload) {
    const auto p = Framing::Prefix(n);
    Bytes out(p.begin(), p.end());
    out.insert(out.end(), payload.begin(), payload.end());
    return out;
}

// A table's byte form with one text entry (a member's latest table).
Bytes Table(std::uint8_t mark, std::size_t valueSize = 3) {
    // The header is six four-byte numbers at offsets 0 to 20. With the default valueSize they are
    // 1, 4, 1, 1, 4 and 3, which add up to 14: exactly the 7 + 4 + 3 bytes appended below, for 38
    // bytes in all. Tests that damage a table break this agreement.
    Bytes t(24, 0);
    auto put = [&](int at, std::int32_t v) {
        const auto p = Framing::Prefix(v);
        std::copy(p.begin(), p.end(), t.begin() + at);
    };
    put(0, 1);
    put(4, 4);
    put(8, 1);
    put(12, 1);
    put(16, 4);
    put(20, static_cast<std::int32_t>(valueSize));
    Bytes body = {0, 1, 0, 0, 0, 'k', 0xFF};
    // Only the low byte of valueSize is stored here while the header takes the whole number, so
    // the two agree for sizes up to 255.
    Bytes len = {static_cast<std::uint8_t>(valueSize), 0, 0, 0};
    t.insert(t.end(), body.begin(), body.end());
    t.insert(t.end(), len.begin(), len.end());
    t.insert(t.end(), valueSize, mark);
    return t;
}

// Joins the slots in order with nothing between them. Twenty blanks give 20 x 24 = 480 bytes; with
// one 38-byte table among them the block is 19 x 24 + 38 = 494 bytes, so later slots have no fixed
// offset.
Bytes Block(const std::vector<Bytes>& slots) {
    Bytes out;
    for (const auto& s : slots) out.insert(out.end(), s.begin(), s.end());
    return out;
}
// Six zero lengths and nothing after them: the header alone is a complete, empty table.
const Bytes kBlank(24, 0);

// A raw peer of the relay on the in-memory network.
class Peer {
public:
    explicit Peer(engine::MemorySocketService& net) {
        std::string err;
        c_ = net.Connect(*engine::SocketAddress::Parse("127.0.0.1", kPort, err), err);
    }
    // A write may take only part of the bytes, so the loop goes on from the offset reached. A
    // write error throws, which the tests that outlast their connection rely on.
    void SendRaw(const Bytes& b) {
        std::size_t off = 0;
        while (off < b.size()) {
            auto r = c_->Write(std::span<const std::uint8_t>(b).subspan(off));
            if (r.status == engine::IoStatus::Error) throw std::runtime_error("peer: " + r.error);
            off += r.bytes;
        }
    }
    // The prefix comes from the payload, so an empty payload travels as a bare prefix of 0.
    // Deliberately wrong prefixes have to go through SendRaw.
    void Send(const Bytes& payload) { SendRaw(Frame(static_cast<std::int32_t>(payload.size()), payload)); }
    // One message, or an error when the relay closed the connection or nothing came in time.
    Bytes Recv(std::chrono::milliseconds limit = 5000ms) {
        // Prefix and payload are read by two calls with a full limit each, so one message may take
        // up to twice the limit. A prefix of 0 makes the second call return an empty vector at
        // once.
        Bytes head = Exact(4, limit);
        return Exact(static_cast<std::size_t>(Framing::ParsePrefix(std::span<const std::uint8_t, 4>(head.data(), 4))),
                     limit);
    }
    // True once the relay has closed the connection (nothing more to read).
    bool ClosedByRelay(std::chrono::milliseconds limit = 5000ms) {
        const auto end = std::chrono::steady_clock::now() + limit;
        std::uint8_t b[64];
        while (std::chrono::steady_clock::now() < end) {
            // Bytes that still arrive are read and dropped, so this is for the end of a dialogue,
            // when no further message matters.
            auto r = c_->Read(b);
            if (r.status == engine::IoStatus::Closed || r.status == engine::IoStatus::Error) return true;
            if (r.status == engine::IoStatus::WouldBlock) std::this_thread::sleep_for(100us);
        }
        return false;
    }
    void Close() { c_->Close(); }

private:
    Bytes Exact(std::size_t n, std::chrono::milliseconds limit) {
        Bytes out(n);
        std::size_t got = 0;
        // The deadline uses the real steady clock: the engine's clock is a manual one in these
        // tests and would not move on while a peer waits.
        const auto end = std::chrono::steady_clock::now() + limit;
        while (got < n) {
            auto r = c_->Read(std::span<std::uint8_t>(out).subspan(got));
            if (r.status == engine::IoStatus::Ok) {
                got += r.bytes;
                continue;
            }
            if (r.status != engine::IoStatus::WouldBlock) throw std::runtime_error("peer: closed by the relay");
            // Time is checked only when nothing is there to read, so bytes already delivered are
            // accepted even after the deadline.
            if (std::chrono::steady_clock::now() >= end) throw std::runtime_error("peer: nothing came in time");
            std::this_thread::sleep_for(50us);
        }
        return out;
    }
    std::unique_ptr<engine::StreamConnection> c_;
};

class RelayTest : public ::testing::Test {
protected:
    void SetUp() override {
        engine::Debug::SetEcho(false);
        // The clock, the network and the plugin are in place and the statics are reset before any
        // thread starts, so the bridge and the relay begin from a known state.
        clock_ = std::make_shared<engine::ManualClock>();
        engine::Platform::SetClock(clock_);
        net_ = std::make_shared<engine::MemorySocketService>();
        plugin_ = engine::android::SocketPlugin::Install(net_);
        Class1::ResetStatics();
        UserM::ResetStatics();
        // The bridge is set up and then driven by this one thread. SetUp waits for ready_ before
        // it listens, so no connection can arrive before Class1::ins has returned.
        pump_ = std::thread([this] {
            Class1::ins();
            ready_ = true;
            while (!stop_) {
                Class1::Updat();
                std::this_thread::yield();
            }
        });
        while (!ready_) std::this_thread::yield();
        ASSERT_EQ(hosting_.TryStart("127.0.0.1", kPort), Hosting::Start::Listening);
        hosting_.StartAccepting(0, Hosting::kBuffer);  // no time-out: a test peer may think for long
    }
    // The order matters: stop accepting, close the connections, and let them end while the pump is
    // still making the bridge's passes. Only then is the pump stopped and joined, the bridge shut
    // down and the remaining tasks waited for, so that the statics are reset after their users
    // have gone.
    void TearDown() override {
        hosting_.Stop();
        UserM::CloseAll();
        const auto end = std::chrono::steady_clock::now() + 10s;
        while (UserM::live() > 0 && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(1ms);
        EXPECT_EQ(UserM::live(), 0) << "relay connections left running";
        stop_ = true;
        pump_.join();
        Class1::Shutdown();
        GameManager::Task<>::WaitAll(10s);
        Class1::ResetStatics();
        UserM::ResetStatics();
        engine::android::JavaClassRegistry::Unregister(Class1::kPluginClass);
        engine::Platform::SetClock(nullptr);
        engine::Debug::SetEcho(true);
    }

    std::unique_ptr<Peer> Connect() { return std::make_unique<Peer>(*net_); }

    // A host that created a room and read its greeting; returns (room id, pass).
    std::pair<std::int32_t, std::int32_t> CreateRoom(Peer& host) {
        // Request byte 0 creates a room. It draws the empty answer first and then eight bytes: the
        // room id in bytes 0 to 3 and the pass in bytes 4 to 7.
        host.Send({0});
        EXPECT_EQ(host.Recv(), Bytes{});
        Bytes greeting = host.Recv();
        EXPECT_EQ(greeting.size(), 8u);
        return {Framing::ParsePrefix(std::span<const std::uint8_t, 4>(greeting.data(), 4)),
                Framing::ParsePrefix(std::span<const std::uint8_t, 4>(greeting.data() + 4, 4))};
    }
    // Request byte 1 followed by room and pass in the prefix's four-byte form, 1 + 4 + 4 = 9
    // bytes, the length the relay expects at least.
    static Bytes EnterRequest(std::int32_t room, std::int32_t pass) {
        Bytes r = {1};
        for (std::int32_t v : {room, pass}) {
            const auto p = Framing::Prefix(v);
            r.insert(r.end(), p.begin(), p.end());
        }
        return r;
    }
    // A guest that entered (empty answer, then 0x01).
    void Enter(Peer& guest, std::int32_t room, std::int32_t pass) {
        guest.Send(EnterRequest(room, pass));
        EXPECT_EQ(guest.Recv(), Bytes{});
        EXPECT_EQ(guest.Recv(), Bytes{1});
    }
    // The host's polls after its greeting until it is told to start.
    static int PollUntilStart(Peer& host) {
        // Sends one empty message per answer and returns how many polls it took, or -1 when 999
        // polls bring no start. Answers other than the start must be empty.
        for (int polls = 1; polls < 1000; ++polls) {
            host.Send({});
            Bytes m = host.Recv();
            if (m == Bytes{1}) return polls;
            EXPECT_EQ(m, Bytes{});
        }
        return -1;
    }

    std::shared_ptr<engine::ManualClock> clock_;
    std::shared_ptr<engine::MemorySocketService> net_;
    std::shared_ptr<engine::android::SocketPlugin> plugin_;
    Hosting hosting_;
    std::thread pump_;
    // Both flags cross threads: the pump sets ready_ and the test thread reads it, while stop_
    // goes the other way.
    std::atomic<bool> ready_{false}, stop_{false};
};

TEST_F(RelayTest, EveryRequestPhaseMessageGetsOneEmptyAnswerThenTheGreeting) {
    auto host = Connect();
    // All four requests are sent before anything is read, so the test also shows that queued
    // requests are answered one by one and that the greeting comes after the last of the empty
    // answers.
    for (int i = 0; i < 3; ++i) host->Send({});
    host->Send({0, 9, 9, 9});  // a create with extra bytes
    for (int i = 0; i < 4; ++i) EXPECT_EQ(host->Recv(), Bytes{}) << i;
    Bytes greeting = host->Recv();
    ASSERT_EQ(greeting.size(), 8u);
    // The room is looked up by the id from the greeting, so the pass sent to the host is compared
    // with the one the room itself holds.
    const auto room = UserM::Game::getg(Framing::ParsePrefix(std::span<const std::uint8_t, 4>(greeting.data(), 4)));
    ASSERT_TRUE(room);
    EXPECT_EQ(room->pass(), Framing::ParsePrefix(std::span<const std::uint8_t, 4>(greeting.data() + 4, 4)));
}

TEST_F(RelayTest, AWrongPassIsRefusedAndTheConnectionMayAskAgain) {
    auto host = Connect();
    auto [room, pass] = CreateRoom(*host);
    auto guest = Connect();
    // Flipping the lowest bit gives a pass that differs from the real one whatever its value.
    guest->Send(EnterRequest(room, pass ^ 1));
    EXPECT_EQ(guest->Recv(), Bytes{});
    EXPECT_EQ(guest->Recv(), Bytes{0});
    guest->Send({0});  // another request on the same connection
    EXPECT_EQ(guest->Recv(), Bytes{});
    EXPECT_EQ(guest->Recv().size(), 8u);
}

TEST_F(RelayTest, RequestsThatEndTheConnection) {
    struct Case {
        const char* what;
        Bytes request;
        bool emptyAnswerFirst;
    };
    const Case cases[] = {
        {"first byte 7", {7}, true},
        {"enter shorter than 9 bytes", {1, 0, 0, 0, 0, 1, 2}, true},
        {"room id outside the registry", EnterRequest(5000, 1), true},
        {"negative room id", EnterRequest(-1, 1), true},
    };
    for (const auto& c : cases) {
        // Every case needs a connection of its own, because the request is expected to end it.
        auto p = Connect();
        p->Send(c.request);
        if (c.emptyAnswerFirst) {
            EXPECT_EQ(p->Recv(), Bytes{}) << c.what;
        }
        EXPECT_TRUE(p->ClosedByRelay()) << c.what;
    }
}

TEST_F(RelayTest, TheHostIsEchoedUntilAGuestEntersThenStartsAndTheBlocksCarryTheOtherSlots) {
    auto host = Connect();
    auto [room, pass] = CreateRoom(*host);
    for (int i = 0; i < 3; ++i) {
        host->Send({});
        EXPECT_EQ(host->Recv(), Bytes{}) << "echo " << i;
    }
    auto guest = Connect();
    Enter(*guest, room, pass);
    // The number of polls is not fixed, since host and guest are served by different threads. A
    // result of -1, no start at all, fails here.
    EXPECT_GE(PollUntilStart(*host), 1);

    // The exchange: the host's block first, then its table; the guest's table, then its block.
    EXPECT_EQ(host->Recv(), Block(std::vector<Bytes>(20, kBlank)));
    // From here the host reads before it sends and the guest sends before it reads. Swapping the
    // order on either side would leave a peer waiting for a message that is not due.
    host->Send(Table('H'));
    // The guest may still be answered with blanks until its slot is taken, and
    // with a blank slot 0 until the relay has read the host's table (the two
    // connections are served by threads of their own).
    std::vector<Bytes> expectGuest(20, kBlank);
    expectGuest[0] = Table('H');
    Bytes toGuest;
    for (int i = 0; i < 100; ++i) {
        guest->Send(Table('G'));
        toGuest = guest->Recv();
        if (toGuest == Block(expectGuest)) break;
        // A 24-byte answer is a single blank table, sent while the guest has no slot yet. A longer
        // one must be either the expected block or twenty blanks.
        if (toGuest.size() != 24) {
            EXPECT_EQ(toGuest, Block(std::vector<Bytes>(20, kBlank))) << "before the host's table";
        }
    }
    EXPECT_EQ(toGuest, Block(expectGuest)) << "the guest sees the host in slot 0 and itself blank";

    std::vector<Bytes> expectHost(20, kBlank);
    // Slot 0 is the host's own and stays blank in its block; the first guest's table stands in
    // slot 1.
    expectHost[1] = Table('G');
    Bytes toHost;
    for (int i = 0; i < 100 && toHost != Block(expectHost); ++i) {  // until the guest's table has come
        toHost = host->Recv();
        host->Send(Table('H'));
    }
    EXPECT_EQ(toHost, Block(expectHost)) << "the host sees the guest in slot 1";
}

TEST_F(RelayTest, AMalformedTableIsKeptAsAnEmptyOne) {
    auto host = Connect();
    auto [room, pass] = CreateRoom(*host);
    auto guest = Connect();
    Enter(*guest, room, pass);
    PollUntilStart(*host);
    EXPECT_EQ(host->Recv().size(), 480u);
    host->Send(Table('H'));
    Bytes bad = Table('G');
    // The header now announces 99 bytes of values where 3 follow, so its six numbers add up to 110
    // against the 14 bytes behind it.
    bad[20] = 99;  // the values' length disagrees with the size
    for (int i = 0; i < 100; ++i) {
        guest->Send(bad);
        // The first answer that is not a lone blank shows that the guest holds its slot.
        if (guest->Recv().size() != 24) break;
    }
    // The guest's slot reads as 24 zero bytes, so the bad table is neither passed on to the host
    // nor a reason to end the exchange.
    EXPECT_EQ(host->Recv(), Block(std::vector<Bytes>(20, kBlank)));
}

// A peer's quick join: the empty answer, then the one-byte answer (3 hosts, 4 is a guest).
std::uint8_t QuickJoin(Peer& p) {
    p.Send({2});
    EXPECT_EQ(p.Recv(), Bytes{});
    const Bytes a = p.Recv();
    EXPECT_EQ(a.size(), 1u);
    return a.empty() ? 0 : a[0];
}

TEST_F(RelayTest, QuickJoinSendsNineteenGuestsToARoomThenMakesTheNext) {
    std::vector<std::unique_ptr<Peer>> peers;
    std::vector<std::uint8_t> answers;
    for (int i = 0; i < 22; ++i) {
        peers.push_back(Connect());
        answers.push_back(QuickJoin(*peers.back()));
    }
    std::vector<std::uint8_t> expected(22, 4);
    expected[0] = expected[20] = 3;  // requests 1 and 21 host
    EXPECT_EQ(answers, expected);
    for (auto& p : peers) p->Close();
}

TEST_F(RelayTest, AfterTheQuickJoinRoomEndsTheNextQuickJoinHostsAtOnce) {
    for (int guests : {0, 3}) {
        SCOPED_TRACE(std::to_string(guests) + " guests sent to the room before it ended");
        auto host = Connect();
        ASSERT_EQ(QuickJoin(*host), 3);
        const Bytes greeting = host->Recv();
        ASSERT_EQ(greeting.size(), 8u);
        const auto room = UserM::Game::getg(Framing::ParsePrefix(std::span<const std::uint8_t, 4>(greeting.data(), 4)));
        ASSERT_TRUE(room);
        std::vector<std::unique_ptr<Peer>> sent;
        for (int i = 0; i < guests; ++i) {
            sent.push_back(Connect());
            EXPECT_EQ(QuickJoin(*sent.back()), 4);
        }
        host->Close();  // the host leaves: its turn ends and the room is unregistered
        const auto end = std::chrono::steady_clock::now() + 10s;
        while (room->registered() && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(1ms);
        ASSERT_FALSE(room->registered());
        auto next = Connect();
        EXPECT_EQ(QuickJoin(*next), 3);
        EXPECT_EQ(next->Recv().size(), 8u) << "the greeting of its own room";
        auto after = Connect();
        EXPECT_EQ(QuickJoin(*after), 4) << "the new room takes the guests";
    }
}

TEST_F(RelayTest, TheTwentiethGuestOfAFullRoomIsRefusedAndMayAskAgain) {
    auto host = Connect();
    auto [room, pass] = CreateRoom(*host);
    std::vector<std::unique_ptr<Peer>> guests;
    // One guest has to enter before the host polls, because the host is only echoed until somebody
    // is in its room.
    guests.push_back(Connect());
    Enter(*guests.back(), room, pass);
    PollUntilStart(*host);
    for (int i = 1; i < UserM::Game::kGuests; ++i) {
        guests.push_back(Connect());
        Enter(*guests.back(), room, pass);
    }
    // Every one of the 19 sends a table and gets its block: each holds a slot.
    for (auto& g : guests) {
        // Repeats until the answer is a block instead of a lone blank. All guests must hold their
        // slots before the late one arrives, or it could take a place that is still free.
        for (int i = 0; i < 100; ++i) {
            g->Send(Table('g'));
            if (g->Recv().size() != 24) break;
        }
    }
    auto late = Connect();
    // The pass is right, so the late guest gets the usual empty answer and 1; the refusal follows
    // as a separate 0 once no slot is found.
    Enter(*late, room, pass);
    EXPECT_EQ(late->Recv(), Bytes{0});
    late->Send({0});
    EXPECT_EQ(late->Recv(), Bytes{});
    EXPECT_EQ(late->Recv().size(), 8u);
}

TEST_F(RelayTest, AGuestWhoseHostNeverStartsIsToldSoAfter2500Answers) {
    auto host = Connect();
    auto [room, pass] = CreateRoom(*host);  // and never polls again
    auto guest = Connect();
    Enter(*guest, room, pass);
    int blanks = 0;
    for (;;) {
        // The relay says 0 and closes right after its last blank answer, without
        // waiting for another request: a request sent after that finds the
        // connection closed, and the 0 is still there to read.
        try {
            guest->Send(Table('G'));
        } catch (const std::exception&) {
            // A failed send is accepted only after all 2500 blanks have been counted. The loop
            // then still reads, because the closing 0 is waiting on the closed connection.
            EXPECT_EQ(blanks, 2500) << "closed before the wait was over";
        }
        Bytes m = guest->Recv();
        if (m != kBlank) {
            EXPECT_EQ(m, Bytes{0});
            break;
        }
        ++blanks;
    }
    EXPECT_EQ(blanks, 2500);
    EXPECT_TRUE(guest->ClosedByRelay());
}

TEST_F(RelayTest, AGuestLeavingBlanksItsSlotAndTheHostLeavingClosesTheGuests) {
    auto host = Connect();
    auto [room, pass] = CreateRoom(*host);
    auto a = Connect();
    Enter(*a, room, pass);
    PollUntilStart(*host);
    auto b = Connect();
    Enter(*b, room, pass);
    host->Recv();
    host->Send(Table('H'));
    // Both guests must hold a slot before one leaves, so each sends its table until it is answered
    // with a block.
    for (auto* g : {a.get(), b.get()})
        for (int i = 0; i < 100; ++i) {
            g->Send(Table(g == a.get() ? 'A' : 'B'));
            if (g->Recv().size() != 24) break;
        }
    a->Close();
    // The host's blocks lose A's table once its connection has ended.
    bool blanked = false;
    for (int i = 0; i < 200 && !blanked; ++i) {
        Bytes block = host->Recv();
        const Bytes tableA = Table('A');
        // Looks for A's whole table anywhere in the block, as slot offsets shift with table sizes.
        // The tables of A and B differ only in their three value bytes, so a shorter match could
        // confuse them.
        blanked = std::search(block.begin(), block.end(), tableA.begin(), tableA.end()) == block.end();
        host->Send(Table('H'));
        b->Send(Table('B'));
        b->Recv();
    }
    EXPECT_TRUE(blanked);
    host->Close();
    // The guest goes on sending; the relay ends its exchange and closes it, with no answer.
    bool closed = false;
    for (int i = 0; i < 200 && !closed; ++i) {
        // The close may show up in the send or in the read, depending on how far the relay has
        // come, so both calls stand inside the try.
        try {
            b->Send(Table('B'));
            b->Recv();
        } catch (const std::runtime_error&) {
            closed = true;
        }
    }
    EXPECT_TRUE(closed) << "the host left: the relay closes its guests";
}

TEST_F(RelayTest, AFramingErrorInARoomEndsThatConnectionOnly) {
    auto host = Connect();
    auto [room, pass] = CreateRoom(*host);
    auto guest = Connect();
    Enter(*guest, room, pass);
    PollUntilStart(*host);
    host->Recv();
    // A length of -7 cannot be a message size. It goes out raw with no payload, as the prefix
    // alone has to end the connection.
    const auto bad = Framing::Prefix(-7);
    guest->SendRaw(Bytes(bad.begin(), bad.end()));
    EXPECT_TRUE(guest->ClosedByRelay());
    host->Send(Table('H'));
    // The guest sent no table, so the host's next block is still twenty blanks of 24 bytes, 480 in
    // all.
    EXPECT_EQ(host->Recv().size(), 480u) << "the host's exchange goes on";
}

TEST(RelayTables, WellFormedTablesAgreeWithTheirSize) {
    const Bytes good = Table('x');
    struct Case {
        const char* what;
        Bytes table;
        bool ok;
    };
    Bytes longer = good;
    longer.push_back(0);
    Bytes negative = good;
    // Four bytes of 0xFF make the third number -1.
    negative[8] = 0xFF, negative[9] = 0xFF, negative[10] = 0xFF, negative[11] = 0xFF;
    Bytes counts = good;
    // The second number goes from 4 to 8, as two entries would need, so the header asks for 18
    // bytes while 14 follow.
    counts[4] = 8;
    // In the last case two lengths of 2147483647 stand in a bare header. Added up in 32 bits they
    // would overflow, typically to -2, so the check has to refuse them without depending on such a
    // sum.
    const Case cases[] = {
        {"a table", good, true},
        {"the empty table", kBlank, true},
        {"short header", Bytes(23, 0), false},
        {"one byte too many", longer, false},
        {"a negative length", negative, false},
        {"lengths for two entries, codes for one", counts, false},
        {"huge lengths", Bytes{0xFF, 0xFF, 0xFF, 0x7F, 0xFF, 0xFF, 0xFF, 0x7F, 0, 0, 0, 0,
                               0,    0,    0,    0,    0,    0,    0,    0,    0, 0, 0, 0},
         false},
    };
    for (const auto& c : cases) EXPECT_EQ(UserM::WellFormedTable(c.table), c.ok) << c.what;
}

TEST(RelayRegistry, TheThirtySixthConnectionTakesANewSlotAndFreedSlotsComeBack) {
    // The registry is static and shared with the other tests in the program, so it is emptied
    // before the indexes are counted from 0 and again at the end.
    UserM::ResetStatics();
    std::vector<std::shared_ptr<UserM>> users;
    for (int i = 0; i < 36; ++i) {
        users.push_back(std::make_shared<UserM>());
        EXPECT_EQ(UserM::addstartup(users.back()), i);
    }
    for (int i = 0; i < 36; ++i) EXPECT_EQ(UserM::getstartup(i), users[static_cast<std::size_t>(i)]);
    UserM::deletestartup(4);
    // The freed index 4 is handed out again before a new index 36 would be.
    EXPECT_EQ(UserM::addstartup(std::make_shared<UserM>()), 4);
    EXPECT_THROW(UserM::getstartup(70), std::out_of_range);
    UserM::ResetStatics();
}

}  // namespace
}  // namespace varnel
