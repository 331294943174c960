// `tollvane host` end to end on loopback: rooms side by side, a full room of
// 20, members and hosts leaving, hostile peers while an honest room goes on,
// and a clean stop on SIGTERM. The peers are plain TCP clients that speak the
// room protocol.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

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
#include "tests/support/Tollvane.h"

namespace {

using namespace std::chrono_literals;
using Bytes = std::vector<std::uint8_t>;
using testing_support::Process;

Bytes Le(std::int32_t v) {
    const auto u = static_cast<std::uint32_t>(v);
    return {static_cast<std::uint8_t>(u), static_cast<std::uint8_t>(u >> 8), static_cast<std::uint8_t>(u >> 16),
            static_cast<std::uint8_t>(u >> 24)};
}
std::int32_t ReadLe(const std::uint8_t* p) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
                                     static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24);
}

// A member's table: the byte form of a table with one entry whose value is `mark` repeated.
Bytes Table(std::uint8_t mark) {
    Bytes t;
    for (std::int32_t v : {1, 4, 1, 1, 4, 4}) {
        Bytes b = Le(v);
        t.insert(t.end(), b.begin(), b.end());
    }
    Bytes body = {0, 1, 0, 0, 0, 'k', 0xFF, 4, 0, 0, 0, mark, mark, mark, mark};
    t.insert(t.end(), body.begin(), body.end());
    return t;
}
bool Contains(const Bytes& block, const Bytes& part) {
    return std::search(block.begin(), block.end(), part.begin(), part.end()) != block.end();
}

// A plain TCP client of the relay.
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
    ~Client() { Close(); }
    void Close() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }
    void Raw(const Bytes& b) {
        if (::send(fd_, b.data(), b.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(b.size()))
            throw std::runtime_error("send");
    }
    void Send(const Bytes& payload) {
        Bytes f = Le(static_cast<std::int32_t>(payload.size()));
        f.insert(f.end(), payload.begin(), payload.end());
        Raw(f);
    }
    Bytes Recv() {
        Bytes head = Exact(4);
        return Exact(static_cast<std::size_t>(ReadLe(head.data())));
    }
    // True when the relay closes the connection within `limit` (whatever it sends first is read away).
    bool ClosedByRelay(std::chrono::milliseconds limit = 10000ms) {
        const auto end = std::chrono::steady_clock::now() + limit;
        std::uint8_t b[4096];
        while (std::chrono::steady_clock::now() < end) {
            const ssize_t n = ::recv(fd_, b, sizeof b, 0);
            if (n == 0) return true;
            if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) return true;
        }
        return false;
    }

private:
    Bytes Exact(std::size_t n) {
        Bytes out(n);
        std::size_t got = 0;
        while (got < n) {
            const ssize_t r = ::recv(fd_, out.data() + got, n - got, 0);
            if (r <= 0) throw std::runtime_error("the relay closed the connection or sent nothing in time");
            got += static_cast<std::size_t>(r);
        }
        return out;
    }
    int fd_ = -1;
};

struct Room {
    std::unique_ptr<Client> host;
    std::vector<std::unique_ptr<Client>> guests;
    std::int32_t id = 0, pass = 0;
};

class HostTest : public ::testing::Test {
protected:
    void SetUp() override {
        host_ = Process::Start({testing_support::TollvaneBinary().string(), "host", "--bind", "127.0.0.1", "--port", "0"});
        ASSERT_TRUE(host_->WaitFor("\n", 10s)) << host_->Err();
        const std::string out = host_->Out();
        ASSERT_EQ(out.rfind("listening on 127.0.0.1:", 0), 0u) << out;
        port_ = static_cast<std::uint16_t>(std::stoi(out.substr(out.find(':') + 1)));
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
        r.id = ReadLe(greeting.data());
        r.pass = ReadLe(greeting.data() + 4);
        for (int i = 0; i < guests; ++i) {
            r.guests.push_back(Connect());
            Bytes enter = {1};
            for (std::int32_t v : {r.id, r.pass}) {
                Bytes b = Le(v);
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
    const Bytes huge = Le(0x7FFFFFFF), negative = Le(-5);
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
