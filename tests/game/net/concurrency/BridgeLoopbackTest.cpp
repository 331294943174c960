// The bridge over the real plugin on loopback TCP: framed messages of every
// size class, a peer that resets, a peer that goes silent, and lengths a
// reader must refuse. Every call is made from a worker thread, as the relay
// and the room client make them, while the test thread runs the passes.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "engine/android/SocketPlugin.h"
#include "engine/core/Debug.h"
#include "game/net/Class1.h"
#include "game/net/Framing.h"
#include "tests/game/net/concurrency/FakePlugin.h"

namespace ClassLibrary1 {
namespace {

using testing_support::PumpAll;
using varnel::Framing;
using Bytes = Class1::Bytes;

// Runs the socket bridge end to end: calls made on worker threads are queued, the test thread runs
// the passes that hand them to the plugin, and the plugin talks to real sockets on the loopback
// address. SetUp installs the plugin before it starts the server, and PumpAll keeps the passes
// going while the workers wait for their results. Where the peer has to misbehave, a plain socket
// from RawClient takes the place of the bridge's own client.
class BridgeLoopback : public ::testing::Test {
protected:
    void SetUp() override {
        engine::Debug::SetEcho(false);
        plugin_ = engine::android::SocketPlugin::Install(std::make_shared<engine::PosixSocketService>(),
                                                        engine::android::SocketPluginSettings{2u << 20, 2000});
        Class1::ResetStatics();
        // Port 0 lets the system pick a free port, so parallel runs do not collide. The chosen
        // number is read back from the plugin for the clients to use.
        ASSERT_TRUE(Class1::create("127.0.0.1", 0));
        port_ = plugin_->listening()->port;
    }
    // The bridge is stopped while its plugin is still registered, and the plugin then closes the
    // sockets a test left open. Resetting the statics afterwards lets the next test start from a
    // bridge that is not stopped.
    void TearDown() override {
        Class1::Shutdown();
        plugin_->CloseAll();
        engine::android::JavaClassRegistry::Unregister(Class1::kPluginClass);
        Class1::ResetStatics();
        engine::Debug::SetEcho(true);
    }

    // A raw loopback client of the plugin's server.
    int RawClient() const {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(port_);
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        EXPECT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
        return fd;
    }

