// The `tollvane` program as a process: signals, a closed standard output, the
// exit status, the checks at start, and what goes to which stream.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>

#include <nlohmann/json.hpp>

#include "tests/support/Process.h"
#include "tests/support/Tollvane.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing_support::Exit;
using testing_support::Process;
using testing_support::StartTollvane;

namespace {

// Each test gets its own folder under /tmp, and the profile is a path inside it that the fixture
// does not create, so a first start finds no saved preferences. Tests start the real binary on
// that profile, then compare its exit status, its two streams and the prefs.json it leaves behind.
class ProgramTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the final name over the X's, so this has to be a writable array and not a
        // pointer to a literal.
        char tmpl[] = "/tmp/tollvane-program-XXXXXX";
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
    }
    void TearDown() override {
        std::error_code ec;
        // One test takes write permission away from this folder; it is given back first so that
        // the removal can go through. In the other tests the folder does not exist, and ec takes
        // that error instead of an exception.
        fs::permissions(dir_ / "locked", fs::perms::owner_all, ec);
        fs::remove_all(dir_, ec);
    }
    fs::path Profile() const { return dir_ / "profile"; }
    fs::path Write(const std::string& name, const std::string& text) const {
        // The temporary stream closes at the end of this statement, so the text is in the file
        // before the path is returned. An existing file of that name is overwritten.
        std::ofstream(dir_ / name) << text;
        return dir_ / name;
    }
    // Gives JSON null when there is no file and a discarded value when the text does not parse,
    // because the last argument turns exceptions off. is_object() is false for both, so that one
    // check tells a test that a readable document was saved.
    nlohmann::json Saved() const {
        std::ifstream in(Profile() / "prefs.json");
        if (!in) return nullptr;
        std::stringstream ss;
        ss << in.rdbuf();
        return nlohmann::json::parse(ss.str(), nullptr, false);
    }
    // Counts newline characters, so a last line without its newline is not counted.
    static int Lines(const std::string& text) {
        int n = 0;
        for (char c : text) n += c == '\n';
        return n;
    }
    fs::path dir_;
};

TEST_F(ProgramTest, QuitSignalsEndTheGameAsQuitDoesEvenInTheMiddleOfAWait) {
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(sigabbrev_np(sig));
        // Without this, the second and third signals would find the preferences saved by the run
        // before, and the check of the saved file could pass on an old one.
        fs::remove_all(Profile());
        auto p = StartTollvane(Profile());
        // A wait of an hour of game time would run for minutes; the signal ends it at once.
        ASSERT_TRUE(p->Write("scene Driving\nframes 5\ncoins\nwait 3600\ncoins\n"));
        ASSERT_TRUE(p->WaitFor("coins ", 60s)) << p->Err();
        // The first answer shows that the script has come as far as `coins`; the short sleep lets
        // the program get into the long wait, so that the signal lands there.
        std::this_thread::sleep_for(100ms);
        p->Signal(sig);
        const Exit e = p->Wait(60s);
        EXPECT_FALSE(e.timedOut);
        // Zero here means that the program ended by its own exit. The default action of each of
        // these signals would have killed it and left no chance to save.
        EXPECT_EQ(e.signal, 0);
        EXPECT_EQ(e.code, 0) << e.err;
        EXPECT_EQ(e.out, "coins 5000\n") << "nothing runs after the signal";
        // sigabbrev_np gives the name without its SIG prefix, so for SIGINT the expected text is
        // "tollvane: INT received; quitting".
        EXPECT_NE(e.err.find(std::string("tollvane: ") + sigabbrev_np(sig) + " received; quitting"), std::string::npos)
            << e.err;
        // Quitting saved the truck where it stood, as `quit` does.
        EXPECT_NE(e.err.find("Car position saved"), std::string::npos) << e.err;
        const auto doc = Saved();
        ASSERT_TRUE(doc.is_object());
        EXPECT_EQ(doc.value("format", ""), "tollvane-preferences");
    }
}

