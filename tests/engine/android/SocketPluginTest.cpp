// The socket plugin over the in-memory network and a manual clock: ids, the
// server's stop, refused host names, and the inactivity time-out of "sett".

#include "engine/android/SocketPlugin.h"

#include <gtest/gtest.h>

#include "engine/core/Debug.h"
#include "engine/core/Platform.h"

namespace engine::android {
namespace {

// Runs SocketPlugin against an in-memory network and a clock that moves only when a test advances
// it, so time-outs are exact and nothing really waits. Connecting and accepting return an id at
// once, and the outcome is polled through it: getcc is true while the attempt is pending, getc
// once it is connected. Transfers are polled with waitr and waits, which throw when they time out.
class SocketPluginTest : public ::testing::Test {
protected:
    void SetUp() override {
        Debug::SetEcho(false);
        clock_ = std::make_shared<ManualClock>();
        Platform::SetClock(clock_);
        net_ = std::make_shared<MemorySocketService>();
        plugin_ = std::make_unique<SocketPlugin>(net_);
    }
    void TearDown() override {
        // The plugin goes first, while the clock it was used with is still installed.
        plugin_.reset();
        Platform::SetClock(nullptr);
        Debug::SetEcho(true);
    }

    // A server socket connected to a raw in-memory client.
    std::int32_t Accepted(std::unique_ptr<StreamConnection>& client) {
        // The client connects before accept is called, so the accept finds it waiting and
        // completes immediately: no longer pending, and connected.
        EXPECT_TRUE(plugin_->Initf("127.0.0.1", 7000));
        std::string err;
        client = net_->Connect(*SocketAddress::Parse("127.0.0.1", 7000, err), err);
        const std::int32_t id = plugin_->accept();
        EXPECT_FALSE(plugin_->getcc(id));
        EXPECT_TRUE(plugin_->getc(id));
        return id;
    }

