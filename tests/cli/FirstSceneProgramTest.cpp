// The program starts in the first scene; `--ads MODE` (or TOLLVANE_ADS) picks
// what the advertising network answers; the `ui` listing shows right-to-left
// labels also in the visual form a plain terminal shows.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

#include "engine/ui/RtlShaper.h"
#include "tests/support/Process.h"
#include "tests/support/Tollvane.h"

namespace {

namespace fs = std::filesystem;
using testing_support::Exit;
using testing_support::Process;
using testing_support::ProcessOptions;

// Runs the program as a child process, feeds it a short script and checks its exit code and both
// output streams. Tests go through Play, which starts the process on a profile folder inside dir,
// writes the script, closes the input and waits up to a minute. Runs within one test share that
// profile unless the test deletes it in between, so saved state can carry over. SetUp and TearDown
// clear the folder around each test.
class FirstSceneProgram : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test programs that run at the same time in separate folders.
        dir = fs::temp_directory_path() / ("tollvane-first-scene-" + std::to_string(::getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }
    Exit Play(std::vector<std::string> extra, const std::string& input, ProcessOptions options = {}) {
        std::vector<std::string> argv{testing_support::TollvaneBinary().string(), "play", "--profile",
                                      (dir / "profile").string()};
        argv.insert(argv.end(), extra.begin(), extra.end());
        auto p = Process::Start(argv, options);
        p->Write(input);
        // End of file is what ends a script without `quit`; with the input left open the program
        // would wait for more commands until the time limit.
        p->CloseInput();
        return p->Wait(std::chrono::seconds(60));
    }
    fs::path dir;
};

TEST_F(FirstSceneProgram, AdsModesTable) {
    struct Case {
        const char* mode;
        const char* script;
        std::vector<const char*> out;     // lines expected on standard output
        std::vector<const char*> absent;  // texts that must not be there
    };
    const Case cases[] = {
        {"ok", "frames 5\ncoins\nclick RewardedVideoButton\nframes 4\ncoins\nui\n",
         {"coins 5000", "coins 6000", "button \"CloseRewardPanelButton\" interactable=True"},
         {"error:"}},
        {"init-fail", "frames 2\nui\nframes 6\nui\n",
         {"text \"AdsStatusText\" \"Morvik: initialisation failed, no answer from the ad network\"",
          "button \"RewardedVideoButton\" interactable=True"},
         {}},
        {"no-fill", "frames 5\nclick RewardedVideoButton\nframes 4\ncoins\nui\n",
         {"coins 5000", "button \"CloseRewardErrorButton\" interactable=True", "text \"AdsStatusText\" \"no fill\"",
          "text \"BannerText\" \"\"\n"},
         {}},
        {"no-reward", "frames 5\nclick RewardedVideoButton\nframes 4\ncoins\nui\n", {"coins 5000"},
         {"CloseRewardPanelButton", "CloseRewardErrorButton"}},
    };
    for (const Case& c : cases) {
        // The ok case ends with 6000 coins, and a balance saved there could spoil the "coins 5000"
        // expected by the cases after it.
        fs::remove_all(dir / "profile");
        const Exit e = Play({"--ads", c.mode}, c.script);
        ASSERT_EQ(e.code, 0) << c.mode << e.err;
        // This is a substring search over the whole output, so neither the order nor the number of
        // matches is checked.
        for (const char* line : c.out) EXPECT_NE(e.out.find(line), std::string::npos) << c.mode << ": " << line << "\n" << e.out;
        for (const char* text : c.absent) EXPECT_EQ(e.out.find(text), std::string::npos) << c.mode << ": " << text;
        // The search covers both listings of init-fail, so an empty banner text in either one
        // fails the case.
        if (std::string(c.mode) != "no-fill") {
            EXPECT_EQ(e.out.find("text \"BannerText\" \"\"\n"), std::string::npos) << c.mode << ": the banner shows";
        }
        for (const char* secret : {"tollvanemorvik", "5f00e25624dcd203f083a6d2", "8de3af5c162f380b0a0ae046"})
            EXPECT_EQ(e.err.find(secret), std::string::npos) << "the key and zone ids are never logged";
    }
}

TEST_F(FirstSceneProgram, AnUnknownModeFailsWithOneLine) {
    const Exit e = Play({"--ads", "sometimes"}, "");
    EXPECT_EQ(e.code, 2);
    EXPECT_EQ(e.err, "tollvane: --ads takes one of ok, init-fail, no-fill, no-reward (not 'sometimes')\n");
    ProcessOptions env;
    env.env["TOLLVANE_ADS"] = "no-fill";
    // The option is left out here, so the variable alone picks the mode.
    const Exit fromEnv = Play({}, "frames 5\nclick RewardedVideoButton\nframes 4\nui\n", env);
    EXPECT_NE(fromEnv.out.find("\"no fill\""), std::string::npos) << fromEnv.out;
}

TEST_F(FirstSceneProgram, UiListsRightToLeftLabelsInBothForms) {
    const Exit e = Play({}, "frames 1\nui\n");
    ASSERT_EQ(e.code, 0) << e.err;
    const std::string label = "شروع رانندگی";
    // The expected visual form comes from the shaper itself, so this checks how the listing is put
    // together, not the shaping.
    EXPECT_NE(e.out.find("text \"DriveButton\" \"" + label + "\" visual \"" + engine::RtlShaper::Fix(label, true, false) +
                         "\""),
              std::string::npos)
        << e.out;
    // The line break right after the closing quotes proves that nothing follows the text.
    EXPECT_NE(e.out.find("text \"AdsStatusText\" \"\"\n"), std::string::npos) << "no visual form for an empty text";
}

}  // namespace
