// Routines and timed calls: which frame each wait resumes on, under time scale
// 0 and 1; nesting; stopping; and repeating calls faster than the frame rate.

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <stdexcept>

#include "engine/Engine.h"
#include "tests/support/CoreWorldTest.h"

using namespace engine;

namespace {

// Owns the routines and timed calls of most tests. Its update count shows whether the component
// still gets its frames after one of its routines has failed.
class Host : public Behaviour {
public:
    int updates = 0;
    void Update() override { ++updates; }
};

// Where a routine got to: (mark, frame) pairs.
using Trace = std::vector<std::pair<std::string, std::int64_t>>;

// The members are public because free routine functions, lambdas and local behaviours write to the
// trace from outside the class.
class RoutineTest : public testing_support::CoreWorldTest {
public:
    void SetUp() override {
        CoreWorldTest::SetUp();
        host = GameObject::Create("Host")->AddComponent<Host>();
    }
    void Mark(const std::string& m) { trace.emplace_back(m, Time::frameCount); }
    // Gives the first frame a mark was made on, even if it was made again later. Frame 0 is a real
    // answer, for marks made before the first Step, so -1 stands for a mark that was never
    // reached.
    std::int64_t FrameOf(const std::string& m) const {
        for (auto& [k, f] : trace)
            if (k == m) return f;
        return -1;
    }
    Host* host = nullptr;
    Trace trace;
};

// ------------------------------------------------------------------ waits

struct WaitCase {
    const char* name;
    float timeScale;
    // Builds the routine from the running fixture, since the case table is filled before any
    // fixture exists.
    std::function<Routine(RoutineTest&)> body;
    std::int64_t resumeFrame;  // -1: not within 12 frames
};

// The coroutine keeps its own copy of s but just a reference to t, so the fixture must outlive the
// wait.
Routine WaitSeconds(RoutineTest& t, float s) {
    co_await WaitForSeconds{s};
    t.trace.emplace_back("resumed", Time::frameCount);
}
Routine WaitReal(RoutineTest& t, float s) {
    co_await WaitForSecondsRealtime{s};
    t.trace.emplace_back("resumed", Time::frameCount);
}
Routine WaitFrames(RoutineTest& t, int n) {
    // Each pass gives up one frame. With n = 0 the mark would be made at once, inside
    // StartCoroutine.
    for (int i = 0; i < n; ++i) co_await NextFrame{};
    t.trace.emplace_back("resumed", Time::frameCount);
}
Routine WaitFixed(RoutineTest& t) {
    co_await WaitForFixedUpdate{};
    t.trace.emplace_back("resumed", Time::frameCount);
}

class RoutineWaits : public RoutineTest, public ::testing::WithParamInterface<WaitCase> {};

TEST_P(RoutineWaits, ResumesOnTheRightFrame) {
    const WaitCase& c = GetParam();
    // The scale is set before the start because the routine already reaches its wait inside
    // StartCoroutine.
    Time::timeScale = c.timeScale;
    // Frames of 0.25 s: one second is exactly four frames.
    host->StartCoroutine(c.body(*this));
    // Stops at the first mark, or after 12 frames (3 s unscaled), which is how a wait that never
    // ends is told from a late one.
    for (int i = 0; i < 12 && trace.empty(); ++i) Step(1, 0.25f);
    EXPECT_EQ(trace.empty() ? -1 : trace[0].second, c.resumeFrame);
}

// At half scale a frame adds 0.125 s of scaled time, so one second takes 8 frames in place of 4. A
// wait of zero seconds still gives up one frame, and at scale 0 no fixed step comes, while frame
// and real-time waits go on as usual.
INSTANTIATE_TEST_SUITE_P(
    TimeScales, RoutineWaits,
    ::testing::Values(
        WaitCase{"scaled_1s_scale1", 1, [](RoutineTest& t) { return WaitSeconds(t, 1); }, 4},
        WaitCase{"scaled_1s_scale0", 0, [](RoutineTest& t) { return WaitSeconds(t, 1); }, -1},
        WaitCase{"scaled_1s_scale_half", 0.5f, [](RoutineTest& t) { return WaitSeconds(t, 1); }, 8},
        WaitCase{"real_1s_scale1", 1, [](RoutineTest& t) { return WaitReal(t, 1); }, 4},
        WaitCase{"real_1s_scale0", 0, [](RoutineTest& t) { return WaitReal(t, 1); }, 4},
        WaitCase{"zero_seconds_is_next_frame", 1, [](RoutineTest& t) { return WaitSeconds(t, 0); }, 1},
        WaitCase{"frames_3_scale1", 1, [](RoutineTest& t) { return WaitFrames(t, 3); }, 3},
        WaitCase{"frames_3_scale0", 0, [](RoutineTest& t) { return WaitFrames(t, 3); }, 3},
        WaitCase{"fixed_step_scale1", 1, [](RoutineTest& t) { return WaitFixed(t); }, 1},
        WaitCase{"fixed_step_scale0_never_comes", 0, [](RoutineTest& t) { return WaitFixed(t); }, -1}),
    [](const auto& info) { return std::string(info.param.name); });

// The lambdas take the fixture as a parameter and capture nothing: captures live in the closure
// object, which is gone at the end of the statement while the routine is still waiting.
TEST_F(RoutineTest, PausingTimeMidWayHoldsScaledWaitsWhileRealTimeWaitsGoOn) {
    // Both start together; time stands still for frames 2 to 5 (frames of 0.25 s).
    host->StartCoroutine([](RoutineTest& t) -> Routine {
        co_await WaitForSeconds{1};
        t.Mark("scaled");
    }(*this));
    host->StartCoroutine([](RoutineTest& t) -> Routine {
        co_await WaitForSecondsRealtime{1};
        t.Mark("real");
    }(*this));
    Step(1, 0.25f);
    Time::timeScale = 0;
    Step(4, 0.25f);
    EXPECT_EQ(Time::deltaTime, 0.0f);
    EXPECT_GT(Time::unscaledDeltaTime, 0.0f);
    // Real time counts frames 1 to 4 alike, 4 × 0.25 s, though the scale was 0 for three of them.
    EXPECT_EQ(FrameOf("real"), 4);
    EXPECT_EQ(FrameOf("scaled"), -1);
    Time::timeScale = 1;
    Step(4, 0.25f);
    // Scaled time gained 0.25 s in frame 1 and 0.75 s in frames 6 to 8, which makes the full
    // second.
    EXPECT_EQ(FrameOf("scaled"), 8);  // the four paused frames pushed it back by four
}

TEST_F(RoutineTest, FirstSegmentRunsInsideStartCoroutine) {
    auto body = [](RoutineTest& t) -> Routine {
        t.Mark("first");
        co_await NextFrame{};
        t.Mark("second");
    };
    Coroutine c = host->StartCoroutine(body(*this));
    // No Step has run yet, so this mark can only come from StartCoroutine itself.
    ASSERT_EQ(trace.size(), 1u);
    EXPECT_FALSE(c.finished());
    Step();
    EXPECT_EQ(FrameOf("second"), 1);
    EXPECT_TRUE(c.finished());
}

TEST_F(RoutineTest, WaitsResumeInTheirPhaseOfTheFrame) {
    // A routine started in Update: NextFrame resumes after the next frame's Update,
    // end-of-frame after this frame's LateUpdate, a condition in the frame it turns true.
    struct Phases : Behaviour {
        RoutineTest* t = nullptr;
        bool flag = false;
        void Update() override {
            // Starts each routine once; without the check every Update would start another pair.
            if (Time::frameCount == 1) {
                StartCoroutine(EndOfFrame());
                StartCoroutine(Until());
            }
            // Set inside Update, so the condition is already true when waits are checked later in
            // the same frame. That puts "until" between "update" and "late" of frame 3.
            if (Time::frameCount == 3) flag = true;
            t->Mark("update");
        }
        void LateUpdate() override { t->Mark("late"); }
        Routine EndOfFrame() {
            co_await WaitForEndOfFrame{};
            t->Mark("end-of-frame");
        }
        Routine Until() {
            co_await WaitUntil{[this] { return flag; }};
            t->Mark("until");
        }
    };
    auto* p = GameObject::Create("P")->AddComponent<Phases>();
    // Update and LateUpdate use this pointer, so it has to be set before the first Step.
    p->t = this;
    Step(4);
    const Trace expected{{"update", 1}, {"late", 1}, {"end-of-frame", 1}, {"update", 2}, {"late", 2},
                         {"update", 3}, {"until", 3}, {"late", 3},        {"update", 4}, {"late", 4}};
    EXPECT_EQ(trace, expected);
}

Routine Inner(RoutineTest& t) {
    t.trace.emplace_back("inner-begin", Time::frameCount);
    co_await NextFrame{};
    co_await NextFrame{};
    t.trace.emplace_back("inner-end", Time::frameCount);
}
Routine Outer(RoutineTest& t) {
    t.trace.emplace_back("outer-begin", Time::frameCount);
    // Awaiting a routine object starts it at once under the outer one, with no frame lost on the
    // way in or out.
    co_await Inner(t);
    t.trace.emplace_back("outer-after-inner", Time::frameCount);
    co_await Inner(t);
    t.trace.emplace_back("outer-end", Time::frameCount);
}

TEST_F(RoutineTest, NestedRoutineRunsToItsEndAndTheOuterGoesOnInThatFrame) {
    Coroutine c = host->StartCoroutine(Outer(*this));
    Step(6);
    // Inner takes two frames. The first run goes from 0 to 2, the second starts in that same frame
    // 2 and ends at 4, so Outer ends at 4 as well.
    const Trace expected{{"outer-begin", 0}, {"inner-begin", 0}, {"inner-end", 2},
                         {"outer-after-inner", 2}, {"inner-begin", 2}, {"inner-end", 4},
                         {"outer-end", 4}};
    EXPECT_EQ(trace, expected);
    EXPECT_TRUE(c.finished());
}

TEST_F(RoutineTest, AwaitingAStartedRoutineWaitsForItsEnd) {
    Coroutine inner = host->StartCoroutine(Inner(*this));
    // The handle is passed by value, so the routine holds its own copy for as long as it waits.
    auto outer = [](RoutineTest& t, Coroutine c) -> Routine {
        co_await c;
        t.Mark("after");
    };
    host->StartCoroutine(outer(*this, inner));
    Step(4);
    EXPECT_EQ(FrameOf("inner-end"), 2);
    // The waiting routine goes on in the frame in which the inner one ends, not one later.
    EXPECT_EQ(FrameOf("after"), 2);
}

TEST_F(RoutineTest, StopCoroutineStopsItAndTheRoutineItRunsNested) {
    Coroutine c = host->StartCoroutine(Outer(*this));
    // After one frame Inner is between its two waits, so the stop catches Outer while a nested
    // routine is pending.
    Step(1);
    host->StopCoroutine(c);
    EXPECT_TRUE(c.finished());
    Step(6);
    EXPECT_EQ(FrameOf("inner-end"), -1);
    EXPECT_EQ(FrameOf("outer-after-inner"), -1);
    host->StopCoroutine(c);  // again: harmless
    // An empty handle, tied to no routine, must be accepted too.
    host->StopCoroutine(Coroutine{});
}

TEST_F(RoutineTest, StopAllCoroutinesAndARoutineStoppingItself) {
    auto forever = [](RoutineTest& t, std::string m) -> Routine {
        for (;;) {
            t.Mark(m);
            co_await NextFrame{};
        }
    };
    host->StartCoroutine(forever(*this, "a"));
    host->StartCoroutine(forever(*this, "b"));
    Step(2);
    host->StopAllCoroutines();
    // Comparing the length of the trace covers both routines at once: a mark from either would
    // make it longer.
    const auto n = trace.size();
    Step(3);
    EXPECT_EQ(trace.size(), n);

    struct Self : Behaviour {
        Coroutine me;
        int runs = 0;
        Routine Body() {
            for (;;) {
                // The first pass runs inside StartCoroutine, before its result is stored in me, so
                // the routine must wait for the second pass to stop itself. The body then still
                // runs on to its co_await, and it is not resumed from there.
                if (++runs == 2) StopCoroutine(me);
                co_await NextFrame{};
            }
        }
    };
    auto* s = GameObject::Create("S")->AddComponent<Self>();
    s->me = s->StartCoroutine(s->Body());
    Step(5);
    EXPECT_EQ(s->runs, 2);
}

// The first tick happens inside StartCoroutine, so ticks is one more than the number of frames in
// which the loop was resumed.
struct Looper : Behaviour {
    int ticks = 0;
    Routine Loop() {
        for (;;) {
            ++ticks;
            co_await NextFrame{};
        }
    }
};

TEST_F(RoutineTest, RoutinesStopWithTheirOwnersDestructionOrDeactivation) {
    auto* destroyed = GameObject::Create("Destroyed")->AddComponent<Looper>();
    auto* deactivatedParent = GameObject::Create("Parent");
    auto* deactivated = GameObject::Create("Child", deactivatedParent->transform())->AddComponent<Looper>();
    auto* disabled = GameObject::Create("Disabled")->AddComponent<Looper>();
    for (Looper* l : {destroyed, deactivated, disabled}) l->StartCoroutine(l->Loop());
    Step(1);
    Destroy(destroyed->gameObject());  // still ticks in this frame, none after
    deactivatedParent->SetActive(false);
    disabled->SetEnabled(false);  // disabling a component does not stop its routines
    Step(3);
    // One tick at the start and one in the first Step. Deactivating the parent was enough to stop
    // the child's routine.
    EXPECT_EQ(deactivated->ticks, 2);
    // One tick at the start, one in the first Step and three in the frames after disabling.
    EXPECT_EQ(disabled->ticks, 5);
    deactivatedParent->SetActive(true);  // reactivation does not bring them back
    Step(2);
    EXPECT_EQ(deactivated->ticks, 2);

    // A routine cannot start on an inactive object.
    deactivatedParent->SetActive(false);
    Coroutine c = deactivated->StartCoroutine(deactivated->Loop());
    // The refused start gives back an empty handle, which tests as false, and leaves a message in
    // the log.
    EXPECT_FALSE(c);
    EXPECT_TRUE(log().contains("is inactive"));
}

TEST_F(RoutineTest, AnExceptionInARoutineIsLoggedAndEndsOnlyThatRoutine) {
    auto bad = [](RoutineTest& t) -> Routine {
        co_await NextFrame{};
        t.Mark("before-throw");
        throw std::runtime_error("routine broke");
    };
    auto good = [](RoutineTest& t) -> Routine {
        co_await NextFrame{};
        co_await NextFrame{};
        t.Mark("good-end");
    };
    Coroutine b = host->StartCoroutine(bad(*this));
    // Started after the failing routine on the same component, so it would suffer if the exception
    // stopped the others or broke off the frame.
    host->StartCoroutine(good(*this));
    Step(3);
    EXPECT_TRUE(b.finished());
    EXPECT_EQ(FrameOf("good-end"), 2);
    EXPECT_TRUE(log().contains("routine broke"));
    // All three frames reached the component's Update, including the one in which the routine
    // threw.
    EXPECT_EQ(host->updates, 3);
}

TEST_F(RoutineTest, RoutineAwaitsASceneLoadsProgress) {
    SceneManager::RegisterScene("routine-async", [] { GameObject::Create("Loaded"); });
    struct Keeper : Behaviour {
        std::vector<float> seen;
        bool done = false;
        Routine Load() {
            auto op = SceneManager::LoadSceneAsync("routine-async");
            // Samples the progress once a frame. The first sample is taken inside StartCoroutine,
            // before any frame has run, and is therefore 0.
            while (!op->isDone) {
                seen.push_back(op->progress);
                co_await NextFrame{};
            }
            // The operation is already done here, so this also checks that awaiting a finished
            // load lets the routine go on.
            co_await op;
            done = true;
        }
    };
    auto* k = GameObject::Create("Keeper")->AddComponent<Keeper>();
    // Loading the new scene would otherwise destroy the object, and its routine with it, before
    // the end was reached.
    DontDestroyOnLoad(k->gameObject());
    k->StartCoroutine(k->Load());
    Step(10);
    EXPECT_TRUE(k->done);
    ASSERT_GE(k->seen.size(), 3u);
    EXPECT_EQ(k->seen.front(), 0.0f);
    EXPECT_NE(GameObject::Find("Loaded"), nullptr);
}

TEST_F(RoutineTest, AwaitingTheOperationItselfResumesOnlyOnceTheSceneIsLoaded) {
    SceneManager::RegisterScene("routine-await", [] { GameObject::Create("Arrived"); });
    struct Waiter : Behaviour {
        bool resumed = false, sceneThere = false, opDone = false;
        std::int64_t frame = -1;
        Routine Load() {
            auto op = SceneManager::LoadSceneAsync("routine-await");
            co_await op;
            // The state is noted at the moment of resuming. Looking at the scene after the steps
            // could not tell whether the routine had gone on too early.
            resumed = true;
            opDone = op->isDone;
            sceneThere = GameObject::Find("Arrived") != nullptr;
            frame = Time::frameCount;
        }
    };
    auto* w = GameObject::Create("Waiter")->AddComponent<Waiter>();
    DontDestroyOnLoad(w->gameObject());
    w->StartCoroutine(w->Load());
    // StartCoroutine has already run the body up to its co_await, so a wait that did not hold
    // would show here.
    EXPECT_FALSE(w->resumed) << "a load in progress is not awaited at once";
    Step(2);
    EXPECT_FALSE(w->resumed) << "still climbing towards 0.9";
    Step(8);
    ASSERT_TRUE(w->resumed);
    EXPECT_TRUE(w->opDone);
    EXPECT_TRUE(w->sceneThere);
    EXPECT_GE(w->frame, 4);  // three frames of progress, then the load at the end of a frame
}

// ------------------------------------------------------------------ timed calls

TEST_F(RoutineTest, InvokeRepeatingFasterThanTheFrameRateRunsOncePerInterval) {
    // Rate 1/64 s, frames of 1/16 s: four calls a frame, plus the one due at the start.
    std::vector<std::int64_t> frames;
    // Both 1/64 and 1/16 are exact in binary floating point, so no rounding moves a call into
    // another frame and the counts can be compared exactly.
    host->InvokeRepeating("tick", [&] { frames.push_back(Time::frameCount); }, 0, 1.0f / 64);
    Step(16, 1.0f / 16);
    EXPECT_EQ(frames.size(), 65u);  // t = 0, 1/64, ..., 1
    std::map<std::int64_t, int> perFrame;
    for (auto f : frames) ++perFrame[f];
    // The first frame covers t = 0, 1/64, 2/64, 3/64 and 4/64. The other 15 frames add four each:
    // 5 + 60 = 65.
    EXPECT_EQ(perFrame[1], 5);
    for (std::int64_t f = 2; f <= 16; ++f) EXPECT_EQ(perFrame[f], 4) << f;
    EXPECT_TRUE(host->IsInvoking("tick"));
    host->CancelInvoke("tick");
    EXPECT_FALSE(host->IsInvoking("tick"));
    Step(2, 1.0f / 16);
    EXPECT_EQ(frames.size(), 65u);
}

TEST_F(RoutineTest, InvokeRepeatingIsCappedPerFrameAndDropsWhatTheCapLeftOver) {
    int calls = 0;
    host->InvokeRepeating("burst", [&] { ++calls; }, 0, 0.0001f);
    Step(1, 0.1f);
    // The first frame's count serves as the measure for the second, so the test does not depend on
    // the cap's exact value. 0.1 s holds about 1000 intervals of 0.0001 s.
    const int first = calls;
    EXPECT_GT(first, 1);
    EXPECT_LT(first, 1000);  // not the thousand intervals that elapsed
    Step(1, 0.1f);
    EXPECT_EQ(calls, 2 * first);  // the next frame does not catch up
}

// The rule for repeats shorter than a frame: every elapsed interval within the
// frame, up to the cap; a 1 ms repeat keeps its pace at the usual frame rates.
TEST_F(RoutineTest, InvokeRepeatingRunsEveryElapsedIntervalUpToTheCap) {
    struct Case {
        float rate, dt;
        int frames;
        int calls;  // over all frames, the call at t = 0 included
    };
    // The first case has 1000 intervals in its second plus the call at t = 0, about 17 a frame. In
    // the third, 0.1 s holds 100 intervals a frame, more than the cap, so the total is ten frames'
    // worth of the cap.
    const Case cases[] = {
        {0.001f, 1.0f / 60, 60, 1001},    // one second of a 1 ms pass at 60 fps
        {0.001f, 1.0f / 20, 20, 1001},    // 50 a frame, still under the cap
        {0.001f, 0.1f, 10, 10 * Behaviour::kMaxRepeatsPerFrame},  // capped, the rest dropped
        {0.1f, 1.0f / 60, 60, 10},        // longer than a frame: once every six frames
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "rate " << c.rate << " dt " << c.dt);
        int calls = 0;
        host->InvokeRepeating("pass", [&] { ++calls; }, 0, c.rate);
        Step(c.frames, c.dt);
        // Values such as 0.001 and 1/60 are not exact in binary, so a call due right at the end of
        // the last frame may fall on either side; hence the tolerance of one.
        EXPECT_NEAR(calls, c.calls, 1);
        // The callback refers to this pass's calls variable, so it must be cancelled before the
        // variable goes out of scope.
        host->CancelInvoke("pass");
        Step(1, c.dt);  // the cancelled entry goes
    }
    int calls = 0;
    // A repeat rate of 0 is refused outright: not even the call due at t = 0 is made, and no entry
    // is left for IsInvoking to find.
    host->InvokeRepeating("never", [&] { ++calls; }, 0, 0);
    Step(3);
    EXPECT_EQ(calls, 0);
    EXPECT_FALSE(host->IsInvoking("never"));
    EXPECT_TRUE(log().contains("InvokeRepeating 'never': the repeat rate must be above 0"));
}