TEST_F(ProgramTest, ASignalWhileWaitingForInputQuitsAndSaves) {
    auto p = StartTollvane(Profile());
    ASSERT_TRUE(p->Write("coins\n"));
    // Once the answer is there, the only command has been used up, so the program has gone back to
    // its input, where nothing more is coming.
    ASSERT_TRUE(p->WaitFor("coins ", 60s));
    p->Signal(SIGTERM);  // the program is blocked reading its standard input
    const Exit e = p->Wait(60s);
    EXPECT_FALSE(e.timedOut);
    EXPECT_EQ(e.code, 0) << e.err;
    EXPECT_TRUE(Saved().is_object());
}

TEST_F(ProgramTest, AClosedStandardOutputQuitsCleanlyAndSaves) {
    testing_support::ProcessOptions o;
    o.unreadOutput = true;
    auto p = StartTollvane(Profile(), {"--script", Write("s.txt", "scene Driving\nframes 2\ncoins\nwait 3600\n").string()}, o);
    const Exit e = p->Wait(60s);
    EXPECT_FALSE(e.timedOut) << "the hour-long wait after the failed answer must not run";
    EXPECT_EQ(e.signal, 0) << "no death by SIGPIPE";
    // Status 1 although the save worked: the lost output alone makes the run a failure, while a
    // quit by signal gives 0.
    EXPECT_EQ(e.code, 1);
    EXPECT_NE(e.err.find("tollvane: cannot write to standard output; quitting"), std::string::npos) << e.err;
    EXPECT_NE(e.err.find("Car position saved"), std::string::npos) << e.err;
    EXPECT_TRUE(Saved().is_object());
}

TEST_F(ProgramTest, AQuitSaveThatFailsGivesANonZeroExit) {
    // A folder where the file should be makes the rename fail for every user, root included.
    auto p = StartTollvane(Profile());
    ASSERT_TRUE(p->Write("frames 2\ncoins\n"));
    // The answer proves that the start is over. If the folder stood there earlier, the check at
    // start would refuse the profile with status 2 and no quit save would be tried.
    ASSERT_TRUE(p->WaitFor("coins ", 60s));
    // fs::remove returns false without throwing when the file is missing, so this works whether or
    // not the program has saved yet.
    fs::remove(Profile() / "prefs.json");
    fs::create_directory(Profile() / "prefs.json");
    ASSERT_TRUE(p->Write("quit\n"));
    const Exit e = p->Wait(60s);
    EXPECT_EQ(e.code, 1) << e.err;
    EXPECT_NE(e.err.find("PlayerPrefs: could not save"), std::string::npos) << e.err;
    EXPECT_NE(e.err.find("tollvane: the preferences could not be saved to"), std::string::npos) << e.err;
    EXPECT_TRUE(fs::is_directory(Profile() / "prefs.json"));
}

TEST_F(ProgramTest, AProfileFolderThatCannotHoldThePreferencesIsRefusedAtStart) {
    Write("a-file", "not a folder");
    fs::create_directories(dir_ / "holder" / "prefs.json");
    fs::create_directories(dir_ / "locked");
    // Read and execute without write: the folder can be listed and entered, but no file can be
    // made in it.
    fs::permissions(dir_ / "locked", fs::perms::owner_read | fs::perms::owner_exec);
    struct Case {
        fs::path profile;
        const char* message;
        bool needsNonRoot;  // root writes into a read-only folder anyway
    };
    // A file as the profile and a path below a file fail at different steps, hence the two
    // messages. /proc/self takes no new files from any user, so the write check is still covered
    // when root skips the locked folder.
    const Case cases[] = {
        {dir_ / "a-file", "is not a folder", false},
        {dir_ / "a-file" / "below", "cannot make the profile folder", false},
        {dir_ / "holder", "is not a file, so the preferences cannot be saved", false},
        {dir_ / "locked", "cannot write in the profile folder", true},
        {"/proc/self", "cannot write in the profile folder", false},
    };
    const fs::path script = Write("s.txt", "coins\n");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.profile.string());
        if (c.needsNonRoot && ::geteuid() == 0) continue;
        testing_support::ProcessOptions o;
        o.pipeInput = false;
        auto p = StartTollvane(c.profile, {"--script", script.string()}, o);
        const Exit e = p->Wait(60s);
        EXPECT_EQ(e.code, 2);
        // The script holds `coins`, so an empty output shows that the refusal came before any
        // command ran.
        EXPECT_EQ(e.out, "");
        EXPECT_EQ(Lines(e.err), 1) << e.err;
        EXPECT_EQ(e.err.rfind("tollvane: ", 0), 0u) << e.err;
        EXPECT_NE(e.err.find(c.message), std::string::npos) << e.err;
    }
}

