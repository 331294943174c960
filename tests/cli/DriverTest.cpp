// The `tollvane` program, run as a user runs it: options, scripts, errors and saving.

#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <thread>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <nlohmann/json.hpp>

namespace fs = std::filesystem;

namespace {

struct Outcome {
    // Stays -1 when the program did not end by a normal exit, so it can't be mistaken for a real
    // exit code.
    int exitCode = -1;
    std::string out, err;
};

class DriverTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A writable array, not a pointer to a literal, because mkdtemp writes the unique name
        // over the X's.
        char tmpl[] = "/tmp/tollvane-cli-XXXXXX";
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        binary_ = fs::path(TOLLVANE_BINARY_DIR) / "tollvane";
        ASSERT_TRUE(fs::exists(binary_)) << binary_;
    }
    void TearDown() override { fs::remove_all(dir_); }

    // Returns the bytes unchanged; a file that can't be opened reads as an empty string.
    static std::string Slurp(const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    // Makes one shell word of any text. Nothing can be escaped inside single quotes, so a quote
    // closes the string, adds an escaped quote and opens it again: it's becomes 'it'\''s'.
    static std::string Quote(const std::string& s) {
        std::string q = "'";
        for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
        return q + "'";
    }
    // Runs the program with `args`; `stdinText` is fed on standard input.
    Outcome Exec(const std::string& args, const std::string& stdinText = "") {
        // The same names serve every run, so a second Exec in a test overwrites the files of the
        // first; the Outcome holds copies.
        const fs::path in = dir_ / "stdin.txt", out = dir_ / "stdout.txt", err = dir_ / "stderr.txt";
        // The temporary stream closes at the end of the statement, so the text is on disk before
        // the program starts.
        std::ofstream(in) << stdinText;
        // HOME is the test's folder, so a run without --profile writes there and not into the real
        // home. The arguments go to the shell as they are, so callers must quote paths. A hung run
        // is ended by timeout after 120 s.
        const std::string cmd = "cd " + Quote(dir_.string()) + " && HOME=" + Quote(dir_.string()) +
                                " XDG_DATA_HOME= timeout 120 " + Quote(binary_.string()) + " " + args + " <" +
                                Quote(in.string()) + " >" + Quote(out.string()) + " 2>" + Quote(err.string());
        const int status = std::system(cmd.c_str());
        Outcome r;
        // The exit status inside the wait status has a meaning only after a normal exit.
        r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        r.out = Slurp(out);
        r.err = Slurp(err);
        return r;
    }
    // Always writes the same file, so a test can hold one script at a time.
    fs::path Script(const std::string& text) {
        const fs::path p = dir_ / "script.txt";
        std::ofstream(p) << text;
        return p;
    }
    // Only names the folder; nothing here creates it, which lets a test check that the program
    // does.
    fs::path Profile() const { return dir_ / "profile"; }
    std::string PlayArgs(const fs::path& script) const {
        return "play --profile " + Quote(Profile().string()) + " --script " + Quote(script.string());
    }
    // The saved preferences in the profile folder, as a JSON document (null when none).
    nlohmann::json Saved() const {
        const fs::path f = Profile() / "prefs.json";
        // A null document fails the is_object() checks, so a missing file shows up as a failed
        // expectation, not an exception. A file that isn't valid JSON does throw, from parse.
        if (!fs::exists(f)) return nullptr;
        return nlohmann::json::parse(Slurp(f));
    }
    // Counts lines that begin with the prefix: searching backwards from position 0 can match
    // nowhere else.
    static int CountLines(const std::string& text, const std::string& prefix) {
        std::istringstream in(text);
        std::string line;
        int n = 0;
        while (std::getline(in, line)) n += line.rfind(prefix, 0) == 0;
        return n;
    }

    fs::path dir_, binary_;
};

TEST_F(DriverTest, HelpExplainsTheOptionsAndEveryCommand) {
    const Outcome r = Exec("--help");
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_NE(r.out.find("usage: tollvane play [--profile DIR] [--script FILE] [--fps N]"), std::string::npos) << r.out;
    for (const char* word : {"--profile", "--script", "--fps", "frames N", "wait S", "click NAME", "key down|up|tap",
                             "scene NAME|INDEX", "pause", "resume", "quit", "'#' starts a comment"})
        EXPECT_NE(r.out.find(word), std::string::npos) << word;
    EXPECT_EQ(Exec("play --help").exitCode, 0);
}

