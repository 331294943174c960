// The task runner: one function, once, on a thread of its own; its result is
// published before its completion, and a failure is recorded, never fatal.

#include "game/net/GameManager.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/game/net/concurrency/FakePlugin.h"

namespace varnel {
namespace {

using testing_support::WaitFor;

TEST(TaskTest, ATaskNotStartedNeverRuns) {
    std::atomic<int> runs{0};
    {
        GameManager::Task<int> t([&] { return ++runs; });
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        EXPECT_FALSE(t.IsCompleted());
        EXPECT_FALSE(t.started());
    }
    // Read after the task's scope has closed, so the count shows that neither the constructor nor
    // the destructor ran the function.
    EXPECT_EQ(runs, 0);
}

TEST(TaskTest, TheResultIsThereOnceCompletedAndASecondStartIsRefused) {
    std::atomic<int> runs{0};
    GameManager::Task<std::vector<int>> t([&] {
        ++runs;
        return std::vector<int>(1000, 7);
    });
    EXPECT_TRUE(t.Start());
    // Nothing waits between the two calls, so the refusal must hold whether the first run is still
    // going or already over; the count of 1 at the end confirms it.
    EXPECT_FALSE(t.Start());
    ASSERT_TRUE(WaitFor([&] { return t.IsCompleted(); }));
    EXPECT_EQ(t.Result(), std::vector<int>(1000, 7));
    EXPECT_FALSE(t.IsFaulted());
    t.Join();
    EXPECT_EQ(runs, 1);
}

TEST(TaskTest, AnActionTaskCompletesWithTrue) {
    std::atomic<bool> ran{false};
    GameManager::Task<> t([&] { ran = true; });
    t.Start();
    ASSERT_TRUE(WaitFor([&] { return t.IsCompleted(); }));
    EXPECT_TRUE(t.Result());
    EXPECT_TRUE(ran);
}

TEST(TaskTest, AThrowingFunctionNeverCompletesButIsRecorded) {
    GameManager::Task<int> t([]() -> int { throw std::runtime_error("socket gone"); });
    t.Start();
    // Waiting for IsCompleted here would only use up the time limit, because a function that
    // throws leaves it false.
    ASSERT_TRUE(WaitFor([&] { return t.IsFaulted(); }));
    EXPECT_FALSE(t.IsCompleted());
    EXPECT_EQ(t.error(), "socket gone");
    EXPECT_THROW(t.Result(), std::logic_error);
}

TEST(TaskTest, ATaskDroppedWhileRunningEndsOnItsOwnAndWaitAllSeesIt) {
    // Both flags live outside the inner block, since the function goes on reading and writing them
    // by reference after its task object is gone.
    std::atomic<bool> release{false};
    std::atomic<bool> finished{false};
    {
        GameManager::Task<> t([&] {
            while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(1));
            finished = true;
        });
        t.Start();
    }  // dropped while its function still runs
    // The function cannot end while release is false, so this wait has to run out; release may be
    // set only afterwards.
    EXPECT_FALSE(GameManager::Task<>::WaitAll(std::chrono::milliseconds(20)));
    release = true;
    EXPECT_TRUE(GameManager::Task<>::WaitAll(std::chrono::milliseconds(5000)));
    EXPECT_TRUE(finished);
}

}  // namespace
}  // namespace varnel