TEST_F(ProgramTest, APreferencesFileThatCannotBeReadStopsTheStartAndIsLeftAsItIs) {
    const std::string store = R"({"entries":{"currency":{"int":777}},"format":"tollvane-preferences","version":1})";
    struct Case {
        const char* name;
        std::function<void(const fs::path&)> make;
        const char* reason;
        bool needsNonRoot;  // root opens any file
    };
    const Case cases[] = {
        // A file that opens and whose first read fails with an I/O error, for every user.
        {"io-error", [](const fs::path& f) { fs::create_symlink("/proc/self/mem", f); }, "Input/output error", false},
        {"no-permission",
         [&](const fs::path& f) {
             std::ofstream(f) << store;
             fs::permissions(f, fs::perms::none);
         },
         "Permission denied", true},
    };
    const fs::path script = Write("s.txt", "frames 2\ncoins\n");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.needsNonRoot && ::geteuid() == 0) continue;
        const fs::path profile = dir_ / c.name;
        fs::create_directories(profile);
        const fs::path f = profile / "prefs.json";
        c.make(f);
        testing_support::ProcessOptions o;
        o.pipeInput = false;
        const Exit e = StartTollvane(profile, {"--script", script.string()}, o)->Wait(60s);
        EXPECT_EQ(e.code, 2);
        EXPECT_EQ(e.out, "") << "the game did not start";
        // The whole of standard error is compared, so the message has to hold the full path and
        // the system's own text for the error, with no other line around it.
        EXPECT_EQ(e.err, "tollvane: cannot read the saved preferences in " + f.string() + ": " + c.reason +
                             "; the file is left as it is\n");
        // The distance to the end iterator is the number of entries. One means that only
        // prefs.json is there, with no renamed copy or temporary file beside it.
        EXPECT_EQ(std::distance(fs::directory_iterator(profile), fs::directory_iterator()), 1) << "nothing moved aside";
        // symlink_status does not follow links. In the first case it reports the link itself,
        // whose mode on Linux is 0777, and in the second the file that still has no permissions.
        EXPECT_EQ(fs::symlink_status(f).permissions(), c.needsNonRoot ? fs::perms::none : fs::perms::all);
        if (c.needsNonRoot) {
            // The owner may change the mode of a file that he cannot read, and the test needs read
            // permission to compare the content.
            fs::permissions(f, fs::perms::owner_read);
            std::ifstream in(f);
            EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), store) << "the progress is still there";
        }
    }

    // A file that was read and is not a preferences file is moved aside: the game starts afresh.
    const fs::path profile = dir_ / "not-preferences";
    fs::create_directories(profile);
    // The closing brace is missing, so this does not parse as JSON. The 5000 coins expected below,
    // and not 777, show that nothing was taken from it.
    std::ofstream(profile / "prefs.json") << "{\"coins\": 777";
    const auto r = testing_support::RunTollvane(profile, script);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "coins 5000\n");
    EXPECT_NE(r.err.find("is not a preferences file"), std::string::npos) << r.err;
    int aside = 0;
    // Each comparison adds 0 or 1, so aside ends as the number of files with that prefix; what
    // follows the prefix is left open.
    for (const auto& entry : fs::directory_iterator(profile))
        aside += entry.path().filename().string().rfind("prefs.json.corrupt-", 0) == 0;
    EXPECT_EQ(aside, 1);
}

