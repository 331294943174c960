// Callback order of components: creation, scene loads, enabling, destruction,
// execution order and errors escaping a callback.

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

#include "engine/Engine.h"
#include "tests/engine/core/Recorder.h"
#include "tests/support/CoreWorldTest.h"

using namespace engine;
using core_test::Journal;
using core_test::JournalOf;
using core_test::Recorder;
using Seq = std::vector<std::string>;

namespace {

constexpr float kStep = 0.02f;  // one fixed step per frame

class LifecycleTest : public core_test::JournalTest<testing_support::CoreWorldTest> {};

// Outside a scene build, Awake and OnEnable have run by the time AddComponent returns. Start waits
// for the next frame, where it comes ahead of even the first FixedUpdate.
TEST_F(LifecycleTest, LiveCreationWakesInsideAddComponentAndStartsBeforeTheFirstUpdate) {
    Recorder* a = Make("A");
    EXPECT_EQ(Journal(), (Seq{"A.Awake", "A.OnEnable"}));
    EXPECT_FALSE(a->started());

    Journal().clear();
    Step(1, kStep);
    EXPECT_EQ(Journal(), (Seq{"A.Start", "A.FixedUpdate", "A.Update", "A.LateUpdate", "A.OnGUI"}));

    Journal().clear();
    Step(1, kStep);
    EXPECT_EQ(Journal(), (Seq{"A.FixedUpdate", "A.Update", "A.LateUpdate", "A.OnGUI"}));
}

TEST_F(LifecycleTest, ComponentAddedDuringAFrameStartsOnTheNextFrame) {
    struct Spawner : Behaviour {
        void Update() override {
            // The new object is made in the middle of the frame's Update phase. It wakes at once,
            // but LateUpdate and OnGUI of this frame must pass it by, since it has not started.
            if (!done) GameObject::Create("Late")->AddComponent<Recorder>();
            done = true;
        }
        bool done = false;
    };
    GameObject::Create("S")->AddComponent<Spawner>();
    Step(1, kStep);
    EXPECT_EQ(JournalOf("Late."), (Seq{"Late.Awake", "Late.OnEnable"}));  // no LateUpdate before Start
    Step(1, kStep);
    EXPECT_EQ(JournalOf("Late."), (Seq{"Late.Awake", "Late.OnEnable", "Late.Start", "Late.FixedUpdate",
                                       "Late.Update", "Late.LateUpdate", "Late.OnGUI"}));
}

TEST_F(LifecycleTest, SceneLoadRunsEveryAwakeThenSceneLoadedThenTheStarts) {
    SceneManager::RegisterScene("lifecycle-a", [] {
        Recorder* root = GameObject::Create("Root")->AddComponent<Recorder>();
        root->label = "R";  // an editor field set after AddComponent: Awake must see it
        Recorder* child = GameObject::Create("Child", root->transform())->AddComponent<Recorder>();
        child->label = "C";
        // Awake is deferred until the whole tree exists.
        Journal().push_back(Journal().empty() ? "built-before-any-callback" : "callback-during-build");
    });
    const int token = SceneManager::SubscribeSceneLoaded([](Scene s, LoadSceneMode) {
        Journal().push_back("sceneLoaded " + s.name());
        // Together with the journal order this fixes the moment of the event: after all Awakes of
        // the scene and before any Start. A handler can rely on woken objects, but not on started
        // ones.
        EXPECT_EQ(GameObject::Find("Child")->GetComponent<Recorder>()->started(), false);
    });

    SceneManager::LoadSceneNow("lifecycle-a");
    EXPECT_EQ(Journal(), (Seq{"built-before-any-callback", "R.Awake", "R.OnEnable", "C.Awake", "C.OnEnable",
                              "sceneLoaded lifecycle-a"}));
    EXPECT_EQ(GameObject::Find("Root")->GetComponent<Recorder>()->seenInAwake, "R");

    Journal().clear();
    Step(1, kStep);
    // The next line takes an iterator two past the beginning, which needs at least two entries.
    ASSERT_GE(Journal().size(), 2u);
    EXPECT_EQ(Seq(Journal().begin(), Journal().begin() + 2), (Seq{"R.Start", "C.Start"}));

    // Unsubscribed handlers are not called again.
    SceneManager::UnsubscribeSceneLoaded(token);
    // The second load builds the same scene again; any "sceneLoaded" entry from here on could only
    // come from the handler that was removed.
    Journal().clear();
    SceneManager::LoadSceneNow("lifecycle-a");
    for (auto& e : Journal()) EXPECT_EQ(e.find("sceneLoaded"), std::string::npos) << e;
}

TEST_F(LifecycleTest, LoadSceneReplacesTheSceneAtTheEndOfTheFrame) {
    SceneManager::RegisterScene("lifecycle-old", [] { GameObject::Create("Old")->AddComponent<Recorder>(); });
    SceneManager::RegisterScene("lifecycle-new", [] { GameObject::Create("New")->AddComponent<Recorder>(); });
    SceneManager::LoadSceneNow("lifecycle-old");
    Recorder* kept = Make("Kept");
    // Kept was made while the old scene was active, so without this call it would go with that
    // scene at the load.
    DontDestroyOnLoad(kept->gameObject());
    Step(1, kStep);

    struct Loader : Behaviour {
        // The flag lets the test choose the frame of the load. Loader and Kept get their Start in
        // earlier frames, so the recorded frame holds no Start entries.
        bool go = false;
        void Update() override {
            if (go) SceneManager::LoadScene("lifecycle-new");
        }
    };
    // A handle and not a pointer, because it is read after the load has destroyed the object.
    Ref<GameObject> old = GameObject::Find("Old");
    auto* loader = GameObject::Create("Loader")->AddComponent<Loader>();
    Step(1, kStep);
    loader->go = true;
    Journal().clear();
    Step(1, kStep);
    // The old scene still ran its whole frame, then went, then the new scene woke.
    const Seq expected{"Old.FixedUpdate", "Kept.FixedUpdate", "Old.Update",  "Kept.Update",
                       "Old.LateUpdate",  "Kept.LateUpdate",  "Old.OnGUI",   "Kept.OnGUI",
                       "Old.OnDisable",   "Old.OnDestroy",    "New.Awake",   "New.OnEnable"};
    EXPECT_EQ(Journal(), expected);
    EXPECT_FALSE(old);
    EXPECT_EQ(SceneManager::GetActiveScene().name(), "lifecycle-new");
    EXPECT_NE(GameObject::Find("Kept"), nullptr);
    // An object kept across loads still counts as belonging to a loaded scene, unlike a template.
    EXPECT_TRUE(BelongsToLoadedScene(kept->gameObject()));
}

TEST_F(LifecycleTest, LoadByIndexAndAsyncProgress) {
    const int idx = SceneManager::RegisterScene("lifecycle-async", [] { GameObject::Create("Async"); });
    // The count is one past the last valid index, so this is the nearest index that must be
    // refused. An unknown name is refused in the same way, by an exception at the call and not
    // later at the end of the frame.
    EXPECT_THROW(SceneManager::LoadScene(SceneManager::sceneCountInBuildSettings()), EngineException);
    EXPECT_THROW(SceneManager::LoadScene("no-such-scene"), EngineException);

    auto op = SceneManager::LoadSceneAsync(idx);
    std::vector<float> progress;
    // The limit of 20 frames turns a load that doesn't finish into a failed check instead of an
    // endless loop.
    while (!op->isDone && progress.size() < 20) {
        Step(1, kStep);
        progress.push_back(op->progress);
    }
    ASSERT_TRUE(op->isDone);
    // The last sample is left out because it is the jump to 1.0 on activation. Those before it
    // must rise strictly and stay within 0.9; with three samples only the second is compared, with
    // the first.
    for (std::size_t i = 1; i + 1 < progress.size(); ++i) {
        EXPECT_GT(progress[i], progress[i - 1]);
        EXPECT_LE(progress[i], 0.9f);
    }
    EXPECT_GE(progress.size(), 3u);  // it takes frames
    EXPECT_FLOAT_EQ(progress.back(), 1.0f);
    EXPECT_EQ(SceneManager::GetActiveScene().buildIndex(), idx);
    EXPECT_NE(GameObject::Find("Async"), nullptr);
}

TEST_F(LifecycleTest, AsyncLoadClimbsToNineTenthsAndWaitsThereUntilActivationIsAllowed) {
    SceneManager::RegisterScene("lifecycle-held", [] { GameObject::Create("Held"); });
    auto op = SceneManager::LoadSceneAsync("lifecycle-held");
    // Has to be set before the first frame is stepped, so that the load can't activate on its way.
    op->allowSceneActivation = false;
    float last = op->progress;
    for (int i = 0; i < 10; ++i) {
        Step(1, kStep);
        // Equal values are allowed here, unlike in the test above: once at 0.9 the progress stands
        // still for the rest of the ten frames.
        EXPECT_GE(op->progress, last);
        last = op->progress;
    }
    // Held back, it rests at 0.9 with the scene not yet there.
    EXPECT_FLOAT_EQ(op->progress, 0.9f);
    EXPECT_FALSE(op->isDone);
    EXPECT_EQ(GameObject::Find("Held"), nullptr);

    op->allowSceneActivation = true;
    // One frame is enough, since the load was already waiting at 0.9 with activation as its last
    // step.
    Step(1, kStep);
    EXPECT_TRUE(op->isDone);
    EXPECT_FLOAT_EQ(op->progress, 1.0f);
    EXPECT_NE(GameObject::Find("Held"), nullptr);
    EXPECT_EQ(SceneManager::GetActiveScene().name(), "lifecycle-held");
}

TEST_F(LifecycleTest, KeptObjectSurvivesEveryLoadAndStillGetsItsCallbacks) {
    SceneManager::RegisterScene("lifecycle-k1", [] { GameObject::Create("InK1"); });
    SceneManager::RegisterScene("lifecycle-k2", [] { GameObject::Create("InK2"); });
    SceneManager::LoadSceneNow("lifecycle-k1");
    Recorder* kept = Make("Keep");
    Recorder* keptChild = Make("KeepChild", kept->transform());
    Recorder* lost = Make("Lost");
    // Only the parent is marked. Its child is expected to stay as part of its tree, while Lost,
    // made in the same way but not marked, goes with the scene.
    DontDestroyOnLoad(kept->gameObject());
    // The handles are what can be asked after the loads; the raw pointer to Lost no longer points
    // to a live object by then.
    Ref<Recorder> rKept = kept, rChild = keptChild, rLost = lost;
    Step(1, kStep);
    SceneManager::LoadScene("lifecycle-k2");
    // LoadScene takes effect at the end of a frame, so this step is what carries out the change.
    Step(1, kStep);
    EXPECT_FALSE(rLost);
    EXPECT_EQ(GameObject::Find("InK1"), nullptr);
    SceneManager::LoadSceneNow("lifecycle-k1");
    ASSERT_TRUE(rKept);
    ASSERT_TRUE(rChild) << "the kept object's children go with it";
    EXPECT_EQ(JournalOf("Keep.OnDestroy").size(), 0u);
    EXPECT_EQ(JournalOf("Keep.Awake").size(), 1u) << "a kept object is not woken again";
    Journal().clear();
    Step(1, kStep);
    EXPECT_EQ(JournalOf("Keep.Update").size(), 1u);
    EXPECT_EQ(JournalOf("KeepChild.Update").size(), 1u);
    EXPECT_NE(GameObject::Find("InK1"), nullptr);
}

TEST_F(LifecycleTest, FixedStepsFollowScaledTimeAndALongFrameCountsAsMaximumDeltaTime) {
    struct Steps : Behaviour {
        int fixed = 0;
        void FixedUpdate() override { ++fixed; }
    };
    auto* s = GameObject::Create("S")->AddComponent<Steps>();
    struct Case {
        float timeScale, dt;
        int steps;
    };
    // The order of the cases matters, as time left over from one goes into the next: the first
    // 0.01 gives no step and the second completes one. The stall gives 0.3333 / 0.02 = 16 steps
    // with about 0.0133 left, and the following 0.02 makes 0.0333, which is one step again.
    const Case cases[] = {
        {1, 0.02f, 1},  {1, 0.01f, 0}, {1, 0.01f, 1},  // half a step waits for the other half
        {0, 0.1f, 0},                                  // time stands still: no fixed steps
        {2, 0.02f, 2},  {0.5f, 0.04f, 1},
        {1, 5.0f, 16},  // a stall counts as maximumDeltaTime (1/3 s): 16 steps, the rest carried over
        {1, 0.02f, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "scale " << c.timeScale << " dt " << c.dt);
        Time::timeScale = c.timeScale;
        // The counter runs on through all cases, so each one is judged by the difference.
        const int before = s->fixed;
        Step(1, c.dt);
        EXPECT_EQ(s->fixed - before, c.steps);
    }
    // The scale is static state; it is set back so that the long frame below is limited by the
    // maximum alone. The limit applies to deltaTime, while unscaledDeltaTime reports the full 5
    // seconds.
    Time::timeScale = 1;
    Step(1, 5.0f);
    EXPECT_FLOAT_EQ(Time::deltaTime, Time::maximumDeltaTime) << "a long frame counts as at most maximumDeltaTime";
    EXPECT_FLOAT_EQ(Time::unscaledDeltaTime, 5.0f);
}

TEST_F(LifecycleTest, EnableDisableAndDeactivation) {
    Recorder* parent = Make("P");
    Recorder* child = Make("C", parent->transform());
    Step(1, kStep);

    Journal().clear();
    child->SetEnabled(false);
    child->SetEnabled(false);  // no second OnDisable
    Step(1, kStep);
    EXPECT_EQ(JournalOf("C."), (Seq{"C.OnDisable"}));  // no per-frame callbacks while disabled
    child->SetEnabled(true);
    Step(1, kStep);
    EXPECT_EQ(JournalOf("C."), (Seq{"C.OnDisable", "C.OnEnable", "C.FixedUpdate", "C.Update", "C.LateUpdate",
                                    "C.OnGUI"}));  // no second Start

    Journal().clear();
    parent->gameObject()->SetActive(false);
    // SetActive calls OnDisable before it returns, for the whole tree and parent first; no frame
    // has been stepped yet.
    EXPECT_EQ(Journal(), (Seq{"P.OnDisable", "C.OnDisable"}));
    EXPECT_FALSE(child->gameObject()->activeInHierarchy());
    // activeSelf is the object's own flag and is untouched by the parent, whereas
    // activeInHierarchy needs all ancestors active too.
    EXPECT_TRUE(child->gameObject()->activeSelf());
    EXPECT_FALSE(child->isActiveAndEnabled());
    Step(2, kStep);
    EXPECT_EQ(Journal().size(), 2u);

    // Disabling a component of an inactive object is silent; activation then skips it.
    child->SetEnabled(false);
    parent->gameObject()->SetActive(true);
    // Skips the two OnDisable entries from before. What follows is P alone: the child's object
    // became active again, but its component was disabled in the meantime.
    EXPECT_EQ(Seq(Journal().begin() + 2, Journal().end()), (Seq{"P.OnEnable"}));
}

TEST_F(LifecycleTest, ComponentOnAnInactiveObjectWakesWhenActivated) {
    GameObject* go = GameObject::Create("I");
    go->SetActive(false);
    go->AddComponent<Recorder>();
    // Frames that pass while the object is inactive don't wake the component; even Awake is held
    // back until activation.
    Step(2, kStep);
    EXPECT_TRUE(Journal().empty());
    go->SetActive(true);
    EXPECT_EQ(Journal(), (Seq{"I.Awake", "I.OnEnable"}));
    Step(1, kStep);
    // Entries 0 and 1 are Awake and OnEnable, so Start is the first thing the frame after
    // activation adds.
    EXPECT_EQ(Journal()[2], "I.Start");
}

TEST_F(LifecycleTest, ComponentDisabledInAwakeGetsNoEnableOrStartUntilEnabled) {
    // In a scene build the flag is set after AddComponent, before Awake.
    SceneManager::RegisterScene("lifecycle-disabled", [] {
        GameObject::Create("D2")->AddComponent<Recorder>()->disableInAwake = true;
    });
    SceneManager::LoadSceneNow("lifecycle-disabled");
    // A live AddComponent runs Awake before it returns, so setting the flag on the result would be
    // too late. The constructor is early enough.
    struct SelfDisabling : Recorder {
        SelfDisabling() { disableInAwake = true; }
    };
    auto* d = GameObject::Create("D")->AddComponent<SelfDisabling>();
    Step(3, kStep);
    // Three frames have passed and each component still has its Awake only: being disabled there
    // suppresses OnEnable, Start and all per-frame callbacks.
    EXPECT_EQ(Journal(), (Seq{"D2.Awake", "D.Awake"}));
    EXPECT_FALSE(d->enabled());

    // Enabling later makes up for what was withheld, in the usual order: OnEnable, then Start
    // ahead of the first FixedUpdate.
    d->SetEnabled(true);
    Step(1, kStep);
    EXPECT_EQ(JournalOf("D."), (Seq{"D.Awake", "D.OnEnable", "D.Start", "D.FixedUpdate", "D.Update",
                                    "D.LateUpdate", "D.OnGUI"}));
}

TEST_F(LifecycleTest, DestroyIsDeferredToTheEndOfTheFrame) {
    struct Killer : Behaviour {
        Ref<GameObject> victim;
        bool aliveInLateUpdate = false;
        void Update() override {
            if (victim) Destroy(victim.get());
            // The victim is still alive at this point, as the first call only marked it; the
            // second request must not lead to a second OnDestroy.
            Destroy(victim.get());  // twice is harmless
        }
        // Runs after Update in the same frame, so true here means the destruction had not been
        // carried out yet.
        void LateUpdate() override { aliveInLateUpdate = static_cast<bool>(victim); }
    };
    Recorder* v = Make("V");
    Make("VChild", v->transform());
    Step(1, kStep);
    auto* k = GameObject::Create("K")->AddComponent<Killer>();
    k->victim = v->gameObject();
    Ref<Recorder> handle = v;

    Journal().clear();
    Step(1, kStep);  // K starts, destroys V in its Update
    EXPECT_TRUE(k->aliveInLateUpdate);
    EXPECT_FALSE(handle);
    EXPECT_FALSE(k->victim);
    EXPECT_EQ(GameObject::Find("VChild"), nullptr);
    // The victim ran the rest of its frame, then was disabled and destroyed, children included.
    const Seq tail{"V.LateUpdate", "VChild.LateUpdate", "V.OnGUI", "VChild.OnGUI",
                   "V.OnDisable",  "VChild.OnDisable",  "V.OnDestroy", "VChild.OnDestroy"};
    ASSERT_GE(Journal().size(), tail.size());
    // Compares the end of the journal only; the earlier entries of the frame are covered by other
    // tests. The size check above keeps the iterator from going before the beginning.
    EXPECT_EQ(Seq(Journal().end() - static_cast<std::ptrdiff_t>(tail.size()), Journal().end()), tail);
}

TEST_F(LifecycleTest, DestroyedObjectStaysFindableAndMarkedUntilTheFrameEnds) {
    Recorder* r = Make("Doomed");
    Ref<GameObject> go = r->gameObject();
    // Called between frames, the request still waits for the end of the next one. Until then
    // searches return the object, so code that must skip it has to ask markedForDestroy.
    Destroy(go.get());
    EXPECT_TRUE(go);
    EXPECT_TRUE(go->markedForDestroy());
    EXPECT_EQ(GameObject::Find("Doomed"), go.get());
    EXPECT_EQ(FindObjectsOfType<Recorder>().size(), 1u);
    Step(1, kStep);
    EXPECT_FALSE(go);
    EXPECT_TRUE(FindObjectsOfType<Recorder>().empty());
}

TEST_F(LifecycleTest, DestroyOrdersThatOverlapAreSafe) {
    // Parent before child, child before parent, a component and its object, and
    // a deferred destroy of something destroyed at once: each object goes exactly once.
    Recorder* p = Make("P");
    Recorder* c = Make("C", p->transform());
    Recorder* q = Make("Q");
    Recorder* qc = Make("QC", q->transform());
    Recorder* x = Make("X");
    Recorder* y = Make("Y");
    Step(1, kStep);
    Journal().clear();
    Destroy(p->gameObject());
    Destroy(c->gameObject());
    Destroy(qc->gameObject());
    Destroy(q->gameObject());
    Destroy(x);
    Destroy(x->gameObject());
    Destroy(y->gameObject());
    // Y is already queued when it is destroyed here, so the end of the frame meets a request whose
    // target is gone and must not run OnDestroy again.
    DestroyImmediate(y->gameObject());
    Step(1, kStep);
    for (const char* n : {"P", "C", "Q", "QC", "X", "Y"})
        EXPECT_EQ(JournalOf(std::string(n) + ".OnDestroy").size(), 1u) << n;
    EXPECT_TRUE(AllGameObjects().empty());
}

TEST_F(LifecycleTest, DestroyImmediateAndDelayedDestroy) {
    Recorder* a = Make("A");
    Ref<Recorder> ra = a;
    DestroyImmediate(a->gameObject());
    EXPECT_FALSE(ra);
    EXPECT_EQ(JournalOf("A.OnDestroy").size(), 1u);

    Recorder* b = Make("B");
    Ref<Recorder> rb = b;
    Destroy(b->gameObject(), 0.25f);
    // 0.125 and 0.25 are exact in binary, so two steps add up to precisely the delay. With a step
    // such as 0.1, rounding could decide in which frame the object goes.
    Step(1, 0.125f);
    EXPECT_TRUE(rb);
    Step(1, 0.125f);  // the end of the frame at which 0.25 s have passed
    EXPECT_FALSE(rb);

    // A component alone.
    Recorder* c = Make("C");
    Ref<GameObject> cgo = c->gameObject();
    Ref<Recorder> rc = c;
    Destroy(c);
    EXPECT_TRUE(rc);
    Step(1, kStep);
    EXPECT_FALSE(rc);
    EXPECT_TRUE(cgo);
    // Destroying a component takes it off its object and leaves the object itself alive.
    EXPECT_EQ(cgo->GetComponent<Recorder>(), nullptr);
    // The transform cannot be destroyed.
    Destroy(cgo->transform());
    Step(1, kStep);
    EXPECT_TRUE(cgo && cgo->transform());
    EXPECT_TRUE(log().contains("Destroying the transform component is not permitted."));
}

// Execution order: per class, the same in every phase; ties in creation order.
struct Early : Recorder {};
// Execution order is set per class, so the test needs distinct types though they add nothing to
// Recorder. This one keeps the default order and falls between -100 and 50.
struct Normal : Recorder {};
struct LateRunner : Recorder {};

TEST_F(LifecycleTest, ExecutionOrderHoldsInEveryPhaseWithCreationOrderTies) {
    SetExecutionOrder<Early>(-100);
    SetExecutionOrder<LateRunner>(50);
    // Created in an order that matches neither the classes nor the names, so a run in plain
    // creation order would fail.
    GameObject::Create("L1")->AddComponent<LateRunner>();
    GameObject::Create("N1")->AddComponent<Normal>();
    GameObject::Create("E1")->AddComponent<Early>();
    GameObject::Create("N2")->AddComponent<Normal>();
    GameObject::Create("E2")->AddComponent<Early>();
    GameObject::Create("L2")->AddComponent<LateRunner>();
    Journal().clear();
    Step(1, kStep);
    const Seq order{"E1", "E2", "N1", "N2", "L1", "L2"};
    for (const char* phase : {"Start", "FixedUpdate", "Update", "LateUpdate", "OnGUI"}) {
        Seq got;
        // Splits entries such as "E1.Update" at the dot: the part after it selects the phase, the
        // part before it is collected.
        for (auto& e : Journal())
            if (e.substr(e.find('.') + 1) == phase) got.push_back(e.substr(0, e.find('.')));
        EXPECT_EQ(got, order) << phase;
    }

    // Components added later join the running lists at their place.
    GameObject::Create("N3")->AddComponent<Normal>();
    GameObject::Create("E3")->AddComponent<Early>();
    // The new components get their Start in this frame; clearing afterwards leaves one plain frame
    // to look at.
    Step(1, kStep);
    Journal().clear();
    Step(1, kStep);
    Seq updates;
    for (auto& e : Journal())
        if (e.ends_with(".Update")) updates.push_back(e.substr(0, e.find('.')));
    // N3 and E3 were added last but run with their class, each behind the older members of it.
    EXPECT_EQ(updates, (Seq{"E1", "E2", "E3", "N1", "N2", "N3", "L1", "L2"}));
    // The order belongs to the class and not to an object, so it is put back to 0 for whichever
    // test uses these types next.
    SetExecutionOrder<Early>(0);
    SetExecutionOrder<LateRunner>(0);
}

TEST_F(LifecycleTest, ASceneLoadWakesBehavioursInExecutionOrder) {
    SetExecutionOrder<Early>(-100);
    SetExecutionOrder<LateRunner>(50);
    SceneManager::RegisterScene("awake-order", [] {
        GameObject::Create("L1")->AddComponent<LateRunner>();
        GameObject::Create("N1")->AddComponent<Normal>();
        GameObject::Create("E1")->AddComponent<Early>();
        GameObject::Create("E2")->AddComponent<Early>();
    });
    Journal().clear();
    SceneManager::LoadSceneNow("awake-order");
    Seq awakes;
    for (auto& e : Journal())
        if (e.ends_with(".Awake")) awakes.push_back(e.substr(0, e.find('.')));
    // In a scene load waking is sorted over the whole scene, so L1 comes last although it was
    // built first. E1 and E2 tie and keep their creation order.
    EXPECT_EQ(awakes, (Seq{"E1", "E2", "N1", "L1"}));
    SetExecutionOrder<Early>(0);
    SetExecutionOrder<LateRunner>(0);
}

TEST_F(LifecycleTest, DestroyingManyComponentsLeavesEveryOtherOneUpdatingOnce) {
    struct Counter : Behaviour {
        int updates = 0;
        void Update() override { ++updates; }
    };
    std::vector<Ref<Counter>> all;
    // Enough objects to make gaps all over the update list, so an element that is skipped or run
    // twice while the list closes up would show in the counts.
    for (int i = 0; i < 200; ++i) all.emplace_back(GameObject::Create("c" + std::to_string(i))->AddComponent<Counter>());
    Step(1, kStep);
    for (int i = 0; i < 200; i += 2) Destroy(all[static_cast<std::size_t>(i)]->gameObject());
    // Mixes an immediate removal with the 100 queued ones, which are still in the list at this
    // point.
    DestroyImmediate(all[1]->gameObject());
    Step(3, kStep);
    for (int i = 0; i < 200; ++i) {
        const auto& r = all[static_cast<std::size_t>(i)];
        if (i % 2 == 0 || i == 1) EXPECT_FALSE(r) << i;
        else EXPECT_EQ(r->updates, 4) << i;
    }
    // Freed memory is used again for new components; the old handles still read none.
    std::vector<Ref<Counter>> fresh;
    for (int i = 0; i < 100; ++i) fresh.emplace_back(GameObject::Create("n")->AddComponent<Counter>());
    Step(1, kStep);
    for (int i = 0; i < 200; i += 2) EXPECT_FALSE(all[static_cast<std::size_t>(i)]) << i;
    for (auto& r : fresh) EXPECT_EQ(r->updates, 1);
}

TEST_F(LifecycleTest, AnExceptionEscapingACallbackIsLoggedAndTheFrameGoesOn) {
    struct Faulty : Behaviour {
        void Awake() override { throw std::runtime_error("awake broke"); }
        void Update() override { throw std::runtime_error("update broke"); }
        // Throws something that is not a std::exception, so there is no text to take from it; it
        // is logged as "unknown error".
        void LateUpdate() override { throw 42; }
    };
    Make("Before");
    GameObject::Create("Bad")->AddComponent<Faulty>();
    // Reaching this line shows that the exception from Awake did not come out of AddComponent.
    Make("After");
    // Clears the journal but not the log, so the error from Awake, raised before this line, is
    // still counted below.
    Journal().clear();
    Step(2, kStep);
    // The others' callbacks all ran, both frames.
    EXPECT_EQ(JournalOf("After.Update").size(), 2u);
    EXPECT_EQ(JournalOf("After.LateUpdate").size(), 2u);
    EXPECT_EQ(JournalOf("Before.OnGUI").size(), 2u);
    const auto errors = log().entries();
    int awake = 0, update = 0, late = 0;
    for (auto& e : errors) {
        if (e.type != LogType::Exception) continue;
        EXPECT_NE(e.message.find("Faulty"), std::string::npos) << e.message;  // names the component
        EXPECT_NE(e.message.find("'Bad'"), std::string::npos) << e.message;   // and its object
        EXPECT_EQ(e.context, "Bad");
        awake += e.message.find("awake broke") != std::string::npos;
        update += e.message.find("update broke") != std::string::npos;
        late += e.message.find("unknown error") != std::string::npos;
    }
    EXPECT_EQ(awake, 1);
    // A component whose Awake threw stays in the frame, and one that threw in Update is called
    // again in the next: one error per frame for each of the two callbacks.
    EXPECT_EQ(update, 2);
    EXPECT_EQ(late, 2);
}

TEST_F(LifecycleTest, RefReadsNoneOnceDestroyedAndComparesWithPointers) {
    Recorder* r = Make("R");
    Ref<Recorder> ref = r;
    // A handle to a derived type converts to one of its base, and both follow the same target:
    // after the destruction the two read none.
    Ref<Behaviour> base = ref;
    Recorder* other = Make("O");
    EXPECT_TRUE(ref == r);
    EXPECT_TRUE(r == ref);
    EXPECT_TRUE(ref != other);
    EXPECT_TRUE(base == static_cast<Behaviour*>(r));
    EXPECT_FALSE(ref == nullptr);
    DestroyImmediate(r->gameObject());
    EXPECT_TRUE(ref == nullptr);
    EXPECT_TRUE(base == nullptr);
    EXPECT_EQ(ref.get(), nullptr);
}

// Names(live) answers get() == live for an object known to be alive, also
// for a handle whose target died where a new object now lives.
TEST_F(LifecycleTest, AHandleNamesALiveObjectOnlyWhenItReadsAsIt) {
    Recorder* r = Make("R");
    Recorder* other = Make("O");
    Ref<Recorder> ref = r;
    const Ref<Recorder> empty;
    EXPECT_TRUE(ref.Names(r));
    EXPECT_FALSE(ref.Names(other));
    EXPECT_FALSE(empty.Names(other));
    // Kept for its address alone. After the destruction it is compared with other pointers but not
    // read through.
    const Recorder* gone = r;
    DestroyImmediate(r->gameObject());
    EXPECT_FALSE(ref.Names(other));
    // New objects until one is made where the destroyed one was.
    std::vector<Recorder*> made;
    // Goes on until an object lands at the old address, or gives up after 64. Without a reuse the
    // checks still hold, they just don't meet the hard case.
    for (int i = 0; i < 64 && (made.empty() || made.back() != gone); ++i) made.push_back(Make("N"));
    // For the object at the reused address a bare comparison of pointers would answer yes; the
    // handle must still tell it from the one it was made for.
    for (Recorder* n : made) EXPECT_FALSE(ref.Names(n)) << (n == gone ? "made where the destroyed one was" : "another");
}

// Every way a handle comes to name nothing leaves it reading none (a read is
// the one test of its token), while the handle it was moved into, or a copy,
// still follows the target until it is destroyed.
TEST_F(LifecycleTest, HandleThatNamesNothingReadsNoneHoweverItCameToBeSo) {
    struct Case {
        const char* how;
        bool moved;  // the handle was moved into `keeper`
        // A plain function pointer, so the lambdas in the table can't capture; the live target and
        // the keeper are handed in as arguments instead.
        Ref<Recorder> (*none)(Recorder* live, Ref<Recorder>& keeper);
    };
    const Case cases[] = {
        {"made empty", false, [](Recorder*, Ref<Recorder>&) { return Ref<Recorder>(); }},
        {"made from null", false, [](Recorder*, Ref<Recorder>&) { return Ref<Recorder>(nullptr); }},
        {"reset to null", false, [](Recorder* live, Ref<Recorder>&) {
             Ref<Recorder> r = live;
             r = nullptr;
             return r;
         }},
        {"moved from by construction", true, [](Recorder* live, Ref<Recorder>& keeper) {
             Ref<Recorder> r = live;
             keeper = Ref<Recorder>(std::move(r));
             // Returns the handle that was just moved from on purpose: it must read none, and not
             // keep a second hold on the target.
             return r;
         }},
        {"moved from by assignment", true, [](Recorder* live, Ref<Recorder>& keeper) {
             Ref<Recorder> r = live;
             keeper = std::move(r);
             return r;
         }},
        {"copied from an empty one", false, [](Recorder*, Ref<Recorder>&) {
             const Ref<Recorder> empty;
             Ref<Recorder> r = empty;
             return r;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        Recorder* live = Make("Live");
        Ref<Recorder> keeper;
        Ref<Recorder> none = c.none(live, keeper);
        // Converting an empty handle to the base type must also give an empty one.
        const Ref<Behaviour> widened = none;
        EXPECT_EQ(none.get(), nullptr);
        EXPECT_FALSE(none);
        EXPECT_TRUE(none == nullptr);
        EXPECT_TRUE(IsNone(none));
        EXPECT_EQ(widened.get(), nullptr);
        if (c.moved) {
            EXPECT_EQ(keeper.get(), live);
        }
        // Having been emptied leaves no trace: the handle accepts a new target and then loses it
        // on destruction like any other.
        none = live;  // a handle that named nothing takes a target again
        EXPECT_EQ(none.get(), live);
        DestroyImmediate(live->gameObject());
        EXPECT_EQ(none.get(), nullptr);
        // Covers two cases at once: in the rows that moved, the keeper held the target until now;
        // in the others it was empty from the start.
        EXPECT_EQ(keeper.get(), nullptr);
    }
}

}  // namespace
