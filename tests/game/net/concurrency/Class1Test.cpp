// The socket bridge with a stand-in plugin and passes pumped by hand: where
// calls run, how records are batched, what errors reach, closed sockets, the
// registry's 80 slots and the stop. Run under ThreadSanitizer by scripts/tsan-test.

#include "game/net/Class1.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <stdexcept>
#include <thread>

#include "engine/Engine.h"
#include "tests/game/net/concurrency/FakePlugin.h"

namespace ClassLibrary1 {
namespace {

using testing_support::FakePlugin;
using testing_support::PumpWhile;
using testing_support::WaitFor;
using JArgs = engine::android::JArgs;
using JValue = engine::android::JValue;
using SByteArray = engine::android::SByteArray;

// Checks how calls travel from different threads to the plugin. On the test's own thread a call
// goes straight through; on another thread it becomes a record in a queue, and the caller waits
// until a pass, Updat or PROCCESS, has run it. A registered socket from connect has its own queue,
// while the accepted sockets here use the global one. FakePlugin notes the method, arguments and
// thread of the calls it gets, so a test can see what arrived and where. The slots and the run
// count are static, so they are shared by the sockets of a test.
class Class1Test : public ::testing::Test {
protected:
    void SetUp() override { Class1::ins(); }
    FakePlugin plugin;
};

// A connected socket made on the bridge's thread (its registration runs in the next pass).
std::shared_ptr<Class1::Socket> MainThreadSocket(FakePlugin& plugin) {
    auto s = Class1::connect("127.0.0.1", 7000);
    // The pass carries out the pending registration, and the clear drops the calls made so far, so
    // a test counts just the calls it makes itself.
    Class1::Updat();
    plugin.clear();
    return s;
}

// The plugin takes signed bytes, each 128 less than the unsigned value: 0x00 becomes -128, 0x7F
// (127) becomes -1, 0x80 (128) becomes 0 and 0xFF (255) becomes 127. Reading adds the 128 back.
TEST_F(Class1Test, BytesCrossAsSignedValuesMovedBy128) {
    auto s = MainThreadSocket(plugin);
    s->Send(Class1::Bytes{0x00, 0x7F, 0x80, 0xFF});
    auto sends = plugin.calls("Send");
    ASSERT_EQ(sends.size(), 1u);
    EXPECT_EQ(std::get<SByteArray>(sends[0].args[1]), (SByteArray{-128, -1, 0, 127}));

    // A read takes two plugin methods: Resive is told how many bytes are wanted, and waitr
    // delivers them.
    plugin.Set("waitr", [](const JArgs&) -> JValue { return SByteArray{-128, -1, 0, 127}; });
    Class1::Bytes buf(4, 0x55);
    s->Receive(buf);
    EXPECT_EQ(buf, (Class1::Bytes{0x00, 0x7F, 0x80, 0xFF}));
    EXPECT_EQ(std::get<std::int32_t>(plugin.calls("Resive").at(0).args[1]), 4);
}

TEST_F(Class1Test, AShortOrLongReadAnswerIsAnError) {
    auto s = MainThreadSocket(plugin);
    for (SByteArray answer : {SByteArray{1, 2, 3}, SByteArray{1, 2, 3, 4, 5}}) {
        plugin.Set("waitr", [answer](const JArgs&) -> JValue { return answer; });
        Class1::Bytes buf(4, 9);
        EXPECT_THROW(s->Receive(buf), std::runtime_error) << answer.size();
    }
}

TEST_F(Class1Test, MainThreadCallsGoStraightOtherThreadsWaitForAPass) {
    auto s = MainThreadSocket(plugin);
    std::atomic<bool> returned{false};
    std::thread worker([&] {
        s->sett(5000);
        returned = true;
    });
    ASSERT_TRUE(WaitFor([&] { return s->queued() == 1; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(returned) << "a queued call returned before any pass";
    EXPECT_TRUE(plugin.calls("sett").empty());

    // Straight to the plugin on this thread while the other call waits in the queue.
    EXPECT_FALSE(s->getc());
    // With getc as the single recorded call, the direct call has passed the waiting sett without
    // running the queue.
    EXPECT_EQ(plugin.methods(), std::vector<std::string>{"getc"});

    while (!returned) Class1::Updat();
    worker.join();
    auto sett = plugin.calls("sett");
    ASSERT_EQ(sett.size(), 1u);
    EXPECT_EQ(sett[0].thread, std::this_thread::get_id());
    EXPECT_EQ(std::get<std::int32_t>(sett[0].args[1]), 5000);
}

TEST_F(Class1Test, RecordsOfTwoThreadsRunInOneRunInTheirOrder) {
    auto s = Class1::accept();  // global queue
    Class1::Updat();
    plugin.clear();
    const auto before = Class1::runs();
    std::atomic<int> queued{0};
    std::thread a([&] {
        ++queued;
        s->sett(1);
    });
    // Waiting for the first record before the second thread starts fixes the order in the queue,
    // and the check on the method order depends on it.
    ASSERT_TRUE(WaitFor([&] { return Class1::queuedGlobal() == 1; }));
    std::thread b([&] {
        ++queued;
        s->setbuf(2);
    });
    ASSERT_TRUE(WaitFor([&] { return Class1::queuedGlobal() == 2; }));
    Class1::PROCCESS();  // one run
    a.join();
    b.join();
    EXPECT_EQ(plugin.methods(), (std::vector<std::string>{"sett", "setbuf"}));
    EXPECT_EQ(Class1::runs(), before + 1);
}

// An exception thrown during the pass is carried back to the waiting caller with its text
// unchanged. It must not escape from PROCCESS, since the second record would then not run and its
// thread would go on waiting.
TEST_F(Class1Test, AFailingRecordReachesItsCallerAndLaterRecordsStillRun) {
    auto s = Class1::accept();
    Class1::Updat();
    plugin.Set("sett", [](const JArgs&) -> JValue { throw engine::android::JavaException("java.io.IOException: boom"); });
    std::atomic<int> queued{0};
    std::string error;
    std::thread a([&] {
        ++queued;
        try {
            s->sett(1);
        } catch (const std::exception& e) {
            error = e.what();
        }
    });
    ASSERT_TRUE(WaitFor([&] { return Class1::queuedGlobal() == 1; }));
    bool setbufReturned = false;
    std::thread b([&] {
        ++queued;
        s->setbuf(2);
        setbufReturned = true;
    });
    ASSERT_TRUE(WaitFor([&] { return Class1::queuedGlobal() == 2; }));
    Class1::PROCCESS();
    // error and setbufReturned are plain variables, so both threads are joined before they are
    // read; otherwise that would be a data race.
    a.join();
    b.join();
    EXPECT_EQ(error, "java.io.IOException: boom");
    EXPECT_TRUE(setbufReturned);
    EXPECT_EQ(plugin.calls("setbuf").size(), 1u);
}

// After Close the queries answer false, while calls that move data or change a setting throw.
// Neither kind reaches the plugin.
TEST_F(Class1Test, AClosedSocketAnswersWithoutThePlugin) {
    auto s = MainThreadSocket(plugin);
    s->Close();
    s->Close();
    EXPECT_EQ(plugin.calls("Close").size(), 1u) << "a second close calls the plugin again";
    EXPECT_EQ(s->id(), -1);
    plugin.clear();
    EXPECT_FALSE(s->getc());
    EXPECT_FALSE(s->getcc());
    EXPECT_FALSE(s->Connected());
    EXPECT_THROW(s->Send(Class1::Bytes{1}), SocketClosedError);
    EXPECT_THROW(s->Send(SByteArray{1}), SocketClosedError);
    EXPECT_THROW(s->Receive(4), SocketClosedError);
    EXPECT_THROW(s->sett(1), SocketClosedError);
    EXPECT_THROW(s->setbuf(1), SocketClosedError);
    EXPECT_TRUE(plugin.calls().empty());
}

// A closed socket may not act on its old slot number again. By the second Close, slot 0 belongs to
// the second socket, and freeing it would cut that one off from its passes.
TEST_F(Class1Test, ASecondCloseLeavesTheSlotOfTheNextSocketAlone) {
    auto first = MainThreadSocket(plugin);
    ASSERT_EQ(first->idprime(), 0);
    first->Close();
    Class1::Updat();  // unregistration
    auto second = MainThreadSocket(plugin);
    ASSERT_EQ(second->idprime(), 0);
    first->Close();
    first->PROCCESSDis();
    Class1::Updat();
    EXPECT_EQ(Class1::slot(0), second);
}

TEST_F(Class1Test, The81stSocketGetsNoSlotAndStillWorksOffTheMainThread) {
    std::vector<std::shared_ptr<Class1::Socket>> socks;
    for (int i = 0; i < Class1::kSlots; ++i) socks.push_back(Class1::connect("127.0.0.1", 7000));
    Class1::Updat();
    ASSERT_EQ(Class1::registeredCount(), Class1::kSlots);

    // Made off the main thread, as the join thread does: its own queue would never run.
    std::shared_ptr<Class1::Socket> extra;
    ASSERT_TRUE(PumpWhile([&] { extra = Class1::connect("127.0.0.1", 7000); }));
    EXPECT_EQ(extra->idprime(), -1);
    for (int i = 0; i < Class1::kSlots; ++i) EXPECT_EQ(Class1::slot(i), socks[static_cast<std::size_t>(i)]) << i;

    plugin.Set("getc", [](const JArgs&) -> JValue { return true; });
    bool connected = false;
    // Called on a worker, so the call has to be queued. With no slot, the socket must use a queue
    // that the passes do run.
    ASSERT_TRUE(PumpWhile([&] { connected = extra->getc(); })) << "a slotless socket's call never ran";
    EXPECT_TRUE(connected);
    // The slot number is -1 here, so the close must not touch the registry.
    ASSERT_TRUE(PumpWhile([&] { extra->Close(); }));
    Class1::Updat();
    EXPECT_EQ(Class1::registeredCount(), Class1::kSlots);
    for (int i = 0; i < Class1::kSlots; ++i) EXPECT_EQ(Class1::slot(i), socks[static_cast<std::size_t>(i)]) << i;
}

TEST_F(Class1Test, AFullRegistryIsReportedOncePerHundredSocketsWithoutASlot) {
    engine::LogCapture log;
    std::vector<std::shared_ptr<Class1::Socket>> socks;
    for (int i = 0; i < Class1::kSlots + 201; ++i) socks.push_back(Class1::connect("127.0.0.1", 7000));
    Class1::Updat();
    EXPECT_EQ(Class1::registeredCount(), Class1::kSlots);
    EXPECT_EQ(log.count("all 80 socket slots are taken"), 3u) << "the 1st, the 101st and the 201st";
    EXPECT_TRUE(log.contains("(201 sockets without a slot so far)"));
}

TEST_F(Class1Test, ConnectOffTheMainThreadRegistersBeforeItsFirstPoll) {
    // -3 means not polled yet, -2 polled while slot 0 was still empty, and 0 polled after
    // registration. Later polls do not change the value.
    int slotAtFirstPoll = -3;
    plugin.Set("getcc", [&](const JArgs&) -> JValue {
        if (slotAtFirstPoll == -3) slotAtFirstPoll = Class1::slot(0) ? 0 : -2;
        return false;
    });
    const auto before = Class1::runs();
    std::shared_ptr<Class1::Socket> s;
    ASSERT_TRUE(PumpWhile([&] { s = Class1::connect("10.0.0.1", 4000); }));
    EXPECT_EQ(slotAtFirstPoll, 0);
    EXPECT_EQ(Class1::slot(0), s);
    EXPECT_EQ(s->id(), 1);
    EXPECT_FALSE(s->addThreadMerge2());
    auto connects = plugin.calls("connect");
    ASSERT_EQ(connects.size(), 1u);
    EXPECT_EQ(std::get<std::string>(connects[0].args[0]), "10.0.0.1");
    EXPECT_EQ(std::get<std::int32_t>(connects[0].args[1]), 4000);
    EXPECT_GT(Class1::runs(), before);
}

TEST_F(Class1Test, DestroySetsTheFieldsOnlyWhenQueued) {
    engine::android::AndroidJavaClass cls(Class1::kPluginClass);
    Class1::destroy("1.2.3.4", 99);
    EXPECT_EQ(plugin.methods(), std::vector<std::string>{"Disposef"});
    EXPECT_EQ(cls.GetStatic<std::string>("host"), "");

    plugin.clear();
    // From a worker the call becomes a record, and running it also sets host and port on the
    // plugin class. Disposef is still called once, on the thread that runs the pass.
    ASSERT_TRUE(PumpWhile([] { Class1::destroy("1.2.3.4", 99); }));
    auto d = plugin.calls("Disposef");
    ASSERT_EQ(d.size(), 1u);
    EXPECT_EQ(d[0].thread, std::this_thread::get_id());
    EXPECT_EQ(cls.GetStatic<std::string>("host"), "1.2.3.4");
    EXPECT_EQ(cls.GetStatic<std::int32_t>("port"), 99);
}

TEST_F(Class1Test, CloseFromAnotherThreadEndsABlockedReceive) {
    auto s = MainThreadSocket(plugin);  // waitr answers none: the read never completes
    std::string error;
    std::atomic<bool> ended{false};
    std::thread reader([&] {
        try {
            s->Receive(16);
        } catch (const SocketClosedError& e) {
            error = e.what();
        }
        ended = true;
    });
    // Twenty passes without an answer from waitr show that the read is blocked before the close is
    // tried.
    for (int i = 0; i < 20; ++i) {
        Class1::Updat();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_FALSE(ended);
    // The close ends the read at once; its plugin call runs on this thread's
    // next update, so the updates go on until the closer has returned too.
    std::atomic<bool> closed{false};
    std::thread closer([&] {
        s->Close();
        closed = true;
    });
    const bool finished = WaitFor([&] {
        Class1::Updat();
        return ended.load() && closed.load();
    });
    // If the wait runs out, the stop releases the threads that are still blocked, so the joins
    // below can return and the test fails instead of hanging.
    if (!finished) Class1::Shutdown();
    closer.join();
    reader.join();
    EXPECT_TRUE(finished);
    EXPECT_EQ(error, "the socket is closed");
    EXPECT_EQ(plugin.calls("Close").size(), 1u);
}

TEST_F(Class1Test, TheStopReleasesWaitingCallersAndRefusesLaterOnes) {
    auto s = Class1::accept();
    Class1::Updat();
    std::atomic<int> stopped{0};
    std::vector<std::thread> waiting;
    for (int i = 0; i < 3; ++i)
        waiting.emplace_back([&] {
            // Either error counts, because the stop also closes the socket and a caller may meet
            // one or the other first.
            try {
                s->Receive(4);
            } catch (const BridgeStoppedError&) {
                ++stopped;
            } catch (const SocketClosedError&) {
                ++stopped;
            }
        });
    // Gives the threads time to start waiting. One that comes late still gets an error, from the
    // stopped bridge or the closed socket, so the count of 3 holds.
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    Class1::Shutdown();
    for (auto& t : waiting) t.join();
    EXPECT_EQ(stopped, 3);
    EXPECT_EQ(s->id(), -1);
    EXPECT_EQ(Class1::registeredCount(), 0);
    std::thread late([&] { EXPECT_THROW(Class1::create("127.0.0.1", 1), BridgeStoppedError); });
    late.join();
}

// A program that ends while the library's background threads still wait for a pass
// (nothing runs the queues any more) exits at once: the bridge's state outlives them.
TEST_F(Class1Test, AProgramExitsWhileAThreadStillWaitsForAPass) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            ::alarm(10);  // a program that hangs at its exit is killed, and the test fails
            for (int i = 0; i < 8; ++i)  // as a relay and its sessions leave them
                std::thread([] {
                    try {
                        Class1::create("127.0.0.1", 7000);
                    } catch (...) {
                    }
                }).detach();
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace ClassLibrary1

namespace ClassLibrary1 {
namespace {

// The component: its repeating pass runs the queues as frames go by, and its
// destruction stops the bridge.
TEST(Class1Component, FramesRunTheQueuesAndDestroyingItStopsTheBridge) {
    engine::World::Reset();
    testing_support::FakePlugin plugin;
    auto* go = engine::GameObject::Create("bridge");
    go->AddComponent<Class1>();
    std::atomic<bool> done{false};
    // Off the main thread, create waits for a pass. No pass is called by hand here, so it returns
    // only if the component runs the queues as frames go by.
    std::thread worker([&] {
        Class1::create("127.0.0.1", 7000);
        done = true;
    });
    // The sleeps make 2000 frames last at least two seconds, which bounds the wait for the worker.
    for (int i = 0; i < 2000 && !done; ++i) {
        engine::World::Get().Frame(1.0f / 60.0f);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_TRUE(done);
    worker.join();
    EXPECT_EQ(plugin.calls("Initf").size(), 1u);
    EXPECT_EQ(go->sceneHandle(), engine::World::kKeptSceneHandle) << "kept across scene loads";

    // Immediate destruction stops the bridge before the next line checks it, without another
    // frame.
    engine::DestroyImmediate(go);
    EXPECT_TRUE(Class1::stopped());
    std::thread late([] { EXPECT_THROW(Class1::create("127.0.0.1", 7000), BridgeStoppedError); });
    late.join();
    engine::World::Reset();
}

}  // namespace
}  // namespace ClassLibrary1
