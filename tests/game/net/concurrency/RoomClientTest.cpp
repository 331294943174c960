// The room client against a scripted relay over the socket bridge (in-memory
// sockets), its steps pumped by hand with the bridge's passes: the request,
// host, guest and quick-join flows with exactly the relay's bytes, the
// exchange, the end of a room, refusals and malformed answers. Run under
// ThreadSanitizer by scripts/tsan-test.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <thread>

#include "engine/android/SocketPlugin.h"
#include "engine/core/Debug.h"
#include "game/net/Class1.h"
#include "game/net/Framing.h"
#include "game/net/GameManager.h"

namespace varnel {
namespace {

using ClassLibrary1::Class1;
using Bytes = std::vector<std::uint8_t>;
using Clock = std::chrono::steady_clock;

constexpr std::int32_t kPort = 41000;

// Collects the blocks the client hands on.
struct Receiver : IInvoke<Bytes> {
    std::vector<Bytes> blocks;
    void Invoke(const Bytes& b) override { blocks.push_back(b); }
};

// The relay's side of one connection, scripted by the test: what it reads
// from the client and what it writes back, one framed message at a time.
class ScriptedRelay {
public:
    using Script = std::function<void(ScriptedRelay&)>;
    explicit ScriptedRelay(Script script)
        : thread_([this, script = std::move(script)] {
              try {
                  auto accepted = Class1::accept();
                  {
                      std::lock_guard lock(mu_);
                      socket_ = accepted;
                  }
                  script(*this);
              } catch (const std::exception& e) {
                  std::lock_guard lock(mu_);
                  error_ = e.what();
              }
              done_ = true;
          }) {}
    ~ScriptedRelay() {
        std::shared_ptr<Class1::Socket> s;
        {
            std::lock_guard lock(mu_);
            s = socket_;
        }
        if (s) s->Close();  // a script still waiting for the client ends
        thread_.join();
    }
    // Reads one message from the client (recorded).
    Bytes Read() {
        Bytes b = Framing::Read(*socket_);
        std::lock_guard lock(mu_);
        read_.push_back(b);
        return b;
    }
    void Write(const Bytes& b) { Framing::Write(*socket_, b); }
    // The request phase: keep-alives answered empty until a request, which is answered empty too.
    Bytes Request() {
        for (;;) {
            Bytes b = Read();
            Write({});
            if (!b.empty()) return b;
        }
    }
    void Close() { socket_->Close(); }
    std::vector<Bytes> read() const {
        std::lock_guard lock(mu_);
        return read_;
    }
    bool done() const { return done_; }
    std::string error() const {
        std::lock_guard lock(mu_);
        return error_;
    }

private:
    std::shared_ptr<Class1::Socket> socket_;
    mutable std::mutex mu_;
    std::vector<Bytes> read_;
    std::string error_;
    std::atomic<bool> done_{false};
    std::thread thread_;
};

class RoomClientTest : public ::testing::Test {
protected:
    void SetUp() override {
        engine::Debug::SetEcho(false);
        engine::Console::SetEcho(false);
        log_ = std::make_unique<engine::LogCapture>();
        plugin_ = engine::android::SocketPlugin::Install(std::make_shared<engine::MemorySocketService>());
        Class1::ResetStatics();
        Class1::ins();
        ASSERT_TRUE(Class1::create("127.0.0.1", kPort));
    }
    void TearDown() override {
        client.reset();
        relay.reset();
        Class1::Shutdown();
        // Every send and receive of the session ends (the stopped bridge fails their calls)
        // before the bridge starts afresh for the next test.
        EXPECT_TRUE(GameManager::Task<>::WaitAll(std::chrono::seconds(5)));
        plugin_->CloseAll();
        engine::android::JavaClassRegistry::Unregister(Class1::kPluginClass);
        Class1::ResetStatics();
        log_.reset();
        engine::Debug::SetEcho(true);
        engine::Console::SetEcho(true);
    }
    // Connects a client (the join thread's work) while the passes run here.
    void Connect(ScriptedRelay::Script script) {
        relay = std::make_unique<ScriptedRelay>(std::move(script));
        std::shared_ptr<Class1::Socket> socket;
        std::atomic<bool> done{false};
        std::thread joiner([&] {
            socket = Class1::connect("127.0.0.1", kPort);
            done = true;
        });
        const auto end = Clock::now() + std::chrono::seconds(5);
        while (!done && Clock::now() < end) Class1::Updat();
        joiner.join();
        ASSERT_TRUE(socket && socket->getc());
        client = std::make_unique<GameManager>();
        client->Start(socket);
        client->resiver = &receiver;
    }
    // The controller's drive, one frame at a time, until `until` holds (bounded).
    template <class F>
    bool Drive(F until, bool quick = true) {
        const auto end = Clock::now() + std::chrono::seconds(5);
        while (Clock::now() < end) {
            if (until()) return true;
            Class1::Updat();
            client->Update();
            if (quick && !client->hasRoom()) client->Quick();
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        return until();
    }
    bool RelayDone() {
        return Drive([&] { return relay->done(); });
    }
    std::vector<std::string> Printed() const { return log_->messages(engine::LogType::Console); }

    std::shared_ptr<engine::android::SocketPlugin> plugin_;
    std::unique_ptr<engine::LogCapture> log_;
    std::unique_ptr<ScriptedRelay> relay;
    std::unique_ptr<GameManager> client;
    Receiver receiver;
};

Bytes Greeting(std::int32_t id, std::int32_t pass) {
    Bytes b;
    for (std::int32_t v : {id, pass})
        for (int i = 0; i < 4; ++i) b.push_back(static_cast<std::uint8_t>(static_cast<std::uint32_t>(v) >> (8 * i)));
    return b;
}

const Bytes kTableA(30, 0xA1), kTableB(28, 0xB2), kBlock1(480, 0), kBlock2(500, 7);

TEST_F(RoomClientTest, QuickJoinAsHostPollsUntilTheStartThenReceivesBeforeItSends) {
    Connect([](ScriptedRelay& r) {
        EXPECT_EQ(r.Request(), Bytes{0x02});
        r.Write({0x03});
        r.Write(Greeting(7, 123456));
        EXPECT_EQ(r.Read(), Bytes{});  // a poll
        r.Write({});                   // its echo
        EXPECT_EQ(r.Read(), Bytes{});
        r.Write({0x01});               // a guest came: start
        r.Write(kBlock1);              // the relay sends first to its host
        r.Read();                      // the host's table
        r.Write(kBlock2);
        r.Read();
        r.Write({});                   // an empty block is not handed on
        r.Read();
    });
    ASSERT_FALSE(client->hasRoom());
    ASSERT_TRUE(Drive([&] { return client->exchanging(); }));
    EXPECT_EQ(client->id, 7);
    EXPECT_EQ(client->pass, 123456);
    EXPECT_TRUE(client->hosting());
    int frames = 0;
    ASSERT_TRUE(Drive([&] {
        if (client->hasRoom() && client->exchanging() && frames++ % 2 == 0) client->send2(kTableA);
        return relay->done();
    }));
    EXPECT_EQ(relay->error(), "");
    const auto read = relay->read();
    ASSERT_GE(read.size(), 4u);
    EXPECT_EQ(read[0], Bytes{}) << "with no request set the first step sends a keep-alive";
    EXPECT_EQ(read[1], Bytes{0x02});
    // Tables sent in the exchange: the ones handed in, empty for a frame without one.
    for (std::size_t i = 4; i < read.size(); ++i) EXPECT_TRUE(read[i] == kTableA || read[i].empty());
    const std::vector<std::string> printed = Printed();
    EXPECT_EQ(printed, (std::vector<std::string>{"waitHosts", "id7", "WPlayer", "gs"}));
    ASSERT_EQ(receiver.blocks.size(), 3u);
    EXPECT_EQ(receiver.blocks[0], Bytes{0x01}) << "the start signal is the first block handed on";
    EXPECT_EQ(receiver.blocks[1], kBlock1);
    EXPECT_EQ(receiver.blocks[2], kBlock2);
}

TEST_F(RoomClientTest, QuickJoinAsGuestSendsBeforeItReceives) {
    Connect([](ScriptedRelay& r) {
        EXPECT_EQ(r.Request(), Bytes{0x02});
        r.Write({0x04});
        r.Write({0x01});
        EXPECT_EQ(r.Read(), kTableB);  // the relay reads first from a guest
        r.Write(kBlock1);
        EXPECT_EQ(r.Read(), kTableB);
        r.Write(kBlock2);
        r.Read();
    });
    ASSERT_TRUE(Drive([&] {
        if (client->hasRoom()) client->send2(kTableB);
        return relay->done();
    }));
    EXPECT_EQ(relay->error(), "");
    EXPECT_FALSE(client->hosting());
    EXPECT_EQ(Printed(), (std::vector<std::string>{"wait", "gs"}));
    ASSERT_GE(receiver.blocks.size(), 2u);
    EXPECT_EQ(receiver.blocks[0], Bytes{0x01});
    EXPECT_EQ(receiver.blocks[1], kBlock1);
}

TEST_F(RoomClientTest, EnterRoomSendsNineBytes) {
    Connect([](ScriptedRelay& r) {
        EXPECT_EQ(r.Request(), (Bytes{0x01, 0x2A, 0, 0, 0, 0x15, 0xCD, 0x5B, 0x07}));
        r.Write({0x01});
        r.Read();
    });
    client->id = 42;
    client->pass = 123456789;
    client->EnterRoom();
    ASSERT_TRUE(Drive([&] { return relay->done(); }, false));
    EXPECT_EQ(relay->error(), "");
}

// Answers that end the session as a refusal: the connection closes and "dc" is printed.
TEST_F(RoomClientTest, RefusalsAndMalformedAnswersEndTheSession) {
    struct Case {
        const char* name;
        std::vector<Bytes> answers;  // after the quick-join request's empty answer
    };
    const std::vector<Case> cases = {
        {"a guest refused", {{0x04}, {0x00}}},
        {"a quick-join answer other than 3 or 4", {{0x05}}},
        {"an empty quick-join answer", {{}}},
        {"a greeting shorter than 8 bytes", {{0x03}, {1, 2, 3}}},
        {"a guest's start that is empty", {{0x04}, {}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Connect([answers = c.answers](ScriptedRelay& r) {
            r.Request();
            for (const auto& a : answers) r.Write(a);
            // The client closes its end: the next read fails.
            try {
                r.Read();
            } catch (...) {
            }
        });
        ASSERT_TRUE(Drive([&] { return !client->isConnect(); }));
        EXPECT_FALSE(client->hasRoom());
        EXPECT_EQ(Printed().back(), "dc");
        ASSERT_TRUE(RelayDone());
        client.reset();
        relay.reset();
        log_->clear();
    }
}

TEST_F(RoomClientTest, TheEndOfARoomIsHandedOnAndTheClientAsksForANewRoom) {
    Connect([](ScriptedRelay& r) {
        EXPECT_EQ(r.Request(), Bytes{0x02});
        r.Write({0x04});
        r.Write({0x01});
        EXPECT_EQ(r.Read(), kTableB);
        r.Write(kBlock1);
        EXPECT_EQ(r.Read(), kTableB);
        r.Write({0x00});  // the room ends
        // Back in the request phase: no table reaches the relay, the client asks for a room again.
        EXPECT_EQ(r.Request(), Bytes{0x02});
        r.Write({0x03});
        r.Write(Greeting(9, 1));
        r.Read();
    });
    ASSERT_TRUE(Drive([&] {
        if (client->hasRoom() && client->exchanging()) client->send2(kTableB);
        return relay->done();
    }));
    EXPECT_EQ(relay->error(), "");
    ASSERT_GE(receiver.blocks.size(), 3u);
    EXPECT_EQ(receiver.blocks[2], Bytes{0x00}) << "handed on, so the copies go";
    EXPECT_EQ(client->id, 9);
}

TEST_F(RoomClientTest, APeerThatGoesAwayClosesTheSession) {
    Connect([](ScriptedRelay& r) {
        r.Request();
        r.Write({0x04});
        r.Write({0x01});
        r.Read();
        r.Close();
    });
    ASSERT_TRUE(Drive([&] {
        if (client->hasRoom()) client->send2(kTableB);
        return relay->done() && !client->isConnect();
    }));
    EXPECT_FALSE(client->hasRoom());
    for (int i = 0; i < 20; ++i) {
        Class1::Updat();
        client->Update();  // a closed session does nothing
    }
}

}  // namespace
}  // namespace varnel
