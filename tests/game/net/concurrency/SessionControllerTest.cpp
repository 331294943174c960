// The session controller in a world of its own, over in-memory sockets: the
// local address rule, the menu in each state, hosting and joining its own
// room, a second host or join click, and the disconnect. Run under
// ThreadSanitizer by scripts/tsan-test.

#include <gtest/gtest.h>

#include <functional>
#include <chrono>
#include <thread>

#include "engine/Engine.h"
#include "engine/android/SocketPlugin.h"
#include "engine/core/Platform.h"
#include "engine/prefs/PlayerPrefs.h"
#include "engine/render/Camera.h"
#include "engine/ui/Button.h"
#include "engine/ui/GUI.h"
#include "game/net/Class1.h"
#include "game/net/GameManager.h"
#include "game/net/UserM.h"
#include "game/net/localhost.h"
#include "tests/game/net/NetFixture.h"

namespace varnel {
namespace {

using namespace engine;

struct Lookup : HostLookup {
    std::vector<IPAddress> addresses;
    std::string HostName() override { return "truckhost"; }
    std::vector<IPAddress> Resolve(const std::string&) override { return addresses; }
};

IPAddress Mapped(std::uint8_t a, std::uint8_t b, std::uint8_t c, std::uint8_t d) {
    IPAddress ip;
    ip.v6 = true;
    ip.bytes[10] = ip.bytes[11] = 0xFF;
    ip.bytes[12] = a, ip.bytes[13] = b, ip.bytes[14] = c, ip.bytes[15] = d;
    return ip;
}

TEST(LocalAddress, TheFirstAddressThatBeginsWith19ElseTheHostName) {
    struct Case {
        std::vector<IPAddress> addresses;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {{IPAddress::V4(10, 0, 0, 2), IPAddress::V4(192, 168, 1, 20), IPAddress::V4(192, 168, 1, 21)}, "192.168.1.20"},
        {{Mapped(192, 0, 2, 7)}, "192.0.2.7"},
        {{IPAddress::V4(10, 1, 1, 1), IPAddress::V4(172, 16, 0, 1)}, "truckhost"},
        {{}, "truckhost"},
    };
    auto lookup = std::make_shared<Lookup>();
    Platform::SetHostLookup(lookup);
    for (const auto& c : cases) {
        lookup->addresses = c.addresses;
        EXPECT_EQ(localhost::getcm(), c.expected);
    }
    Platform::SetHostLookup(nullptr);
}

class SessionControllerTest : public ::testing::Test {
protected:
    void SetUp() override {
        World::Reset();
        PlayerPrefs::UseMemoryOnly();
        Debug::SetEcho(getenv("NET_ECHO") != nullptr);
        Console::SetEcho(false);
        net_ = std::make_shared<MemorySocketService>();
        plugin_ = android::SocketPlugin::Install(net_);
        ClassLibrary1::Class1::ResetStatics();
        UserM::ResetStatics();
        auto lookup = std::make_shared<Lookup>();
        lookup->addresses = {IPAddress::V4(127, 0, 0, 1)};
        Platform::SetHostLookup(lookup);
        auto* cam = GameObject::Create("Camera");
        cam->SetTag("MainCamera");
        cam->AddComponent<Camera>();
        bridge = GameObject::Create("SocketBridge");
        bridge->AddComponent<ClassLibrary1::Class1>();
        auto* canvas = GameObject::Create("Canvas");
        panel = GameObject::Create("Panel", canvas->transform());
        hostButton = GameObject::Create("Host", canvas->transform())->AddComponent<Button>();
        joinButton = GameObject::Create("Join", canvas->transform())->AddComponent<Button>();
        leaveButton = GameObject::Create("Leave", canvas->transform())->AddComponent<Button>();
        joinButton->onClick.AddListener([this] { ++sceneListener; });  // dropped when the controller starts
        s = GameObject::Create("NetSession")->AddComponent<localhost>();
        s->B_join = hostButton;
        s->B_connect = joinButton;
        s->B_disconnect = leaveButton;
        s->ui = panel;
        s->port = 41500;
        World::Get().Frame(kDt);
        localhost::computername = "127.0.0.1";  // getcm gave the host name
    }
    void TearDown() override {
        s->OnApplicationQuit();  // hosting stopped, the session and the relay's connections closed
        DestroyImmediate(bridge);  // the bridge component goes as a program's last one does
        World::Reset();
        ClassLibrary1::Class1::Shutdown();
        EXPECT_TRUE(GameManager::Task<>::WaitAll(std::chrono::seconds(5)));
        UserM::ResetStatics();
        plugin_->CloseAll();
        android::JavaClassRegistry::Unregister(ClassLibrary1::Class1::kPluginClass);
        ClassLibrary1::Class1::ResetStatics();
        Platform::SetHostLookup(nullptr);
    }
    // Frames in real time until `until` holds (bounded).
    template <class F>
    bool Play(F until, std::chrono::milliseconds limit = std::chrono::milliseconds(10000)) {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < end) {
            if (until()) return true;
            World::Get().Frame(kDt);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return until();
    }
    // Which of panel, host, join, disconnect are active.
    std::string Shown() const {
        std::string out;
        for (GameObject* g : {panel, hostButton->gameObject(), joinButton->gameObject(), leaveButton->gameObject()})
            out += g->activeSelf() ? '1' : '0';
        return out;
    }
    std::size_t Fields() const { return GUIInput::LastPass().fields.size(); }

