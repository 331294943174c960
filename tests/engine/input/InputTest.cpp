// Keyboard input per frame: down, held and up, as a component polls it, and
// the keys' place among the phases of the frame.

#include <gtest/gtest.h>

#include "engine/Engine.h"
#include "engine/input/Input.h"
#include "tests/engine/core/Recorder.h"
#include "tests/support/CoreWorldTest.h"

using namespace engine;
using core_test::Journal;
using core_test::JournalOf;
using core_test::Recorder;
using Seq = std::vector<std::string>;

namespace {

// What a component saw in its Update, one letter per frame: d(own), h(eld), u(p), '.' for nothing.
struct KeyWatcher : Behaviour {
    KeyCode key = KeyCode::H;
    std::string seen;
    void Update() override {
        std::string s;
        if (Input::GetKeyDown(key)) s += 'd';
        if (Input::GetKey(key)) s += 'h';
        if (Input::GetKeyUp(key)) s += 'u';
        seen += s.empty() ? "." : s;
        seen += ' ';
    }
};

class InputTest : public testing_support::CoreWorldTest {
protected:
    void SetUp() override {
        CoreWorldTest::SetUp();
        w = GameObject::Create("W")->AddComponent<KeyWatcher>();
    }
    KeyWatcher* w = nullptr;
};

// The keys of a frame are made before any module's OnBeginFrame, also for a
// module that joined the world before the first key was ever pressed (first
// in this file, so that it is so when the tests run in their order).
TEST_F(InputTest, ModulesSeeTheKeysOfTheFrameTheyBeginIn) {
    struct Reader : WorldModule {
        std::string seen;
        void OnBeginFrame() override { seen += Input::GetKeyDown(KeyCode::F5) ? "d" : "."; }
    } reader;
    World::Get().AddModule(&reader);
    Step(1);
    Input::TapKey(KeyCode::F5);
    Step(2);
    World::Get().RemoveModule(&reader);
    EXPECT_EQ(reader.seen, ".d.");
}

TEST_F(InputTest, PressHoldRelease) {
    Input::PressKey(KeyCode::H);
    EXPECT_FALSE(Input::GetKey(KeyCode::H));  // takes effect with the next frame
    Step(3);
    Input::ReleaseKey(KeyCode::H);
    Step(2);
    EXPECT_EQ(w->seen, "dh h h u . ");
}

TEST_F(InputTest, TapIsDownForOneFrameThenUp) {
    Input::TapKey(KeyCode::H);
    Step(3);
    EXPECT_EQ(w->seen, "dh u . ");
    EXPECT_FALSE(Input::GetKey(KeyCode::H));
    // Tapping again later works the same; a tap while the key is held releases it.
    w->seen.clear();
    Input::PressKey(KeyCode::H);
    Step(1);
    Input::TapKey(KeyCode::H);
    Step(2);
    EXPECT_EQ(w->seen, "dh h u ");
}

TEST_F(InputTest, OtherKeysAndRepeatedPressesDoNotInterfere) {
    Input::PressKey(KeyCode::L);
    Input::PressKey(KeyCode::H);
    Input::PressKey(KeyCode::H);  // already going down: one down only
    Step(2);
    EXPECT_EQ(w->seen, "dh h ");
    EXPECT_TRUE(Input::GetKey(KeyCode::L));
    Input::ReleaseKey(KeyCode::L);
    Input::ReleaseKey(KeyCode::F11);  // never held: no up
    Step(1);
    EXPECT_TRUE(Input::GetKeyUp(KeyCode::L));
    EXPECT_FALSE(Input::GetKeyUp(KeyCode::F11));
    EXPECT_EQ(w->seen, "dh h h ");
}

TEST_F(InputTest, KeyNames) {
    const std::pair<const char*, KeyCode> names[] = {
        {"H", KeyCode::H}, {"h", KeyCode::H}, {"L", KeyCode::L}, {"F11", KeyCode::F11}, {"f11", KeyCode::F11},
        {"Space", KeyCode::Space}, {"Enter", KeyCode::Return}, {"0", KeyCode::Alpha0}, {"Up", KeyCode::UpArrow}};
    for (auto& [n, k] : names) {
        ASSERT_TRUE(Input::KeyFromName(n).has_value()) << n;
        EXPECT_EQ(*Input::KeyFromName(n), k) << n;
    }
    for (const char* bad : {"", "None", "F13", "HH", "Count"}) EXPECT_FALSE(Input::KeyFromName(bad).has_value()) << bad;
    EXPECT_EQ(Input::NameOf(KeyCode::F11), "F11");
}

TEST_F(InputTest, ResetForgetsHeldAndQueuedKeys) {
    Input::PressKey(KeyCode::H);
    Step(1);
    Input::TapKey(KeyCode::L);
    World::Reset();
    w = GameObject::Create("W")->AddComponent<KeyWatcher>();
    Step(1);
    EXPECT_EQ(w->seen, ". ");
    EXPECT_FALSE(Input::GetKey(KeyCode::L));
}

// The whole frame, its input phase among the others: the key tapped between
// two frames is seen in the next frame's Update.
class LifecycleTest : public core_test::JournalTest<testing_support::CoreWorldTest> {};

TEST_F(LifecycleTest, OneFrameRunsEveryPhaseInItsPlace) {
    // Frames of 0.05 s with fixed steps of 0.02 s: two steps (0.01 s carried over), then three, then two.
    struct Module : WorldModule {
        void OnPhysicsStep(float) override { Journal().push_back("physics"); }
        void OnAfterPhysicsStep() override { Journal().push_back("triggers"); }
        void OnBeginGUI() override { Journal().push_back("gui-begin"); }
        void OnEndGUI() override { Journal().push_back("gui-end"); }
    } module;
    struct Phases : Recorder {
        void Update() override {
            Recorder::Update();
            if (Input::GetKeyDown(KeyCode::H)) Note("key-seen");
            if (Time::frameCount != 2) return;
            StartCoroutine(Fixed());
            StartCoroutine(Next());
            StartCoroutine(End());
            Invoke("call", [this] { Note("invoke"); }, 0);
            Destroy(doomed.get());
            SceneManager::LoadScene("lifecycle-phases");
        }
        Routine Fixed() {
            co_await WaitForFixedUpdate{};
            Note("fixed-routine");
        }
        Routine Next() {
            co_await NextFrame{};
            Note("next-routine");
        }
        Routine End() {
            co_await WaitForEndOfFrame{};
            Note("end-routine");
        }
        Ref<GameObject> doomed;
    };
    SceneManager::RegisterScene("lifecycle-phases", [] { GameObject::Create("Fresh")->AddComponent<Recorder>(); });
    World::Get().AddModule(&module);
    auto* p = GameObject::Create("P")->AddComponent<Phases>();
    DontDestroyOnLoad(p->gameObject());
    p->doomed = Make("Doomed")->gameObject();

    Step(1, 0.05f);
    Journal().clear();
    Input::TapKey(KeyCode::H);
    Step(1, 0.05f);
    Seq frame2;
    for (auto& e : Journal())
        if (e.rfind("Doomed.", 0) != 0) frame2.push_back(e);
    EXPECT_EQ(frame2, (Seq{"P.FixedUpdate", "physics", "triggers", "P.FixedUpdate", "physics", "triggers",
                           "P.FixedUpdate", "physics", "triggers", "P.Update", "P.key-seen", "P.invoke", "P.LateUpdate", "gui-begin", "P.OnGUI",
                           "gui-end", "P.end-routine", "Fresh.Awake", "Fresh.OnEnable"}));
    EXPECT_EQ(JournalOf("Doomed.OnDestroy").size(), 1u);
    EXPECT_EQ(JournalOf("Doomed.Update").size(), 1u) << "the doomed object still ran the rest of its frame";

    Journal().clear();
    Step(1, 0.05f);
    Seq p3;
    for (auto& e : JournalOf("P.")) p3.push_back(e);
    // Two fixed steps now; the routine waiting for one resumes after the first step's triggers.
    EXPECT_EQ(p3, (Seq{"P.FixedUpdate", "P.fixed-routine", "P.FixedUpdate", "P.Update",
                       "P.next-routine", "P.LateUpdate", "P.OnGUI"}));
    World::Get().RemoveModule(&module);
}

}  // namespace