TEST_F(RoutineTest, InvokeOnceOnScaledTimeAndCancelledWithItsOwner) {
    int once = 0, owned = 0;
    host->Invoke("once", [&] { ++once; }, 0.5f);
    // Half of the 0.5 s delay has passed. The four frames at scale 0 add nothing, and the next
    // frame at scale 1 brings the other half.
    Step(1, 0.25f);
    EXPECT_EQ(once, 0);
    Time::timeScale = 0;
    Step(4, 0.25f);
    EXPECT_EQ(once, 0);  // scaled time stood still
    Time::timeScale = 1;
    Step(1, 0.25f);
    EXPECT_EQ(once, 1);
    // A further second passes without a second call, so the entry is gone once it has fired.
    Step(4, 0.25f);
    EXPECT_EQ(once, 1);
    EXPECT_FALSE(host->IsInvoking("once"));

    auto* other = GameObject::Create("Other")->AddComponent<Host>();
    other->InvokeRepeating("r", [&] { ++owned; }, 0, 0.25f);
    Step(1, 0.25f);
    const int before = owned;
    Destroy(other->gameObject());
    Step(3, 0.25f);
    // Destroy takes effect at the end of the frame, so the first of the three frames still brings
    // its one call per 0.25 s and the other two bring none.
    EXPECT_EQ(owned, before + 1);  // the frame of the Destroy still runs it
}

}  // namespace
