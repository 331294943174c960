// Rules of the frame that hold whatever the callbacks do: walks over an object's
// components survive siblings destroyed by them, the execution order of a class
// holds for every instance whenever it is set, and fixed steps keep pace with
// game time at any frame rate.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <initializer_list>
#include <string>
#include <utility>
#include <stdexcept>

#include "engine/Engine.h"
#include "tests/engine/core/Recorder.h"
#include "tests/support/CoreWorldTest.h"

using namespace engine;
using core_test::Journal;
using core_test::JournalOf;
using core_test::Recorder;
using Seq = std::vector<std::string>;

namespace frame_rules {
// Throws from the callback it is told to.
struct Thrower : Behaviour {
    std::string in;
    void Start() override { Throw("Start"); }
    void Update() override { Throw("Update"); }
    void OnDisable() override { Throw("OnDisable"); }
    void Throw(const char* cb) const {
        if (in == cb) throw std::runtime_error("broke in " + in);
    }
};
}  // namespace frame_rules

namespace {

class FrameRulesTest : public testing_support::CoreWorldTest {
protected:
    void SetUp() override {
        CoreWorldTest::SetUp();
        Journal().clear();
    }
};

// A component that destroys a sibling at once from one of its callbacks.
struct Killer : Recorder {
    std::string when;  // "OnDisable" or "OnDestroy"
    Ref<Component> victim;
    void OnDisable() override {
        Recorder::OnDisable();
        if (when == "OnDisable") DestroyImmediate(victim.get());
    }
    void OnDestroy() override {
        Recorder::OnDestroy();
        if (when == "OnDestroy") DestroyImmediate(victim.get());
    }
};

// On one object: A, B (destroys A or C from its callback), C. Every walk over the
// object's components (deactivation, deferred and immediate destruction) still
// reaches each component once.
TEST_F(FrameRulesTest, ACallbackThatDestroysASiblingNeverMakesAWalkSkipAnother) {
    struct Case {
        const char* how;     // what starts the walk
        const char* when;    // the callback of B that destroys
        const char* victim;  // "A" (before B) or "C" (after B)
    };
    const Case cases[] = {
        {"deactivate", "OnDisable", "A"}, {"deactivate", "OnDisable", "C"},
        {"destroy", "OnDisable", "A"},    {"destroy", "OnDestroy", "A"},    {"destroy", "OnDestroy", "C"},
        {"immediate", "OnDisable", "A"},  {"immediate", "OnDestroy", "A"},  {"immediate", "OnDisable", "C"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.how << ", B's " << c.when << " destroys " << c.victim);
        World::Reset();
        GameObject* go = GameObject::Create("O");
        auto* a = go->AddComponent<Recorder>();
        a->label = "A";
        auto* b = go->AddComponent<Killer>();
        b->label = "B";
        auto* cc = go->AddComponent<Recorder>();
        cc->label = "C";
        b->when = c.when;
        b->victim = std::string(c.victim) == "A" ? static_cast<Component*>(a) : cc;
        Step();
        Journal().clear();
        const std::string how = c.how;
        if (how == "deactivate") go->SetActive(false);
        else if (how == "destroy") Destroy(go), Step();
        else DestroyImmediate(go);
        for (const char* who : {"A", "B", "C"}) {
            const auto got = JournalOf(std::string(who) + ".");
            auto count = [&](const char* cb) { return std::count(got.begin(), got.end(), std::string(who) + "." + cb); };
            EXPECT_EQ(count("OnDisable"), 1) << who;
            EXPECT_EQ(count("OnDestroy"), how == "deactivate" && std::string(who) != c.victim ? 0 : 1) << who;
        }
    }
}

// Destroying a child from a parent's OnDestroy, while the tree is being torn down,
// touches nothing freed and tears the child down once.
TEST_F(FrameRulesTest, ACallbackThatDestroysAChildDuringTheTreesTeardown) {
    struct ParentKiller : Recorder {
        Ref<GameObject> child;
        void OnDisable() override {
            Recorder::OnDisable();
            DestroyImmediate(child.get());
        }
    };
    GameObject* p = GameObject::Create("P");
    auto* pk = p->AddComponent<ParentKiller>();
    GameObject* ch = GameObject::Create("Ch", p->transform());
    ch->AddComponent<Recorder>();
    pk->child = ch;
    Step();
    Journal().clear();
    DestroyImmediate(p);
    EXPECT_EQ(JournalOf("Ch."), (Seq{"Ch.OnDisable", "Ch.OnDestroy"}));
    EXPECT_EQ(JournalOf("P."), (Seq{"P.OnDisable", "P.OnDestroy"}));
}

// Every callback's failure is logged the same way: the callback, the class by
// its readable name, the object; and the frame goes on.
TEST_F(FrameRulesTest, ACallbacksFailureNamesTheCallbackTheClassAndTheObject) {
    for (const char* cb : {"Start", "Update", "OnDisable"}) {
        World::Reset();
        log().clear();
        GameObject* go = GameObject::Create("Pump");
        go->AddComponent<frame_rules::Thrower>()->in = cb;
        auto* after = go->AddComponent<Recorder>();
        after->label = "After";
        Step(2);
        go->SetActive(false);
        EXPECT_TRUE(log().contains(std::string(cb) + " of frame_rules::Thrower on 'Pump': broke in " + cb))
            << cb << ": " << testing::PrintToString(log().all());
        EXPECT_FALSE(log().contains("N11frame_rules")) << "a mangled name";
    }
}

struct Low : Recorder {};
struct High : Recorder {};

// The order of a class set after its instances exist applies to them in every phase.
TEST_F(FrameRulesTest, ExecutionOrderSetLaterHoldsForLiveInstancesInEveryPhase) {
    GameObject::Create("H1")->AddComponent<High>();
    GameObject::Create("L1")->AddComponent<Low>();
    Step();  // both started, listed in creation order
    SetExecutionOrder<High>(10000);
    GameObject::Create("H2")->AddComponent<High>();
    GameObject::Create("L2")->AddComponent<Low>();
    Journal().clear();
    Step();
    Application::Pause(true);
    Application::Pause(false);
    for (const char* phase : {"FixedUpdate", "Update", "LateUpdate", "OnGUI", "Pause", "Resume"}) {
        Seq got;
        for (auto& e : Journal())
            if (e.substr(e.find('.') + 1) == phase) got.push_back(e.substr(0, e.find('.')));
        EXPECT_EQ(got, (Seq{"L1", "L2", "H1", "H2"})) << phase;
    }
    // Set back from inside a phase: the running list is not reordered under its
    // walk, and the next phase follows the new order.
    struct Setter : Behaviour {
        void Update() override {
            if (!done) SetExecutionOrder<High>(-5);
            done = true;
        }
        bool done = false;
    };
    GameObject::Create("S")->AddComponent<Setter>();
    Step();
    Journal().clear();
    Step();
    Seq updates;
    for (auto& e : Journal())
        if (e.ends_with(".Update")) updates.push_back(e.substr(0, e.find('.')));
    EXPECT_EQ(updates, (Seq{"H1", "H2", "L1", "L2"}));
    // Destroying an instance after the change leaves the others running once each.
    Destroy(GameObject::Find("H1"));
    Step();
    Journal().clear();
    Step();
    updates.clear();
    for (auto& e : Journal())
        if (e.ends_with(".Update")) updates.push_back(e.substr(0, e.find('.')));
    EXPECT_EQ(updates, (Seq{"H2", "L1", "L2"}));
    SetExecutionOrder<High>(0);
}

// What a behaviour's Update does to another behaviour holds for the rest of
// the same phase: one switched off, deactivated or destroyed at once is not
// called after it; one switched on again (started before) is called in turn;
// one earlier in the list has had its call. Each case reads the Update calls
// of that frame and of the next.
TEST_F(FrameRulesTest, ASwitchMadeDuringAPhaseHoldsForTheRestOfIt) {
    struct Switcher : Recorder {
        std::function<void()> act;
        void Update() override {
            Recorder::Update();
            if (act) std::exchange(act, nullptr)();
        }
    };
    struct Case {
        const char* what;
        void (*act)(Recorder* before, Recorder* after);
        Seq frame, next;  // the Update calls of the frame of the act and of the next frame
    };
    const Case cases[] = {
        {"the later one switched off", [](Recorder*, Recorder* a) { a->SetEnabled(false); }, {"B", "S"}, {"B", "S"}},
        {"the later one switched off and on again", [](Recorder*, Recorder* a) {
             a->SetEnabled(false);
             a->SetEnabled(true);
         }, {"B", "S", "A"}, {"B", "S", "A"}},
        {"the later one's object deactivated", [](Recorder*, Recorder* a) { a->gameObject()->SetActive(false); },
         {"B", "S"}, {"B", "S"}},
        {"the later one destroyed at once", [](Recorder*, Recorder* a) { DestroyImmediate(a); }, {"B", "S"},
         {"B", "S"}},
        {"the later one destroyed at the end of the frame", [](Recorder*, Recorder* a) { Destroy(a); },
         {"B", "S", "A"}, {"B", "S"}},
        {"the earlier one switched off", [](Recorder* b, Recorder*) { b->SetEnabled(false); }, {"B", "S", "A"},
         {"S", "A"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        World::Reset();
        auto* before = GameObject::Create("B")->AddComponent<Recorder>();
        auto* switcher = GameObject::Create("S")->AddComponent<Switcher>();
        auto* after = GameObject::Create("A")->AddComponent<Recorder>();
        Step();
        switcher->act = [&] { c.act(before, after); };
        for (const Seq* expected : {&c.frame, &c.next}) {
            Journal().clear();
            Step();
            Seq updates;
            for (auto& e : Journal())
                if (e.ends_with(".Update")) updates.push_back(e.substr(0, e.find('.')));
            EXPECT_EQ(updates, *expected) << (expected == &c.frame ? "the frame of the act" : "the next frame");
        }
    }
}

// After any change to who runs, made between frames or by a callback during
// one, each phase calls what a walk over the behaviours would: every started
// one that is enabled on an active object, in execution order, ties in
// creation order, once per phase (FixedUpdate once per fixed step).
TEST_F(FrameRulesTest, EachPhaseAskedAgainAfterEachChangeCallsWhatAWalkWould) {
    struct Actor : Recorder {
        std::function<void()> act;  // run once, from the next Update
        void Update() override {
            Recorder::Update();
            if (act) std::exchange(act, nullptr)();
        }
    };
    auto* first = GameObject::Create("First")->AddComponent<Recorder>();
    Ref<Actor> actor = GameObject::Create("Actor")->AddComponent<Actor>();
    auto* later = GameObject::Create("Later")->AddComponent<High>();
    GameObject* shelf = GameObject::Create("Shelf");
    shelf->SetActive(false);
    GameObject::Create("Shelved", shelf->transform())->AddComponent<Low>();
    Recorder* added = nullptr;
    struct Change {
        const char* what;
        std::function<void()> run;
    };
    const Change changes[] = {
        {"nothing changed", [] {}},
        {"a behaviour is added", [&] { added = GameObject::Create("Added")->AddComponent<Recorder>(); }},
        {"one is switched off", [&] { first->SetEnabled(false); }},
        {"and on again", [&] { first->SetEnabled(true); }},
        {"an object is switched off", [&] { later->gameObject()->SetActive(false); }},
        {"a callback switches it on, later in the same phase", [&] {
             actor->act = [&] { later->gameObject()->SetActive(true); };
         }},
        {"a callback switches off one later in the same phase", [&] { actor->act = [&] { later->SetEnabled(false); }; }},
        {"a callback switches it on again", [&] { actor->act = [&] { later->SetEnabled(true); }; }},
        {"a switched-off parent comes on", [&] { shelf->SetActive(true); }},
        {"a class's execution order changes", [] { SetExecutionOrder<High>(-3); }},
        {"a switched-off one is listed ahead of the rest, and a callback switches off one behind", [&] {
             GameObject::Create("Ahead")->AddComponent<High>()->SetEnabled(false);
             actor->act = [&] { added->SetEnabled(false); };
         }},
        {"a callback switches that one on again", [&] { actor->act = [&] { added->SetEnabled(true); }; }},
        {"and changes back", [] { SetExecutionOrder<High>(0); }},
        {"one is destroyed at once", [&] { DestroyImmediate(added); }},
        {"a callback destroys one later in the same phase at once", [&] {
             actor->act = [&] { DestroyImmediate(later->gameObject()); };
         }},
        {"one is destroyed at the end of the frame", [&] { Destroy(first->gameObject()); Step(1, Time::fixedDeltaTime); }},
        {"a callback resets the world", [&] { actor->act = [] { World::Reset(); }; }},
        {"a behaviour made after the reset", [] { GameObject::Create("New")->AddComponent<Recorder>(); }},
    };
    for (const Change& c : changes) {
        SCOPED_TRACE(c.what);
        Step(1, Time::fixedDeltaTime);  // one fixed step a frame
        c.run();
        Journal().clear();
        // What runs is known before the frame, but for a change a callback makes:
        // then the walk is made after the frame, and compared from the acting call on.
        auto walk = [] {
            std::vector<Recorder*> all = World::Get().FindObjectsOfType<Recorder>(false);
            std::erase_if(all, [](Recorder* r) { return !r->isActiveAndEnabled(); });
            std::stable_sort(all.begin(), all.end(),
                             [](Recorder* a, Recorder* b) { return a->executionOrder() < b->executionOrder(); });
            Seq names;
            for (Recorder* r : all) names.push_back(r->Who());
            return names;
        };
        const bool byCallback = actor && actor->act;
        const Seq before = walk();
        Step(1, Time::fixedDeltaTime);
        const Seq after = walk();
        for (const char* phase : {"FixedUpdate", "Update", "LateUpdate", "OnGUI"}) {
            Seq got;
            for (auto& e : Journal())
                if (e.substr(e.find('.') + 1) == phase) got.push_back(e.substr(0, e.find('.')));
            Seq expected = after;
            if (byCallback && std::string(phase) == "FixedUpdate") expected = before;  // before the acting Update
            if (byCallback && std::string(phase) == "Update") {
                // The calls up to the actor's are the ones of before, the rest the ones of after.
                expected.clear();
                for (const std::string& n : before) {
                    expected.push_back(n);
                    if (n == "Actor") break;
                }
                const auto from = std::find(after.begin(), after.end(), "Actor");
                if (from != after.end()) expected.insert(expected.end(), from + 1, after.end());
            }
            EXPECT_EQ(got, expected) << phase;
        }
    }
    SetExecutionOrder<High>(0);
}

// Fixed steps keep pace with game time at every frame rate the program accepts
// (1 to 1000 frames a second) and at a faster time scale; a frame rate below
// 1 / maximumDeltaTime slows game time itself, physics with it.
// The frame calls each module's hooks that it overrides, in the order the
// modules were added, frame after frame: the hooks a module leaves alone are
// found out and no longer called, for it alone, and a module removed and added
// again takes its place at the end with the hooks it overrides.
TEST_F(FrameRulesTest, ModulesHooksAreCalledInTheOrderTheModulesWereAddedEveryFrame) {
    struct Some : WorldModule {
        std::string name;
        explicit Some(std::string n) : name(std::move(n)) {}
        void OnBeginFrame() override { Journal().push_back(name + ".begin"); }
        void OnEndFrame() override { Journal().push_back(name + ".end"); }
    };
    struct All : WorldModule {
        void OnReadInput() override { Journal().push_back("all.input"); }
        void OnBeginFrame() override { Journal().push_back("all.begin"); }
        void OnPhysicsStep(float) override { Journal().push_back("all.step"); }
        void OnAfterPhysicsStep() override { Journal().push_back("all.after"); }
        void OnBeginGUI() override { Journal().push_back("all.gui"); }
        void OnEndGUI() override { Journal().push_back("all.gui-end"); }
        void OnEndFrame() override { Journal().push_back("all.end"); }
    };
    Some a("a"), b("b");
    WorldModule none;
    All all;
    World& w = World::Get();
    for (WorldModule* m : std::initializer_list<WorldModule*>{&a, &none, &all, &b}) w.AddModule(m);
    const float step = Time::fixedDeltaTime;  // one fixed step a frame
    const Seq everyFrame{"all.input", "a.begin", "all.begin", "b.begin", "all.step", "all.after",
                         "all.gui",   "all.gui-end", "a.end", "all.end", "b.end"};
    for (int frame = 0; frame < 3; ++frame) {
        SCOPED_TRACE("frame " + std::to_string(frame));
        Journal().clear();
        Step(1, step);
        EXPECT_EQ(Journal(), everyFrame);
    }
    w.RemoveModule(&a);
    w.AddModule(&a);
    w.AddModule(&none);  // found out before: added again, it is still left out
    for (int frame = 0; frame < 2; ++frame) {
        SCOPED_TRACE("frame " + std::to_string(frame) + " after a was added again");
        Journal().clear();
        Step(1, step);
        EXPECT_EQ(Journal(), (Seq{"all.input", "all.begin", "b.begin", "a.begin", "all.step", "all.after",
                                  "all.gui", "all.gui-end", "all.end", "b.end", "a.end"}));
    }
    w.RemoveModule(&all);
    Journal().clear();
    Step(1, step);
    EXPECT_EQ(Journal(), (Seq{"b.begin", "a.begin", "b.end", "a.end"}));
    for (WorldModule* m : std::initializer_list<WorldModule*>{&a, &b, &none}) w.RemoveModule(m);
    Journal().clear();
    Step(1, step);
    EXPECT_EQ(Journal(), Seq{});
}

TEST_F(FrameRulesTest, FixedStepsKeepPaceWithGameTimeAtAnyFrameRate) {
    for (float scale : {1.0f, 2.0f}) {
        for (int fps : {1, 3, 5, 7, 20, 60, 144, 1000}) {
            SCOPED_TRACE(testing::Message() << fps << " fps, time scale " << scale);
            World::Reset();
            Time::timeScale = scale;
            const float dt = 1.0f / static_cast<float>(fps);
            const int frames = fps * 4;
            for (int i = 0; i < frames; ++i) World::Get().Frame(dt);
            const double expected = static_cast<double>(std::min(dt, Time::maximumDeltaTime)) * scale * frames;
            EXPECT_NEAR(Time::time, expected, 1e-3);
            EXPECT_NEAR(Time::fixedTime, Time::time, Time::fixedDeltaTime + 1e-4);
        }
    }
    Time::timeScale = 1;
}

}  // namespace
