// The main thread and other threads: posts from several threads at once, the
// checks in the world's mutators, and the thread service.
// Run under ThreadSanitizer by scripts/tsan-test.

#include <gtest/gtest.h>

#include <pthread.h>

#include <atomic>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "engine/Engine.h"
#include "engine/core/MainThread.h"
#include "engine/core/Platform.h"
#include "tests/support/CoreWorldTest.h"

using namespace engine;

namespace {

class MainThreadTest : public testing_support::CoreWorldTest {
protected:
    void TearDown() override {
        MainThread::SetCapacity(4096);
        MainThread::SetViolationHandler(nullptr);
        Platform::SetThreadService(nullptr);
        CoreWorldTest::TearDown();
    }
};

struct Target : Behaviour {
    std::vector<std::vector<int>> seen = std::vector<std::vector<int>>(4);  // per posting thread
};

// Posting threads race with frames that drain; every accepted call runs once,
// each thread's calls in the order it posted them, and a full queue refuses
// instead of growing.
TEST_F(MainThreadTest, PostsFromSeveralThreadsWhileFramesRun) {
    constexpr int kThreads = 4;
    constexpr int kPerThread = 400;
    for (std::size_t capacity : {std::size_t{4096}, std::size_t{16}}) {
        SCOPED_TRACE(capacity);
        World::Reset();
        MainThread::SetCapacity(capacity);
        auto* t = GameObject::Create("T")->AddComponent<Target>();
        const Ref<Target> ref(t);
        std::atomic<int> accepted{0};
        std::atomic<int> done{0};
        std::vector<Thread> threads;
        for (int k = 0; k < kThreads; ++k)
            threads.push_back(Platform::StartThread("poster", [&, k] {
                for (int i = 0; i < kPerThread; ++i)
                    if (MainThread::Post(ref, [t, k, i] { t->seen[static_cast<std::size_t>(k)].push_back(i); }))
                        ++accepted;
                ++done;
            }));
        std::size_t most = 0;
        while (done.load() < kThreads) {
            most = std::max(most, MainThread::pending());
            Step();
        }
        for (auto& th : threads) th.Join();
        Step();
        EXPECT_LE(std::max(most, MainThread::pending()), capacity);
        int ran = 0;
        for (auto& s : t->seen) {
            ran += static_cast<int>(s.size());
            EXPECT_TRUE(std::is_sorted(s.begin(), s.end()));
            EXPECT_EQ(std::adjacent_find(s.begin(), s.end()), s.end());  // none twice
        }
        EXPECT_EQ(ran, accepted.load());
        if (capacity == 4096) {
            EXPECT_EQ(ran, kThreads * kPerThread);
        }
    }
}

std::mutex g_violationsMu;
std::vector<std::string> g_violations;
void RecordViolation(const char* what) {
    std::lock_guard lock(g_violationsMu);
    g_violations.emplace_back(what);
}

// Mutators called from another thread reach the violation handler. The calls
// are given nothing to work on, so that after the (recording) handler returns
// they leave the world as it was.
TEST_F(MainThreadTest, TheWorldsMutatorsCatchACallFromAnotherThread) {
    MainThread::SetViolationHandler(&RecordViolation);
    g_violations.clear();
    struct Case {
        const char* what;
        std::function<void()> call;
    };
    const std::vector<Case> cases = {
        {"Destroy", [] { World::Get().Destroy(nullptr); }},
        {"DestroyImmediate", [] { World::Get().DestroyImmediate(nullptr); }},
        {"DontDestroyOnLoad", [] { World::Get().DontDestroyOnLoad(nullptr); }},
        {"Instantiate", [] { World::Get().Instantiate(nullptr, nullptr, nullptr, nullptr, false); }},
        {"StartCoroutine", [] { World::Get().StartRoutine(nullptr, Routine{}); }},
        {"Invoke", [] { World::Get().AddInvoke(nullptr, "x", [] {}, 0, 0); }},
    };
    bool onMain = true;
    Platform::StartThread("mutator", [&] {
        onMain = MainThread::IsCurrent();
        for (auto& c : cases) c.call();
    }).Join();
    EXPECT_FALSE(onMain);
    EXPECT_TRUE(MainThread::IsCurrent());
    std::vector<std::string> want;
    for (auto& c : cases) want.emplace_back(c.what);
    EXPECT_EQ(g_violations, want);

    // The same calls on the main thread are not reported.
    g_violations.clear();
    for (auto& c : cases) c.call();
    Step();
    EXPECT_TRUE(g_violations.empty());
}

TEST_F(MainThreadTest, ThreadsAreNamedAndWhatTheirBodyThrowsIsCaughtAndLogged) {
    char name[16] = {};
    Platform::StartThread("a-long-thread-name", [&] { ::pthread_getname_np(::pthread_self(), name, sizeof name); })
        .Join();
    EXPECT_STREQ(name, "a-long-thread-n");  // the kernel keeps 15 bytes

    Platform::StartThread("reader", [] { throw std::runtime_error("connection reset"); }).Join();
    Platform::StartThread("writer", [] { throw 42; }).Join();
    EXPECT_TRUE(log().contains("thread 'reader': connection reset"));
    EXPECT_TRUE(log().contains("thread 'writer': unknown error"));
}

TEST_F(MainThreadTest, AHandleJoinsItsThreadWhenItGoes) {
    std::atomic<bool> finished{false};
    {
        Thread t = Platform::StartThread("worker", [&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            finished = true;
        });
        Thread other = Platform::StartThread("other", [] {});
        t = std::move(other);  // assigning over a handle joins its thread first
        EXPECT_TRUE(finished.load());
    }
}

// A service that tests put in place: it sees the name and gets a body that
// already catches what the caller's body throws.
struct InlineThreads : ThreadService {
    std::vector<std::string> names;
    Thread Start(const std::string& name, std::function<void()> body) override {
        names.push_back(name);
        body();
        return Thread();
    }
};

TEST_F(MainThreadTest, AFakeThreadServiceGetsAGuardedBody) {
    auto fake = std::make_shared<InlineThreads>();
    Platform::SetThreadService(fake);
    bool ran = false;
    Thread t = Platform::StartThread("task", [&] { ran = true; });
    EXPECT_NO_THROW(Platform::StartThread("bad", [] { throw std::logic_error("no"); }));
    EXPECT_TRUE(ran);
    EXPECT_FALSE(t.joinable());
    EXPECT_EQ(fake->names, (std::vector<std::string>{"task", "bad"}));
    EXPECT_TRUE(log().contains("thread 'bad': no"));
}

}  // namespace
