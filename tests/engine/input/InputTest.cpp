// Keyboard input per frame: down, held and up, as a component polls it.

#include <gtest/gtest.h>

#include "engine/Engine.h"
#include "engine/input/Input.h"
#include "tests/support/WorldTest.h"

using namespace engine;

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

class InputTest : public testing_support::WorldTest {
protected:
    void SetUp() override {
        WorldTest::SetUp();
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

}  // namespace
