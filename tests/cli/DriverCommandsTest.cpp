// What the `tollvane` program's generic commands do to the running game:
// stepping frames and seconds, keys, scene loads, pause, resume and quit.

#include <gtest/gtest.h>

#include <algorithm>
#include <iostream>
#include <sstream>

#include "cli/Driver.h"
#include "engine/Engine.h"
#include "engine/input/Input.h"
#include "engine/prefs/PlayerPrefs.h"
#include "tests/support/WorldTest.h"

using namespace engine;

namespace {

// Counts frames and keys and notes the application messages it gets.
class Watcher : public Behaviour {
public:
    // Each counter grows by at most one a frame, as the input queries return bools. The counts run
    // on through a whole test, so tests compare differences or running totals.
    int updates = 0, downs = 0, heldFrames = 0, ups = 0;
    std::vector<std::string> messages;
    void Update() override {
        ++updates;
        downs += Input::GetKeyDown(KeyCode::H);
        heldFrames += Input::GetKey(KeyCode::H);
        ups += Input::GetKeyUp(KeyCode::H);
    }
    void OnApplicationPause(bool p) override { messages.push_back(p ? "pause" : "resume"); }
    void OnApplicationQuit() override { messages.push_back("quit"); }
};

class DriverCommandsTest : public testing_support::WorldTest {
protected:
    void SetUp() override {
        WorldTest::SetUp();
        watcher = GameObject::Create("Watcher")->AddComponent<Watcher>();
        // A scene load destroys ordinary objects, and the raw pointer kept here would then dangle.
        DontDestroyOnLoad(watcher->gameObject());
    }
    // Runs the lines on the given driver and returns all they printed; an empty result means that
    // no line reported an error. What Execute returns is dropped, so tests that need it call
    // Execute themselves.
    std::string Run(tollvane::cli::Driver& d, const std::vector<std::string>& lines) {
        std::ostringstream out;
        auto* old = std::cout.rdbuf(out.rdbuf());
        for (const auto& l : lines) d.Execute(l);
        // Must come before the return: out dies with this function, and std::cout would be left
        // writing to its dead buffer.
        std::cout.rdbuf(old);
        return out.str();
    }
    Watcher* watcher = nullptr;
};

TEST_F(DriverCommandsTest, FramesAndWaitStepTheGameAtTheChosenFrameRate) {
    struct Case {
        int fps;
        const char* line;
        int frames;
    };
    // The rounding case: 0.25 s at 10 fps is 2.5 frames, so 3 are stepped.
    const Case cases[] = {
        {60, "frames 3", 3}, {60, "frames 0", 0}, {60, "wait 1", 60}, {60, "wait 0.5", 30},
        {30, "wait 1", 30},  {10, "wait 0.25", 3},  // a part of a frame is a whole frame
        {60, "wait 0", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.fps << " fps: " << c.line);
        // The frame rate is fixed by the options, so each case needs a driver of its own.
        tollvane::cli::Driver d{tollvane::cli::Options{"", "", c.fps}};
        const int before = watcher->updates;
        EXPECT_EQ(Run(d, {c.line}), "");
        EXPECT_EQ(watcher->updates - before, c.frames);
    }
    tollvane::cli::Driver d{tollvane::cli::Options{}};
    const double t = Time::unscaledTime;
    Run(d, {"wait 2"});
    // The clock is a sum of frame times, so an exact match is not expected. The tolerance is still
    // far below one frame (about 0.017 s at 60 fps), so one frame too many or too few fails.
    EXPECT_NEAR(Time::unscaledTime - t, 2.0, 1e-3);
}

TEST_F(DriverCommandsTest, FramesAndWaitRefuseValuesPastTheirCapsAndStepNothing) {
    tollvane::cli::Driver d{tollvane::cli::Options{}};
    // Mixes values just past a cap (3600.01, 1000001), far past it, negative, not finite, and in a
    // notation that is not accepted (1e3, though 1000 would be in range).
    for (const char* line : {"wait 1e30", "wait 1e8", "wait 3600.01", "wait -1", "wait nan", "wait inf",
                             "frames 1000001", "frames -1", "frames 1e3", "frames 99999999999"}) {
        SCOPED_TRACE(line);
        const int before = watcher->updates;
        const std::string out = Run(d, {line});
        // The first letter tells the two commands apart: 'w' for wait, otherwise frames.
        EXPECT_NE(out.find(line[0] == 'w' ? "wait takes a number of seconds from 0 to 3600"
                                          : "frames takes one whole number from 0 to 1000000"),
                  std::string::npos)
            << out;
        EXPECT_EQ(watcher->updates, before);
    }
    // One failure for each of the ten lines above; any failure makes the exit status 1.
    EXPECT_EQ(d.failures(), 10);
    EXPECT_EQ(d.ExitStatus(), 1);
}

TEST_F(DriverCommandsTest, NumbersArePlainDecimalOnly) {
    // Digits, a leading '-', and a '.' with digits after it where a fraction is allowed.
    struct Case {
        const char* line;
        int frames;  // -1: refused
    };
    // "010" is ten, not octal eight, and a negative zero counts as zero. The wait cases expect 30
    // frames for half a second, which is the default of 60 fps.
    const Case cases[] = {
        {"frames 010", 10}, {"frames -0", 0},   {"wait 0.5", 30},    {"wait 0.50", 30},  {"wait -0.0", 0},
        {"frames 0x10", -1}, {"frames +3", -1}, {"frames 1e1", -1},  {"frames 3.0", -1}, {"frames 3-", -1},
        {"wait 1e-50", -1}, {"wait 0x1p-3", -1}, {"wait .5", -1},    {"wait 5.", -1},    {"wait 1,5", -1},
        {"wait +1", -1},    {"wait 0.5.1", -1}, {"wait -", -1},      {"wait infinity", -1},
    };
    tollvane::cli::Driver d{tollvane::cli::Options{}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        const int before = watcher->updates;
        const std::string out = Run(d, {c.line});
        // Checks both ways: a refused line must print an error and an accepted one must not.
        EXPECT_EQ(out.find("error:") != std::string::npos, c.frames < 0) << out;
        // A refused case has frames -1, which max turns into the 0 frames it may step.
        EXPECT_EQ(watcher->updates - before, std::max(c.frames, 0));
    }
    // The same reading for every number: a seed past an int, a window's distances.
    for (const char* line : {"seed 0x10", "seed +5", "seed 1e3", "drag 0 1e1 0", "drag 0x0 1 1"}) {
        SCOPED_TRACE(line);
        EXPECT_NE(Run(d, {line}).find("error:"), std::string::npos);
    }
    // Fits an unsigned 32-bit number but not an int, so the seed must not be read through an int.
    EXPECT_EQ(Run(d, {"seed 4294967295"}), "");
}

TEST_F(DriverCommandsTest, CommandsThatTakeNoArgumentsRefuseAnyAndDoNothing) {
    tollvane::cli::Driver d{tollvane::cli::Options{}};
    // A real pause or quit saves the preferences, so an unchanged count shows that neither ran.
    const auto saves = PlayerPrefs::SaveCount();
    // Follows the driver's own line count: one driver gets all 36 lines (12 names with 3 arguments
    // each), and refused lines count too.
    int line = 0;
    for (const char* name : {"coins", "pause", "resume", "quit", "ui", "status", "truck", "look", "lamps", "garage",
                             "fitted", "world"}) {
        // The last argument is a single word of 1 MiB; the trace below shows just its first 8
        // characters.
        for (const std::string& args : {std::string("now"), std::string("a b"), std::string(1 << 20, 'x')}) {
            SCOPED_TRACE(std::string(name) + " " + args.substr(0, 8));
            // The output is caught by hand because the result of Execute matters here: "quit now"
            // must return true, unlike a plain "quit".
            std::ostringstream out;
            auto* old = std::cout.rdbuf(out.rdbuf());
            EXPECT_TRUE(d.Execute(std::string(name) + " " + args)) << "the game goes on";
            std::cout.rdbuf(old);
            // Compares the whole output, so a refused command may print nothing besides its error
            // line.
            EXPECT_EQ(out.str(), "error: line " + std::to_string(++line) + ": " + name + " takes no arguments\n");
        }
    }
    EXPECT_TRUE(watcher->messages.empty()) << "no pause, resume or quit reached the game";
    EXPECT_FALSE(Application::isPaused());
    EXPECT_EQ(PlayerPrefs::SaveCount(), saves);
}

TEST_F(DriverCommandsTest, KeysReachTheGameDownHeldAndUp) {
    tollvane::cli::Driver d{tollvane::cli::Options{}};
    // H is down for three frames, and the first of them also counts as the press. The release
    // shows in the first of the two frames after "key up".
    EXPECT_EQ(Run(d, {"key down H", "frames 3", "key up H", "frames 2"}), "");
    EXPECT_EQ(watcher->downs, 1);
    EXPECT_EQ(watcher->heldFrames, 3);
    EXPECT_EQ(watcher->ups, 1);
    // A tap is a press and a release in one command; the totals go from 1 to 2, so each was seen
    // in exactly one frame.
    EXPECT_EQ(Run(d, {"key tap H", "frames 3"}), "");
    EXPECT_EQ(watcher->downs, 2);
    EXPECT_EQ(watcher->ups, 2);
}

TEST_F(DriverCommandsTest, SceneByNameAndByIndexIsLoaded) {
    SceneManager::RegisterScene("driver-a", [] { GameObject::Create("InA"); });
    // RegisterScene returns the index that the scene command accepts in place of a name.
    const int b = SceneManager::RegisterScene("driver-b", [] { GameObject::Create("InB"); });
    tollvane::cli::Driver d{tollvane::cli::Options{}};
    EXPECT_EQ(Run(d, {"scene driver-a"}), "");
    EXPECT_EQ(SceneManager::GetActiveScene().name(), "driver-a");
    EXPECT_NE(GameObject::Find("InA"), nullptr);
    EXPECT_EQ(Run(d, {"scene " + std::to_string(b)}), "");
    EXPECT_EQ(SceneManager::GetActiveScene().name(), "driver-b");
    // The load replaced the earlier scene, and its objects went with it.
    EXPECT_EQ(GameObject::Find("InA"), nullptr);
    EXPECT_NE(GameObject::Find("InB"), nullptr);
    EXPECT_NE(Run(d, {"scene 999"}).find("error: line 3:"), std::string::npos);
    EXPECT_EQ(SceneManager::GetActiveScene().name(), "driver-b") << "a bad load changes nothing";
}

TEST_F(DriverCommandsTest, PauseResumeAndQuitReachTheComponentsAndSave) {
    tollvane::cli::Driver d{tollvane::cli::Options{}};
    const auto saves = PlayerPrefs::SaveCount();
    EXPECT_EQ(Run(d, {"pause"}), "");
    EXPECT_EQ(PlayerPrefs::SaveCount(), saves + 1);
    EXPECT_TRUE(Application::isPaused());
    EXPECT_EQ(Run(d, {"resume"}), "");
    EXPECT_FALSE(Application::isPaused());
    // Called directly for its result: false tells the caller to stop feeding commands.
    EXPECT_FALSE(d.Execute("quit")) << "the game has quit";
    EXPECT_EQ(watcher->messages, (std::vector<std::string>{"pause", "resume", "quit"}));
    // One save came from the pause and one from the quit, so resuming saved nothing.
    EXPECT_EQ(PlayerPrefs::SaveCount(), saves + 2);
    // Taken after the quit, so frames stepped while quitting would not count against the check
    // below.
    const int updates = watcher->updates;
    Run(d, {"frames 5"});
    EXPECT_EQ(watcher->updates, updates) << "no frames after quitting";
}

}  // namespace