TEST_F(DriverTest, UnknownCommandsAndBadArgumentsGetAnErrorLineAndTheGameGoesOn) {
    const Outcome r = Exec(PlayArgs(Script("# a comment line\n"
                                       "\n"
                                       "fly to the moon\n"
                                       "frames x\n"
                                       "frames 2   # trailing comment\n"
                                       "key tap NoSuchKey\n"
                                       "key press H\n"
                                       "scene NoSuchScene\n"
                                       "click NoSuchButton\n"
                                       "wait 0.5\n"
                                       "coins\n")));
    EXPECT_EQ(r.exitCode, 1) << "a failed line fails the run: " << r.err;
    EXPECT_NE(r.out.find("error: line 3: unknown command 'fly'"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("error: line 4: frames takes one whole number"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("error: line 6: unknown key 'NoSuchKey'"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("error: line 7:"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("error: line 8:"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("error: line 9:"), std::string::npos) << r.out;
    EXPECT_EQ(CountLines(r.out, "error: "), 6) << r.out;
    EXPECT_EQ(CountLines(r.out, "coins "), 1) << r.out;  // the last line still ran
    // A run with failed lines still saves when it ends.
    EXPECT_TRUE(Saved().is_object());
}

TEST_F(DriverTest, TheEndOfTheScriptQuitsAndSavesIntoTheProfileFolder) {
    // Makes sure that the file found below, and its folder, came from this run.
    ASSERT_FALSE(fs::exists(Profile()));
    const Outcome r = Exec(PlayArgs(Script("frames 3\n")));
    EXPECT_EQ(r.exitCode, 0) << r.err;
    const auto doc = Saved();
    ASSERT_TRUE(doc.is_object()) << "no prefs.json in " << Profile();
    EXPECT_EQ(doc.value("format", ""), "tollvane-preferences");
}

TEST_F(DriverTest, CommandsFromStandardInputAndQuitEndsThem) {
    // Without --script the commands come from standard input. If "bogus" were read after the quit,
    // it would print an error and turn the exit code into 1.
    const Outcome r = Exec("play --profile " + Quote(Profile().string()), "frames 1\nquit\nbogus\n");
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(CountLines(r.out, "error: "), 0) << r.out;  // nothing after quit is read
    EXPECT_TRUE(Saved().is_object());
}

TEST_F(DriverTest, AtATerminalCommandsAreReadAsTheyComeAndTheEndOfInputQuits) {
    // Interactive play: the game runs on the wall clock and reads lines as they are typed.
    int master = -1;
    // The child gets a terminal as its standard input, output and error, which a pipe or file
    // would not give it; the parent talks to it through master.
    const pid_t pid = ::forkpty(&master, nullptr, nullptr, nullptr);
    ASSERT_GE(pid, 0);
    // Only the child comes in here. execl returns only on failure, and _exit then ends the copy at
    // once, so it can't go on running the tests as a second process.
    if (pid == 0) {
        ::setenv("HOME", dir_.c_str(), 1);
        ::execl(binary_.c_str(), binary_.c_str(), "play", "--profile", Profile().c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    // Gathers what the program prints for the given time, and does not return early when text
    // arrives. Polling in steps of 20 ms keeps a silent program from blocking it past the
    // deadline; a failed or empty read, as after the program has gone, ends it sooner.
    auto readFor = [&](int ms) {
        std::string got;
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (std::chrono::steady_clock::now() < until) {
            pollfd p{master, POLLIN, 0};
            if (::poll(&p, 1, 20) > 0) {
                char buf[512];
                const ssize_t n = ::read(master, buf, sizeof buf);
                if (n <= 0) break;
                got.append(buf, static_cast<std::size_t>(n));
            }
        }
        return got;
    };
    readFor(300);  // the game is running before any command
    const std::string typed = "bogus\n";
    ASSERT_EQ(::write(master, typed.data(), typed.size()), static_cast<ssize_t>(typed.size()));
    const std::string answer = readFor(1500);
    // The terminal echoes what is typed, so finding "bogus" alone would prove nothing; the whole
    // error text can come only from the program.
    EXPECT_NE(answer.find("unknown command 'bogus'"), std::string::npos) << answer;
    // Ctrl-D means end of input only at the start of a line, and the newline sent before it
    // provides that.
    ASSERT_EQ(::write(master, "\x04", 1), 1);  // end of input at a terminal
    readFor(500);
    int status = 0;
    // Waits up to 100 times 50 ms, about 5 s. With WNOHANG, waitpid returns 0 as long as the child
    // runs, and its pid once it has ended.
    for (int i = 0; i < 100 && ::waitpid(pid, &status, WNOHANG) == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // If the loop already collected the child, this call returns -1 and leaves status as it was. A
    // 0 here means that the child still runs, so it is killed and collected before the test fails.
    if (::waitpid(pid, &status, WNOHANG) == 0) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
        FAIL() << "the game did not quit at the end of the input";
    }
    ::close(master);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << "the typed line failed";
    EXPECT_TRUE(Saved().is_object());
}

TEST_F(DriverTest, TheDefaultProfileFolderIsUnderHome) {
    // No --profile is given, so the folder follows from HOME, which Exec sets to the test's
    // folder.
    const Outcome r = Exec("play --script " + Quote(Script("frames 1\n").string()));
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_TRUE(fs::exists(dir_ / ".local/share/tollvane/prefs.json"));
}

TEST_F(DriverTest, BadOptionsAreRefusedWithAMessage) {
    struct Case {
        std::string args;
        const char* message;
    };
    // The shell turns '' into an argument that is present but empty, a different case from the
    // missing value of "play --script".
    const Case cases[] = {
        {"fly", "unknown command 'fly'"},
        {"play --speed 3", "unknown option '--speed'"},
        {"play --script", "--script needs a value"},
        {"play --fps 0", "--fps takes a whole number"},
        {"play --fps many", "--fps takes a whole number"},
        {"play --script /no/such/file.txt", "cannot read script"},
        {"play --profile ''", "--profile needs a folder, not an empty name"},
        {"play --script ''", "--script needs a file, not an empty name"},
        {"play --ads ''", "--ads needs a mode, not an empty name"},
    };
    for (const auto& c : cases) {
        // Standard input is empty here, so an option accepted by mistake would not hang the test:
        // the game would quit at once, with a code other than 2.
        const Outcome r = Exec(c.args);
        // Refused options give 2, apart from the 1 of a run in which a command line failed.
        EXPECT_EQ(r.exitCode, 2) << c.args;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << c.args << ": " << r.err;
    }
    // Every case left the default profile in place, and an accepted run would have created this
    // folder.
    EXPECT_FALSE(fs::exists(dir_ / ".local/share/tollvane")) << "a refused run must not touch the profile";
}

}  // namespace
