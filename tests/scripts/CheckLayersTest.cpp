// scripts/check-layers on small trees of its own: which includes it lets
// through, which it refuses, and how it names them.

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/Process.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A tree with the script in its scripts/ folder and the given files, each a
// list of the paths it includes (one include a line, from line 1).
class CheckLayersTest : public ::testing::Test {
protected:
    using Files = std::vector<std::pair<std::string, std::vector<std::string>>>;
    // The process id in the folder name keeps test programs that run side by side out of each
    // other's tree. The first remove_all clears what an earlier process with the same id may have
    // left; copy_file would throw on a script already there.
    void SetUp() override {
        root_ = fs::temp_directory_path() / ("tollvane-check-layers-" + std::to_string(::getpid()));
        fs::remove_all(root_);
        fs::create_directories(root_ / "scripts");
        fs::copy_file(fs::path(TOLLVANE_SOURCE_DIR) / "scripts" / "check-layers", root_ / "scripts" / "check-layers");
        for (const char* top : {"engine", "game", "content", "cli", "tests"}) fs::create_directories(root_ / top);
    }
    void TearDown() override { fs::remove_all(root_); }

    testing_support::Exit Check(const Files& files) {
        for (const auto& [path, includes] : files) {
            fs::create_directories((root_ / path).parent_path());
            std::ofstream out(root_ / path);
            for (const auto& inc : includes) out << "#include \"" << inc << "\"\n";
        }
        // bash gets its full path because Process::Start looks nothing up in PATH, and being
        // handed the script as an argument it needs no execute permission on the copy.
        auto p = testing_support::Process::Start({"/bin/bash", (root_ / "scripts" / "check-layers").string()});
        // A script that hangs is killed after 30 s and comes back with timedOut set, so the test
        // fails instead of blocking.
        return p->Wait(30s);
    }

    fs::path root_;
};

// One tree holds all the allowed cases, so a single wrong refusal fails the test and e.err names
// it. Among them are an area including its own headers, engine/Engine.h used from engine/core, the
// cli reaching down to content, game and engine, and a test reaching engine/core through a helper.
TEST_F(CheckLayersTest, IncludesDownTheLayersPass) {
    const auto e = Check({
        {"engine/Engine.h", {"engine/core/World.h", "engine/math/Math.h"}},
        {"engine/core/World.cpp", {"engine/core/World.h", "engine/math/Math.h", "engine/Engine.h"}},
        {"engine/ui/Button.cpp", {"engine/render/Texture2D.h", "engine/core/World.h"}},
        {"engine/capture/Shot.cpp", {"engine/ui/GUI.h", "engine/physics/Collider.h", "engine/prefs/PlayerPrefs.h"}},
        {"game/cargo/BAR.cpp", {"game/truck/Lights.h", "engine/vehicle/Car.h"}},
        {"content/Game.cpp", {"game/cargo/BAR.h", "engine/ui/Button.h"}},
        {"cli/Driver.cpp", {"content/Game.h", "game/net/Session.h", "engine/input/Input.h"}},
        {"tests/engine/input/InputTest.cpp", {"engine/input/Input.h", "tests/engine/core/Recorder.h",
                                              "tests/support/CoreWorldTest.h"}},
        {"tests/support/CoreWorldTest.h", {"engine/Engine.h"}},
        {"tests/support/Process.cpp", {"tests/support/Process.h"}},
        {"tests/content/PanelTest.cpp", {"tests/game/cargo/Rig.h", "content/Game.h"}},
    });
    EXPECT_EQ(e.code, 0) << e.err;
    // A passing run must also be silent, so a warning with exit code 0 fails here.
    EXPECT_EQ(e.err, "");
}

