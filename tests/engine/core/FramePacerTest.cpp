// The headless main loop's pacing on a manual clock: it sleeps until each frame
// is due (it never spins), holds its schedule under frame work, and restarts it
// after a stall instead of running late frames back to back.

#include <gtest/gtest.h>

#include <chrono>

#include "engine/Engine.h"
#include "engine/core/FramePacer.h"
#include "engine/core/Platform.h"
#include "tests/support/CoreWorldTest.h"

using namespace engine;
using namespace std::chrono_literals;

namespace {

class FramePacerTest : public testing_support::CoreWorldTest {
protected:
    void SetUp() override {
        CoreWorldTest::SetUp();
        Platform::SetClock(clock);
    }
    void TearDown() override {
        Platform::SetClock(nullptr);
        CoreWorldTest::TearDown();
    }
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
};

TEST_F(FramePacerTest, EachFrameSleepsUntilItIsDueWhateverTheWorkTook) {
    for (auto work : {0us, 400us, 999us}) {
        SCOPED_TRACE(work.count());
        FramePacer pacer(1000);
        const auto start = clock->Now();
        const auto sleepsBefore = clock->sleeps();
        for (int i = 0; i < 1000; ++i) {
            EXPECT_NEAR(pacer.WaitForNextFrame(), 0.001f, 1e-6f);
            clock->Advance(work);  // the frame's own work
        }
        EXPECT_EQ(clock->Now() - start, 1000ms + work);  // a second of frames, then the last one's work
        EXPECT_EQ(clock->sleeps() - sleepsBefore, 1000);   // every frame waited asleep
    }
}

TEST_F(FramePacerTest, AStallRestartsTheScheduleInsteadOfRunningLateFramesBackToBack) {
    FramePacer pacer(100);  // 10 ms
    pacer.WaitForNextFrame();
    clock->Advance(55ms);  // a stall of five and a half frames
    const auto sleeps = clock->sleeps();
    EXPECT_NEAR(pacer.WaitForNextFrame(), 0.055f, 1e-6f);  // at once, the whole real time
    EXPECT_EQ(clock->sleeps(), sleeps);
    const auto t = clock->Now();
    EXPECT_NEAR(pacer.WaitForNextFrame(), 0.010f, 1e-6f);  // then one period later
    EXPECT_EQ(clock->Now() - t, 10ms);

    // Late by less than a period: the schedule holds.
    clock->Advance(14ms);
    const auto late = clock->Now();
    pacer.WaitForNextFrame();
    EXPECT_EQ(clock->Now(), late);
    pacer.WaitForNextFrame();
    EXPECT_EQ(clock->Now() - late, 6ms);
}

TEST_F(FramePacerTest, ALoopThatWaitsOnInputAsksHowLongUntilTheFrameIsDue) {
    FramePacer pacer(50);  // 20 ms
    EXPECT_EQ(pacer.TimeUntilDue(), 20ms);
    clock->Advance(15ms);
    EXPECT_EQ(pacer.TimeUntilDue(), 5ms);
    pacer.Restart();  // a command stepped frames itself
    EXPECT_EQ(pacer.TimeUntilDue(), 20ms);
    clock->Advance(20ms);
    EXPECT_EQ(pacer.TimeUntilDue(), 0ms);
    EXPECT_NEAR(pacer.TakeFrame(), 0.020f, 1e-6f);
    EXPECT_EQ(pacer.TimeUntilDue(), 20ms);
}

TEST_F(FramePacerTest, RunPacedRunsWorldFramesOfRealLengthUntilTold) {
    const auto start = clock->Now();
    int frames = 0;
    RunPaced(240, [&] { return ++frames <= 480; });
    EXPECT_EQ(World::Get().frame(), 480);
    EXPECT_NEAR(Time::unscaledTime, 2.0, 1e-3);
    EXPECT_NEAR(std::chrono::duration<double>(clock->Now() - start).count(), 2.0, 1e-6);

    // It stops when the application quits.
    frames = 0;
    struct Quitter : Behaviour {
        void Update() override {
            if (Time::frameCount == 500) Application::Quit();
        }
    };
    GameObject::Create("Q")->AddComponent<Quitter>();
    RunPaced(240, [&] { return ++frames < 1000; });
    EXPECT_EQ(World::Get().frame(), 500);
}

}  // namespace