TEST_F(ProgramTest, TheExitStatusAndTheFinalMessageFollowTheLastSave) {
    // A folder where the file goes makes saves fail for every user, root included.
    struct Case {
        const char* name;
        const char* whileBlocked;  // run while the saves fail (the first line is line 3)
        const char* afterwards;    // run once they work again; empty: the run ended while they failed
        int code;
        const char* answer;  // the error line on standard output, if any
        bool finalMessage;
    };
    const Case cases[] = {
        {"a scene change's save fails, the quit's succeeds", "scene Driving\nframes 10\nscene Garage\nframes 2\n", "quit\n",
         0, nullptr, false},
        {"a pause's save fails, the quit's succeeds", "pause\nresume\n", "quit\n", 0,
         "error: line 3: the preferences could not be saved to ", false},
        {"the quit's save fails", "scene Driving\nframes 10\nquit\n", "", 1,
         "error: line 5: the preferences could not be saved to ", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(Profile());
        auto p = StartTollvane(Profile());
        ASSERT_TRUE(p->Write("frames 2\ncoins\n"));
        // The swap below has to come after the start, whose check refuses a folder in this place.
        ASSERT_TRUE(p->WaitFor("coins ", 60s)) << p->Err();
        fs::remove(Profile() / "prefs.json");
        fs::create_directory(Profile() / "prefs.json");
        ASSERT_TRUE(p->Write(c.whileBlocked));
        if (*c.afterwards) {
            // The writer thread has tried and failed before the folder goes.
            ASSERT_TRUE(p->WaitFor("PlayerPrefs: could not save", 60s, Process::Stream::Err)) << p->Err();
            // fs::remove deletes a folder only when it is empty, so this also relies on the failed
            // saves having left nothing inside.
            fs::remove(Profile() / "prefs.json");
            ASSERT_TRUE(p->Write(c.afterwards));
        }
        const Exit e = p->Wait(60s);
        EXPECT_EQ(e.code, c.code) << e.out << e.err;
        EXPECT_NE(e.err.find("PlayerPrefs: could not save"), std::string::npos) << "a save did fail: " << e.err;
        if (c.answer) {
            // The newline straight after the path pins the end of the error line: nothing may
            // follow the file name.
            EXPECT_NE(e.out.find(c.answer + (Profile() / "prefs.json").string() + "\n"), std::string::npos) << e.out;
        } else {
            EXPECT_EQ(e.out.find("error:"), std::string::npos) << e.out;
        }
        // Compares two booleans, so it checks both ways: the message must be there when the last
        // save failed and must be absent when a later one succeeded.
        EXPECT_EQ(e.err.find("tollvane: the preferences could not be saved to") != std::string::npos, c.finalMessage)
            << e.err;
        if (*c.afterwards) {
            EXPECT_EQ(Saved().value("format", ""), "tollvane-preferences");
        }
    }
}

TEST_F(ProgramTest, TheScriptMustBeARegularFileOrAPipe) {
    fs::create_directory(dir_ / "a-folder");
    // /dev/zero never reaches an end of file and never yields a newline, so it has to be turned
    // away by its kind before the program tries to read a line.
    for (const fs::path& bad : {dir_ / "a-folder", fs::path("/dev/zero")}) {
        SCOPED_TRACE(bad.string());
        auto p = StartTollvane(Profile(), {"--script", bad.string()});
        const Exit e = p->Wait(60s);
        EXPECT_EQ(e.code, 2);
        EXPECT_NE(e.err.find("is not a regular file or a pipe"), std::string::npos) << e.err;
    }

    const fs::path fifo = dir_ / "commands";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    auto p = StartTollvane(Profile(), {"--script", fifo.string()});
    // The temporary stream closes at the end of this statement. With no writer left the program
    // reads end of file, which ends the script with status 0 even without a `quit`.
    std::ofstream(fifo) << "frames 2\ncoins\n";  // opens once the program opened its end
    const Exit e = p->Wait(60s);
    EXPECT_EQ(e.code, 0) << e.err;
    EXPECT_EQ(e.out, "coins 5000\n");
}

TEST_F(ProgramTest, CoinsPrintsOneCleanLineWhateverTheWalletReports) {
    // This run exists only to make a complete preferences file, which is then edited.
    ASSERT_EQ(testing_support::RunTollvane(Profile(), Write("first.txt", "frames 2\n")).status, 0);
    // A balance that disagrees with its shadow copy makes the wallet print its console lines.
    auto doc = Saved();
    ASSERT_TRUE(doc.is_object());
    // Only the balance is replaced; every other entry keeps its saved value, so the shadow copy no
    // longer agrees with it.
    doc["entries"]["currency"] = {{"int", 12345}};
    std::ofstream(Profile() / "prefs.json") << doc.dump();
    const auto r = testing_support::RunTollvane(Profile(), Write("coins.txt", "frames 2\ncoins\n"));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "coins 5000\n");
    // The newlines on both sides demand a whole line of its own. Together with the exact match
    // above, this shows that the wallet's text goes to standard error and the answer stays a
    // single line.
    EXPECT_NE(r.err.find("\ngold12345\n"), std::string::npos) << r.err;
}

