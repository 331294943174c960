// The options of `tollvane play` and `tollvane host`, read by one parser: a
// refused option is one line and exit status 2, and --help anywhere is the help.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/Process.h"
#include "tests/support/Tollvane.h"

namespace {

using testing_support::Exit;
using testing_support::Process;

// Blocks until the program has ended, for at most 60 seconds, so a caller gets the exit status and
// both streams in one finished value. The binary's path goes in first because it takes the place
// of argv[0]; args then start at the subcommand.
Exit Tollvane(const std::vector<std::string>& args) {
    std::vector<std::string> argv{testing_support::TollvaneBinary().string()};
    argv.insert(argv.end(), args.begin(), args.end());
    testing_support::ProcessOptions o;
    o.pipeInput = false;
    o.env["HOME"] = std::filesystem::temp_directory_path().string();  // a refused run touches no profile anyway
    return Process::Start(argv, o)->Wait(std::chrono::seconds(60));
}

TEST(Options, ARefusedOptionIsOneLineAndExitStatusTwo) {
    struct Case {
        std::vector<std::string> args;
        const char* line;
    };
    // The range message also answers a wrong notation: 1e3 would be 1000, which is in range, yet
    // it is refused. An unknown option is named as such with or without a value after it, and the
    // hint depends on the subcommand.
    const Case cases[] = {
        {{"host", "--port", "70000"}, "tollvane: --port takes a whole number from 0 to 65535\n"},
        {{"host", "--port", "0x50"}, "tollvane: --port takes a whole number from 0 to 65535\n"},
        {{"host", "--fps", "0"}, "tollvane: --fps takes a whole number from 1 to 1000\n"},
        {{"host", "--port"}, "tollvane: --port needs a value (try tollvane host --help)\n"},
        {{"host", "--speed", "3"}, "tollvane: unknown option '--speed' (try tollvane host --help)\n"},
        {{"host", "--speed"}, "tollvane: unknown option '--speed' (try tollvane host --help)\n"},
        {{"play", "--fps", "1e3"}, "tollvane: --fps takes a whole number from 1 to 1000\n"},
        {{"play", "--profile"}, "tollvane: --profile needs a value (try tollvane --help)\n"},
        {{"play", "--speed"}, "tollvane: unknown option '--speed' (try tollvane --help)\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args[0] + " " + c.args[1]);
        const Exit e = Tollvane(c.args);
        EXPECT_EQ(e.code, 2);
        EXPECT_EQ(e.out, "");
        EXPECT_EQ(e.err, c.line);
    }
    const Exit bind = Tollvane({"host", "--bind", "nowhere"});
    EXPECT_EQ(bind.code, 2);
    // rfind with position 0 can match only at the start, so this is a prefix check that leaves the
    // rest of the line open.
    EXPECT_EQ(bind.err.rfind("tollvane: --bind: ", 0), 0u) << bind.err;
}

TEST(Options, HelpAnywhereAmongTheOptionsIsTheHelp) {
    // Two of these lists hold an option that alone would give status 2, and the help comes after
    // it, so the parser may not stop at the first bad option.
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"host", "--port", "1", "--help"}, {"host", "--speed", "-h"}, {"play", "--fps", "0", "--help"}}) {
        SCOPED_TRACE(args[0] + " " + args[1]);
        const Exit e = Tollvane(args);
        EXPECT_EQ(e.code, 0) << e.err;
        EXPECT_EQ(e.out.rfind("usage: tollvane " + std::string(args[0] == "host" ? "host" : "play"), 0), 0u) << e.out;
    }
}

}  // namespace
