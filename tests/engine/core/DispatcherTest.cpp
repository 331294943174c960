// The main-thread dispatcher on one thread: where in the frame its calls run,
// its bound, dropped calls and calls posted while it drains.
// The same queue fed from several threads: tests/engine/core/threads.

#include <gtest/gtest.h>

#include <stdexcept>

#include "engine/Engine.h"
#include "engine/core/MainThread.h"
#include "tests/engine/core/Recorder.h"
#include "tests/support/CoreWorldTest.h"

using namespace engine;
using core_test::Journal;
using core_test::Recorder;

namespace {

class DispatcherTest : public testing_support::CoreWorldTest {
protected:
    void SetUp() override {
        CoreWorldTest::SetUp();
        Journal().clear();
    }
    void TearDown() override {
        MainThread::SetCapacity(4096);
        CoreWorldTest::TearDown();
    }
};

TEST_F(DispatcherTest, APostedCallRunsInTheNextFrameBeforeStartAndUpdate) {
    auto* r = GameObject::Create("R")->AddComponent<Recorder>();
    Ref<Recorder> ref(r);
    FramePhase seen = FramePhase::Clock;
    ASSERT_TRUE(MainThread::Post(ref, [&] {
        seen = World::Get().phase();
        Journal().push_back("posted");
    }));
    EXPECT_TRUE(Journal().empty() || Journal().back() != "posted");  // not inside Post
    Journal().clear();
    Step();
    EXPECT_EQ(seen, FramePhase::MainThreadCalls);
    ASSERT_FALSE(Journal().empty());
    EXPECT_EQ(Journal().front(), "posted");  // before R.Start and R.Update of the same frame
    EXPECT_EQ(MainThread::pending(), 0u);
}

TEST_F(DispatcherTest, AFullQueueRefusesAndTheRefusalsAreLogged) {
    MainThread::SetCapacity(3);
    int ran = 0;
    int accepted = 0;
    for (int i = 0; i < 5; ++i) accepted += MainThread::Post([&] { ++ran; }) ? 1 : 0;
    EXPECT_EQ(accepted, 3);
    EXPECT_EQ(MainThread::pending(), 3u);
    Step();
    EXPECT_EQ(ran, 3);
    EXPECT_TRUE(log().contains("main-thread queue full: 2 call(s) refused"));
    // The drain made room again, and a frame without refusals logs nothing more.
    log().clear();
    EXPECT_TRUE(MainThread::Post([&] { ++ran; }));
    Step();
    EXPECT_EQ(ran, 4);
    EXPECT_FALSE(log().contains("queue full"));

    // Refusals are logged by a drain that has nothing to run.
    MainThread::SetCapacity(0);
    EXPECT_FALSE(MainThread::Post([&] { ++ran; }));
    Step();
    EXPECT_EQ(ran, 4);
    EXPECT_TRUE(log().contains("main-thread queue full: 1 call(s) refused"));
}

TEST_F(DispatcherTest, ACallWhoseTargetIsGoneWhenItsTurnComesIsDropped) {
    Ref<Recorder> a(GameObject::Create("A")->AddComponent<Recorder>());
    Ref<Recorder> b(GameObject::Create("B")->AddComponent<Recorder>());
    Ref<Recorder> c(GameObject::Create("C")->AddComponent<Recorder>());
    std::vector<std::string> ran;
    MainThread::Post(a, [&] { ran.push_back("a"); });
    DestroyImmediate(a->gameObject());  // gone before the drain
    // Destroyed by an earlier call of the same drain: checked just before its own turn.
    MainThread::Post(c, [&] {
        ran.push_back("c");
        DestroyImmediate(b->gameObject());
    });
    MainThread::Post(b, [&] { ran.push_back("b"); });
    MainThread::Post(c, [&] { ran.push_back("c2"); });
    Step();
    EXPECT_EQ(ran, (std::vector<std::string>{"c", "c2"}));
}

TEST_F(DispatcherTest, CallsPostedWhileDrainingRunInTheNextFrame) {
    std::vector<std::int64_t> frames;
    MainThread::Post([&] {
        frames.push_back(Time::frameCount);
        MainThread::Post([&] { frames.push_back(Time::frameCount); });
    });
    Step();
    EXPECT_EQ(frames.size(), 1u);
    EXPECT_EQ(MainThread::pending(), 1u);
    Step();
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[1], frames[0] + 1);
}

TEST_F(DispatcherTest, AThrowingCallIsLoggedAndTheNextOneRuns) {
    bool second = false;
    MainThread::Post([] { throw std::runtime_error("socket gone"); });
    MainThread::Post([&] { second = true; });
    Step();
    EXPECT_TRUE(second);
    EXPECT_TRUE(log().contains("main-thread call: socket gone"));
}

TEST_F(DispatcherTest, AWorldResetDropsWhatIsQueued) {
    bool ran = false;
    MainThread::Post([&] { ran = true; });
    World::Reset();
    Step();
    EXPECT_FALSE(ran);
    EXPECT_EQ(MainThread::pending(), 0u);
}

TEST(FrameOrder, MainThreadCallsComeAfterInputAndBeforeTheFixedSteps) {
    auto at = [](FramePhase p) {
        for (std::size_t i = 0; i < std::size(kFrameOrder); ++i)
            if (kFrameOrder[i] == p) return static_cast<int>(i);
        return -1;
    };
    EXPECT_LT(at(FramePhase::Input), at(FramePhase::MainThreadCalls));
    EXPECT_LT(at(FramePhase::MainThreadCalls), at(FramePhase::FixedSteps));
}

}  // namespace