TEST_F(ProgramTest, FuelTakesPlainDecimalLitresOnly) {
    // 0x10 would be 16 litres and 1e-50 almost none, so it is their notation that gets them
    // refused. The errors do not stop the script: `truck` still answers with the 16.5 litres set
    // after them, and the failures show up in the final status of 1.
    const auto r = testing_support::RunTollvane(
        Profile(), Write("s.txt", "scene Driving\nframes 10\nfuel 0x10\nfuel 1e-50\nfuel 16.5\ntruck\n"));
    EXPECT_EQ(r.status, 1);
    // Position 0 makes this the very first output, so `scene` and `frames` print nothing.
    EXPECT_EQ(r.out.rfind("error: line 3: fuel takes the litres, from 0 to ", 0), 0u) << r.out;
    EXPECT_NE(r.out.find("\nerror: line 4: fuel takes the litres, from 0 to "), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\ntruck fuel 16.50/"), std::string::npos) << r.out;
}

TEST_F(ProgramTest, StatusShowsCoinsTruckTrailerAndMission) {
    // The scripted first delivery up to the hitch: back onto the trailer, stop, pick the destination.
    const fs::path script = Write("s.txt",
                                  "scene Driving\n"
                                  "frames 10\n"
                                  "status\n"
                                  "engine on\n"
                                  "drive 0 0.4 0\n"
                                  "wait 2\n"
                                  "drive 0 0 0\n"
                                  "wait 3\n"
                                  "status\n"
                                  "click DestinationButton1\n"
                                  "frames 2\n"
                                  "status\n");
    const auto r = testing_support::RunTollvane(Profile(), script);
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    std::istringstream out(r.out);
    std::string line;
    std::vector<std::string> lines;
    while (std::getline(out, line)) lines.push_back(line);
    ASSERT_EQ(lines.size(), 12u) << r.out;
    EXPECT_EQ(lines[0], "status coins 5000");
    EXPECT_EQ(lines[1].rfind("status truck Sorna440(Clone) at (", 0), 0u) << lines[1];
    EXPECT_NE(lines[1].find(" km/h engine off"), std::string::npos) << lines[1];
    EXPECT_EQ(lines[2], "status trailer none");
    EXPECT_EQ(lines[3], "status mission none");
    EXPECT_EQ(lines[5].find("engine off"), std::string::npos) << lines[5];
    EXPECT_EQ(lines[6].rfind("status trailer 1 Trailer 1 at (", 0), 0u) << lines[6];
    EXPECT_NE(lines[6].find(") rotation ("), std::string::npos) << lines[6];
    EXPECT_EQ(lines[7], "status mission trailer 1 destination none") << "no destination chosen yet";
    // Same mission line as index 7, four lines later: the click is what turned "none" into a named
    // zone with its position.
    EXPECT_EQ(lines[11], "status mission trailer 1 destination DeliveryZone1 at (0.00, 4.00, 160.00)");
}

}  // namespace