    std::shared_ptr<engine::android::SocketPlugin> plugin_;
    std::uint16_t port_ = 0;
};

// Without i / 251 the pattern would repeat every 256 bytes, as 7 * 256 is 0 in a byte. With it,
// index 0 gives 0 and index 256 gives 1792 + 1, which is 1 in a byte, so data shifted by 256 bytes
// is noticed.
Bytes Pattern(std::size_t n) {
    Bytes b(n);
    for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<std::uint8_t>(i * 7 + i / 251);
    return b;
}

TEST_F(BridgeLoopback, FramedMessagesGoBothWaysWhole) {
    for (std::size_t size : {std::size_t{0}, std::size_t{1}, std::size_t{1} << 20}) {
        const Bytes message = Pattern(size);
        Bytes atServer, atClient;
        std::shared_ptr<Class1::Socket> server, client;
        ASSERT_TRUE(PumpAll({[&] {
                                 server = Class1::accept();
                                 atServer = Framing::Read(*server, 2 << 20);
                                 Framing::Write(*server, atServer);
                             },
                             [&] {
                                 client = Class1::connect("127.0.0.1", port_);
                                 ASSERT_TRUE(client->getc());
                                 Framing::Write(*client, message);
                                 atClient = Framing::Read(*client, 2 << 20);
                             }}))
            << size;
        EXPECT_EQ(atServer, message) << size;
        EXPECT_EQ(atClient, message) << size;
        // addThreadMerge2 tells the two ends apart: true for the accepted socket, false for the
        // one that connected.
        EXPECT_TRUE(server->addThreadMerge2());
        EXPECT_FALSE(client->addThreadMerge2());
        ASSERT_TRUE(PumpAll({[&] { server->Close(); }, [&] { client->Close(); }}));
    }
}

TEST_F(BridgeLoopback, TheWireCarriesTheLibrarysOwnBytes) {
    const int fd = RawClient();
    std::shared_ptr<Class1::Socket> server;
    ASSERT_TRUE(PumpAll({[&] {
        server = Class1::accept();
        server->Send(Bytes{0x00, 0x7F, 0x80, 0xFF});
    }}));
    std::uint8_t got[4] = {};
    ASSERT_EQ(::recv(fd, got, 4, MSG_WAITALL), 4);
    EXPECT_EQ(Bytes(got, got + 4), (Bytes{0x00, 0x7F, 0x80, 0xFF}));
    ::close(fd);
}

TEST_F(BridgeLoopback, APeerResetFailsTheReadAndDisconnects) {
    const int fd = RawClient();
    std::string error;
    bool connectedAfter = true;
    ASSERT_TRUE(PumpAll({[&] {
        auto server = Class1::accept();
        // The delay lets Receive be waiting when the reset arrives. Linger switched on with a time
        // of zero makes close send a reset instead of a normal end of stream, and the read must
        // report that as an error.
        std::thread([fd] {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            linger l{1, 0};  // close with a reset
            ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &l, sizeof l);
            ::close(fd);
        }).detach();
        try {
            Bytes b(4);
            server->Receive(b);
        } catch (const std::exception& e) {
            error = e.what();
        }
        connectedAfter = server->getc();
    }}));
    EXPECT_NE(error.find("java.io.IOException"), std::string::npos) << error;
    EXPECT_FALSE(connectedAfter);
}

TEST_F(BridgeLoopback, ASilentPeerIsDroppedAfterTheTimeOut) {
    const int fd = RawClient();
    const std::uint8_t half[2] = {5, 0};
    ASSERT_EQ(::send(fd, half, 2, 0), 2);  // half a length prefix, then nothing
    std::string error;
    bool connectedAfter = true;
    ASSERT_TRUE(PumpAll({[&] {
                            auto server = Class1::accept();
                            // The read may go 100 ms without progress, well within the 3000 ms
                            // given to PumpAll, so the socket's own time-out is what ends the
                            // wait.
                            server->sett(100);
                            try {
                                Framing::Read(*server);
                            } catch (const std::exception& e) {
                                error = e.what();
                            }
                            connectedAfter = server->getc();
                        }},
                        std::chrono::milliseconds(3000)));
    EXPECT_NE(error.find("no progress for 100 ms"), std::string::npos) << error;
    EXPECT_FALSE(connectedAfter);
    ::close(fd);
}

TEST_F(BridgeLoopback, LengthsOutsideTheLimitAreRefusedBeforeAnyPayload) {
    struct Case {
        const char* what;
        std::int32_t length;
    };
    // Just the prefix is sent. A reader that accepted the length would wait for payload that does
    // not come, so the refusal has to follow from these four bytes. kMaxMessage + 1 is the
    // smallest length that is too large.
    for (Case c : {Case{"huge", 0x7FFFFFFF}, Case{"negative", -5}, Case{"one over", Framing::kMaxMessage + 1}}) {
        const int fd = RawClient();
        const auto prefix = Framing::Prefix(c.length);
        ASSERT_EQ(::send(fd, prefix.data(), 4, 0), 4);
        bool refused = false;
        ASSERT_TRUE(PumpAll({[&] {
            auto server = Class1::accept();
            try {
                Framing::Read(*server);
            } catch (const varnel::FramingError&) {
                refused = true;
            }
            server->Close();
        }})) << c.what;
        EXPECT_TRUE(refused) << c.what;
        ::close(fd);
    }
    // The plugin itself refuses a read above its own limit, whoever asks.
    const int fd = RawClient();
    std::string error;
    ASSERT_TRUE(PumpAll({[&] {
        auto server = Class1::accept();
        try {
            // 3 << 20 is 3145728 bytes, above the 2097152 given to the plugin in SetUp. Calling
            // Receive directly leaves out the check made by Framing.
            server->Receive(std::int32_t{3} << 20);
        } catch (const std::exception& e) {
            error = e.what();
        }
    }}));
    EXPECT_NE(error.find("is refused (limit"), std::string::npos) << error;
    ::close(fd);
}

TEST_F(BridgeLoopback, ConnectWhereNothingListensReturnsADisconnectedSocket) {
    Class1::destroy("127.0.0.1", port_);  // the port is free again
    // Starts as true, so the check passes only on a real answer from getc.
    bool connected = true;
    ASSERT_TRUE(PumpAll({[&] { connected = Class1::connect("127.0.0.1", port_)->getc(); }}));
    EXPECT_FALSE(connected);
}

TEST_F(BridgeLoopback, StartingTheServerAgainOnTheSameAddressIsAtOnceTrue) {
    EXPECT_TRUE(Class1::create("127.0.0.1", port_));
    EXPECT_EQ(plugin_->listening()->port, port_);
    // Port 0 is satisfied by the server that is already running.
    EXPECT_TRUE(Class1::create("127.0.0.1", 0));
    EXPECT_FALSE(Class1::create("not-an-address", 7000));
}

}  // namespace
}  // namespace ClassLibrary1