    std::shared_ptr<ManualClock> clock_;
    std::shared_ptr<MemorySocketService> net_;
    std::unique_ptr<SocketPlugin> plugin_;
};

TEST_F(SocketPluginTest, IdsCountUpFromOneAndAreNeverReused) {
    ASSERT_TRUE(plugin_->Initf("127.0.0.1", 7000));
    std::vector<std::int32_t> ids;
    for (int i = 0; i < 3; ++i) {
        ids.push_back(plugin_->connect("127.0.0.1", 7000));
        // Closing each id before asking for the next shows that a freed id is not handed out
        // again. The accept below draws from the same counter and gets 4.
        plugin_->Close(ids.back());
    }
    ids.push_back(plugin_->accept());
    EXPECT_EQ(ids, (std::vector<std::int32_t>{1, 2, 3, 4}));
}

TEST_F(SocketPluginTest, TheServerStopFailsPendingAccepts) {
    ASSERT_TRUE(plugin_->Initf("127.0.0.1", 7000));
    // No client has connected, so this accept stays pending until the server stops. An accept made
    // after the stop still returns an id, but one that has already failed.
    const std::int32_t id = plugin_->accept();
    EXPECT_TRUE(plugin_->getcc(id));
    plugin_->Disposef();
    EXPECT_FALSE(plugin_->getcc(id));
    EXPECT_FALSE(plugin_->getc(id));
    const std::int32_t late = plugin_->accept();
    EXPECT_FALSE(plugin_->getcc(late));
    EXPECT_FALSE(plugin_->getc(late));
}

TEST_F(SocketPluginTest, HostNamesAreRefusedWithoutALookup) {
    LogCapture log;
    EXPECT_FALSE(plugin_->Initf("my-phone.local", 7000));
    EXPECT_NE(plugin_->lastError().find("is not a numeric address"), std::string::npos);
    // A refused connect still yields an id, and the failure shows only when it is polled. Over
    // both refused calls the message reaches the log once.
    const std::int32_t id = plugin_->connect("my-phone.local", 7000);
    EXPECT_FALSE(plugin_->getcc(id));
    EXPECT_FALSE(plugin_->getc(id));
    EXPECT_EQ(log.count("is not a numeric address"), 1u);
    EXPECT_TRUE(plugin_->Initf("localhost", 7000));
}

TEST_F(SocketPluginTest, AReadInProgressTimesOutOnlyWhenNoByteMoves) {
    std::unique_ptr<StreamConnection> client;
    const std::int32_t id = Accepted(client);
    plugin_->sett(id, 100);
    clock_->Advance(std::chrono::seconds(60));  // idle: nothing in progress, nothing to time out
    EXPECT_TRUE(plugin_->getc(id));

    // Four bytes are wanted and one arrives at 99 ms, so the read survives to 198 ms in total. The
    // last millisecond makes it 100 since that byte, which reaches the limit, and the connection
    // is lost with it.
    plugin_->Resive(id, 4);
    clock_->Advance(std::chrono::milliseconds(99));
    EXPECT_FALSE(plugin_->waitr(id));
    const std::uint8_t one[1] = {130};
    client->Write(one);
    EXPECT_FALSE(plugin_->waitr(id));  // a byte moved: the time-out starts again
    clock_->Advance(std::chrono::milliseconds(99));
    EXPECT_FALSE(plugin_->waitr(id));
    clock_->Advance(std::chrono::milliseconds(1));
    EXPECT_THROW(plugin_->waitr(id), JavaException);
    EXPECT_FALSE(plugin_->getc(id));
}

TEST_F(SocketPluginTest, AReadThatTricklesFailsTheTimeOutAfterItsFirstByte) {
    std::unique_ptr<StreamConnection> client;
    const std::int32_t id = Accepted(client);
    plugin_->sett(id, 100);
    plugin_->Resive(id, 4);
    clock_->Advance(std::chrono::milliseconds(90));  // a pause before the first byte is the peer's own
    const std::uint8_t one[1] = {130};
    client->Write(one);
    EXPECT_FALSE(plugin_->waitr(id));
    for (int i = 0; i < 2; ++i) {  // a byte every 40 ms: never silent, never complete
        clock_->Advance(std::chrono::milliseconds(40));
        client->Write(one);
        EXPECT_FALSE(plugin_->waitr(id)) << i;
    }
    clock_->Advance(std::chrono::milliseconds(20));  // 100 ms after the first byte
    EXPECT_THROW(plugin_->waitr(id), JavaException);
    EXPECT_FALSE(plugin_->getc(id));

    // The next read of another socket starts its own clock: a whole message in time passes.
    std::unique_ptr<StreamConnection> other;
    plugin_->Disposef();
    const std::int32_t next = Accepted(other);
    plugin_->sett(next, 100);
    plugin_->Resive(next, 2);
    other->Write(one);
    clock_->Advance(std::chrono::milliseconds(99));
    other->Write(one);
    EXPECT_TRUE(plugin_->waitr(next));
}

TEST_F(SocketPluginTest, ASendTheReaderNeverTakesTimesOut) {
    // Network and plugin are replaced together, before Accepted, because the plugin from SetUp is
    // bound to the old network.
    net_ = std::make_shared<MemorySocketService>(8);  // room for 8 bytes in flight
    plugin_ = std::make_unique<SocketPlugin>(net_);
    std::unique_ptr<StreamConnection> client;
    const std::int32_t id = Accepted(client);
    plugin_->sett(id, 50);
    // Only 8 of the 32 bytes fit and the client never reads, so the send cannot finish. Here waits
    // returning true means still in progress, whereas waitr returns false for an unfinished read.
    plugin_->Send(id, SByteArray(32, 0));
    EXPECT_TRUE(plugin_->waits(id));
    clock_->Advance(std::chrono::milliseconds(50));
    EXPECT_THROW(plugin_->waits(id), JavaException);
    EXPECT_THROW(plugin_->Send(id, SByteArray{1}), JavaException);
}

}  // namespace
}  // namespace engine::android