    static constexpr float kDt = 1.0f / 60.0f;
    std::shared_ptr<MemorySocketService> net_;
    std::shared_ptr<android::SocketPlugin> plugin_;
    GameObject* panel = nullptr;
    GameObject* bridge = nullptr;
    Button *hostButton = nullptr, *joinButton = nullptr, *leaveButton = nullptr;
    localhost* s = nullptr;
    int sceneListener = 0;
    LogCapture log_;
};

TEST_F(SessionControllerTest, HostAndJoinItsOwnRoomThenDisconnect) {
    EXPECT_EQ(Shown(), "1110") << "idle: panel, host and join";
    EXPECT_EQ(Fields(), 2u);
    joinButton->Click();
    EXPECT_EQ(sceneListener, 0) << "the scene's listeners were dropped";
    s->join = false;  // not yet: first the server

    hostButton->Click();
    ASSERT_TRUE(Play([] { return localhost::hosted(); }));
    World::Get().Frame(kDt);
    EXPECT_EQ(Shown(), "1011") << "hosting, not in a room: panel, join and disconnect";
    const auto listening = plugin_->listening();
    hostButton->gameObject()->SetActive(true);
    hostButton->Click();  // a host click while hosting does nothing
    World::Get().Frame(kDt);
    EXPECT_EQ(plugin_->listening(), listening);

    joinButton->Click();
    ASSERT_TRUE(Play([&] { return s->joined(); }));  // its quick join made it the host of a new room
    World::Get().Frame(kDt);
    EXPECT_EQ(Shown(), "0001") << "hosting and in a room: disconnect";
    EXPECT_EQ(Fields(), 2u) << "a hosting device keeps its fields";
    ASSERT_TRUE(Play([&] { return s->gameManager()->id >= 0 && log_.contains("WPlayer"); }));

    leaveButton->Click();
    EXPECT_FALSE(localhost::hosted());
    EXPECT_FALSE(s->joined());
    EXPECT_EQ(s->gameManager(), nullptr);
    World::Get().Frame(kDt);
    EXPECT_EQ(Shown(), "1110") << "idle again";
}

TEST_F(SessionControllerTest, ASecondJoinWhileTheFirstConnectsMakesOneSession) {
    hostButton->Click();
    ASSERT_TRUE(Play([] { return localhost::hosted(); }));
    joinButton->Click();
    World::Get().Frame(kDt);
    joinButton->Click();  // the first join is still connecting: its thread holds the join lock
    World::Get().Frame(kDt);
    ASSERT_TRUE(Play([&] { return s->joinsRunning() == 0 && s->gameManager(); }));
    const std::shared_ptr<GameManager> first = s->gameManager();
    ASSERT_TRUE(Play([&] { return s->joined(); }));
    EXPECT_EQ(s->gameManager(), first) << "only one session";
}

TEST_F(SessionControllerTest, JoiningAgainClosesTheSessionItReplaces) {
    hostButton->Click();
    ASSERT_TRUE(Play([] { return localhost::hosted(); }));
    joinButton->Click();
    ASSERT_TRUE(Play([&] { return s->gameManager() != nullptr; }));
    const std::shared_ptr<GameManager> first = s->gameManager();
    ASSERT_TRUE(Play([&] { return s->joined(); }));
    // A new join (the join button is hidden while in a room; a script may still ask).
    s->join = true;
    first->hasroom = false;  // as if the room were lost
    ASSERT_TRUE(Play([&] { return s->gameManager() != first && s->gameManager() != nullptr; }));
    EXPECT_FALSE(first->isConnect()) << "the old session was closed";
    ASSERT_TRUE(Play([&] { return s->joined(); }));
}

TEST_F(SessionControllerTest, ARelayThatFallsSilentEndsTheSessionAfterTheSocketsTimeOut) {
    auto clock = std::make_shared<ManualClock>();  // the plugin's time; frames and passes run in real time
    Platform::SetClock(clock);
    // A relay that took the connection and then stopped answering (stopped in the middle of a room).
    std::string err;
    auto silent = net_->Listen(*SocketAddress::Parse("127.0.0.1", s->port, err), err);
    ASSERT_TRUE(silent) << err;
    std::unique_ptr<StreamConnection> taken;
    s->join = true;
    // Its first message (a keep-alive) arrives; the session now waits for the answer.
    std::size_t got = 0;
    ASSERT_TRUE(Play([&] {
        if (!taken) taken = silent->Accept(err);
        std::uint8_t b[16];
        if (taken)
            if (auto r = taken->Read(b); r.status == IoStatus::Ok) got += r.bytes;
        return got >= 4 && s->connected();
    }));
    for (int i = 0; i < 10; ++i) World::Get().Frame(kDt);
    clock->Advance(std::chrono::milliseconds(GameManager::kSocketTimeoutMs - 1));
    for (int i = 0; i < 10; ++i) World::Get().Frame(kDt);
    EXPECT_TRUE(s->connected()) << "not yet";
    clock->Advance(std::chrono::milliseconds(1));
    EXPECT_TRUE(Play([&] { return !s->connected(); })) << "the session ends as when the connection drops";
    EXPECT_FALSE(s->joined());
    Platform::SetClock(nullptr);
}

TEST_F(SessionControllerTest, CopiesStopWhereTheyStandWhenTheirRoomGoes) {
    const std::vector<std::pair<const char*, std::function<void()>>> ways = {
        {"the player leaves", [this] { leaveButton->Click(); }},
        {"the connection drops", [this] { s->gameManager()->CloseConnection(); }},
    };
    s->basesGs = {net_fixture::PlainTemplate("net/moving", true, false)};
    for (const auto& [what, leave] : ways) {
        SCOPED_TRACE(what);
        if (!localhost::hosted()) {
            hostButton->Click();
            ASSERT_TRUE(Play([] { return localhost::hosted(); }));
        }
        joinButton->gameObject()->SetActive(true);
        joinButton->Click();
        // In its room: the quick join made it the room's host, greeted and waiting for guests.
        ASSERT_TRUE(Play([&] {
            const auto gm = s->gameManager();
            return s->joined() && gm && gm->hosting() && gm->isfirst >= 2;
        }));
        // Another member's crate, moving at 5 m/s when the room goes.
        net_fixture::Bytes moving = net_fixture::Head(0, 0x13);
        net_fixture::PutVec(moving, 0, 1, 0);
        net_fixture::PutVec(moving, 5, 0, 0);
        net_fixture::PutVec(moving, 0, 0, 0);
        s->reciver(net_fixture::Block20({{3, net_fixture::Table({{1, moving}})}}));
        auto& copies = s->OnlineObjs[3];
        ASSERT_EQ(copies.size(), 1u);
        GameObject* copy = copies.begin()->second.object.get();
        for (int i = 0; i < 3; ++i) World::Get().Frame(kDt);
        ASSERT_GT(copy->transform()->position().x, 0.0f) << "it moves while the room lasts";
        leave();
        ASSERT_TRUE(Play([&] { return !s->joined(); }));
        World::Get().Frame(kDt);
        const Vector3 stopped = copy->transform()->position();
        for (int i = 0; i < 30; ++i) World::Get().Frame(kDt);
        EXPECT_EQ(copy->transform()->position(), stopped);
        EXPECT_EQ(copy->GetComponent<Rigidbody>()->velocity(), math::zero());
        DestroyImmediate(copy);
        copies.clear();
    }
}

}  // namespace
}  // namespace varnel