// Each case is a tree with exactly one refusal, which lets the loop compare the first line of
// standard error whole and expect a count of 1.
TEST_F(CheckLayersTest, AnIncludeUpOrBesideALayerIsRefusedWithItsFileLineAndLayers) {
    struct Case {
        Files files;
        std::string message;  // the one line expected on standard error, without "check-layers: "
    };
    // The layer in a message isn't always the folder in the path: engine/Engine.h counts as
    // engine/core, so engine/math may not include it. An area missing from the script's order,
    // here engine/lidar, is refused even for an include of engine/core.
    const Case cases[] = {
        {{{"engine/core/World.cpp", {"engine/core/World.h", "engine/input/Input.h"}}},
         "engine/core/World.cpp:2: includes \"engine/input/Input.h\": engine/input stands above engine/core"},
        {{{"engine/physics/Body.cpp", {"engine/prefs/PlayerPrefs.h"}}},
         "engine/physics/Body.cpp:1: includes \"engine/prefs/PlayerPrefs.h\": engine/prefs stands beside engine/physics"},
        {{{"engine/math/Math.h", {"engine/Engine.h"}}},
         "engine/math/Math.h:1: includes \"engine/Engine.h\": engine/core stands above engine/math"},
        {{{"engine/render/Camera.cpp", {"engine/ui/GUI.h"}}},
         "engine/render/Camera.cpp:1: includes \"engine/ui/GUI.h\": engine/ui stands above engine/render"},
        {{{"engine/physics/Body.cpp", {"game/cargo/BAR.h"}}},
         "engine/physics/Body.cpp:1: includes \"game/cargo/BAR.h\": game stands above engine/physics"},
        {{{"game/cargo/BAR.cpp", {"engine/core/World.h", "content/trucks/Chassis.h"}}},
         "game/cargo/BAR.cpp:2: includes \"content/trucks/Chassis.h\": content stands above game"},
        {{{"content/Game.cpp", {"cli/Driver.h"}}},
         "content/Game.cpp:1: includes \"cli/Driver.h\": cli stands above content"},
        {{{"engine/core/World.cpp", {"tests/support/WorldTest.h"}}},
         "engine/core/World.cpp:1: includes \"tests/support/WorldTest.h\": only tests include what tests/ holds"},
        {{{"engine/lidar/Scan.cpp", {"engine/core/World.h"}}},
         "engine/lidar/Scan.cpp:1: includes \"engine/core/World.h\": engine/lidar has no place in the engine's "
         "order (scripts/check-layers)"},
        // Tests stand where their folder does.
        {{{"tests/engine/core/LifecycleTest.cpp", {"engine/core/World.h", "engine/prefs/PlayerPrefs.h"}}},
         "tests/engine/core/LifecycleTest.cpp:2: includes \"engine/prefs/PlayerPrefs.h\": engine/prefs stands above "
         "engine/core"},
        {{{"tests/game/truck/CruiseTest.cpp", {"content/trucks/Chassis.h"}}},
         "tests/game/truck/CruiseTest.cpp:1: includes \"content/trucks/Chassis.h\": content stands above game"},
        {{{"tests/game/cargo/BarTest.cpp", {"tests/content/driving/Rig.h"}}},
         "tests/game/cargo/BarTest.cpp:1: includes \"tests/content/driving/Rig.h\": content stands above game"},
        // A shared helper is seen through, to what it includes itself.
        {{{"tests/support/WorldTest.h", {"tests/support/CoreWorldTest.h", "engine/prefs/PlayerPrefs.h"}},
          {"tests/support/CoreWorldTest.h", {"engine/Engine.h"}},
          {"tests/engine/physics/PhysicsTest.cpp", {"engine/physics/Physics.h", "tests/support/WorldTest.h"}}},
         "tests/engine/physics/PhysicsTest.cpp:2: includes \"engine/prefs/PlayerPrefs.h\" (through "
         "tests/support/WorldTest.h): engine/prefs stands beside engine/physics"},
        {{{"tests/support/Rig.h", {"tests/support/Deep.h"}},
          {"tests/support/Deep.h", {"game/cargo/BAR.h"}},
          {"tests/engine/ui/ButtonTest.cpp", {"tests/support/Rig.h"}}},
         "tests/engine/ui/ButtonTest.cpp:1: includes \"game/cargo/BAR.h\" (through tests/support/Rig.h -> "
         "tests/support/Deep.h): game stands above engine/ui"},
        {{{"tests/support/Process.cpp", {"tests/support/Process.h", "engine/core/Platform.h"}}},
         "tests/support/Process.cpp:2: includes \"engine/core/Platform.h\": a helper source linked into every test "
         "program includes no layer"},
    };
    for (const Case& c : cases) {
        // The cases share the same EXPECT lines, so the trace is what tells which of them failed.
        SCOPED_TRACE(c.message);
        // gtest calls SetUp and TearDown once for the whole test, not per case. Without this fresh
        // tree the files of the case before would remain, and the second case would report 2
        // includes instead of 1.
        TearDown();
        SetUp();
        const auto e = Check(c.files);
        EXPECT_EQ(e.code, 1);
        // Takes the first line with its newline. When there is no output, find gives npos, npos +
        // 1 wraps to 0 and the substring is empty, so the comparison fails as it should.
        EXPECT_EQ(e.err.substr(0, e.err.find('\n') + 1), "check-layers: " + c.message + "\n");
        EXPECT_NE(e.err.find("1 include(s) point up a layer"), std::string::npos) << e.err;
    }
}

// A.h and B.h include each other, so a search that didn't remember where it had been would go B,
// A, B without end and run into the 30 s limit of Check.
TEST_F(CheckLayersTest, EveryRefusalIsReportedAndHelpersIncludingEachOtherEndTheirSearch) {
    const auto e = Check({
        {"tests/support/A.h", {"tests/support/B.h", "engine/prefs/PlayerPrefs.h"}},
        {"tests/support/B.h", {"tests/support/A.h"}},
        {"tests/engine/core/OneTest.cpp", {"tests/support/B.h"}},
        {"engine/core/Two.cpp", {"engine/input/Input.h"}},
    });
    EXPECT_EQ(e.code, 1);
    EXPECT_NE(e.err.find("tests/engine/core/OneTest.cpp:1: includes \"engine/prefs/PlayerPrefs.h\""),
              std::string::npos)
        << e.err;
    EXPECT_NE(e.err.find("engine/core/Two.cpp:1: includes \"engine/input/Input.h\""), std::string::npos) << e.err;
    // The two are OneTest.cpp and Two.cpp; the include in A.h itself isn't counted as a third,
    // because a shared helper is judged through the tests that use it.
    EXPECT_NE(e.err.find("2 include(s) point up a layer"), std::string::npos) << e.err;
}

}  // namespace
