// The preference store on disk: atomic saves under SIGKILL, corrupt files
// moved aside, typed values and unicode.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>
#include <thread>

#include "engine/Engine.h"
#include "engine/prefs/PlayerPrefs.h"
#include "tests/engine/prefs/PrefsFolderTest.h"

using namespace engine;
namespace fs = std::filesystem;

namespace {

// Runs the preference store against real files under dir_ and checks both what it gives back and
// what lies in the folder. Most tests open the store, set values, save and flush, then open it
// again so that the values must come from disk; others spoil or block the file first. The
// fixture's helpers go round the store, writing and reading raw bytes and listing the files moved
// aside. The store is one for the whole process, so each test opens it where it needs it, and the
// outcome of a write is taken from Flush.
class PlayerPrefsTest : public prefs_test::PrefsFolderTest {
protected:
    // The unnamed stream closes at the end of the statement, so the bytes are in the file before
    // the next Open reads it.
    void Write(const std::string& bytes) const {
        std::ofstream(file(), std::ios::binary) << bytes;
    }
    // Directory order is unspecified, so callers count the result or require exactly one entry
    // before they use it.
    std::vector<fs::path> Aside() const {
        std::vector<fs::path> out;
        for (auto& e : fs::directory_iterator(dir_))
            if (e.path().filename().string().find(".corrupt-") != std::string::npos) out.push_back(e.path());
        return out;
    }
    // A file that cannot be opened reads as an empty string.
    static std::string Read(const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
};

// A store of `n` entries whose every value names `which`, so that two stores differ everywhere.
PlayerPrefs::Snapshot BigStore(char which, int n) {
    PlayerPrefs::Snapshot s;
    for (int i = 0; i < n; ++i) {
        const std::string k = "key" + std::to_string(i);
        // The remainder picks the type, so all three are saved: key3 is 3 or -3, key4 is 2.0 or
        // -1.0, key5 is 200 letters followed by 5.
        switch (i % 3) {
            case 0: s[k] = (which == 'A' ? 1 : -1) * i; break;
            case 1: s[k] = static_cast<float>(i) * (which == 'A' ? 0.5f : -0.25f); break;
            default: s[k] = std::string(200, which) + std::to_string(i); break;
        }
    }
    // Makes B one entry longer, so an A loaded after a B has a key to get rid of.
    if (which == 'B') s["onlyInB"] = std::string("B");
    return s;
}
// Clears first, or "onlyInB" would stay behind when A follows B and the store would equal neither
// snapshot. Each value goes through the setter of its own type, since the later comparison tells
// an int from a float.
void Load(const PlayerPrefs::Snapshot& s) {
    PlayerPrefs::DeleteAll();
    for (auto& [k, v] : s) {
        if (auto* i = std::get_if<int>(&v)) PlayerPrefs::SetInt(k, *i);
        else if (auto* f = std::get_if<float>(&v)) PlayerPrefs::SetFloat(k, *f);
        else PlayerPrefs::SetString(k, std::get<std::string>(v));
    }
}

TEST_F(PlayerPrefsTest, AProcessKilledDuringSavesLeavesTheOldOrTheNewStore) {
    const auto a = BigStore('A', 3000), b = BigStore('B', 3000);  // about 700 kB each
    std::mt19937 rng(12345);
    for (int round = 0; round < 24; ++round) {
        // The child reports through this pipe that its first store is on disk. Killed before that,
        // the first round could leave a folder with no store at all, which is neither a nor b.
        int ready[2];
        ASSERT_EQ(::pipe(ready), 0);
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            ::close(ready[0]);
            Debug::SetEcho(false);
            PlayerPrefs::Open(dir_);
            Load(a);
            PlayerPrefs::Save();
            PlayerPrefs::Flush();
            (void)!::write(ready[1], "x", 1);  // the first store is on disk
            // The first pass loads b over the a already on disk, then they alternate. The loop has
            // no end, so the child cannot run on into the rest of the test; the signal is its one
            // way out.
            for (int i = 1;; ++i) {
                Load(i % 2 ? b : a);
                PlayerPrefs::Save();
            }
        }
        ::close(ready[1]);
        char c = 0;
        // The parent has closed its own write end, so a child that died early gives 0 here instead
        // of a wait without end.
        ASSERT_EQ(::read(ready[0], &c, 1), 1);
        ::close(ready[0]);
        // Up to 20 ms, so that over the 24 rounds the kill falls at different points of the load
        // and save loop.
        std::this_thread::sleep_for(std::chrono::microseconds(std::uniform_int_distribution<int>(0, 20000)(rng)));
        ::kill(pid, SIGKILL);
        int status = 0;
        ::waitpid(pid, &status, 0);
        // Shows that the child was still running when the signal came, and had not ended by
        // itself.
        ASSERT_TRUE(WIFSIGNALED(status));

        log().clear();
        PlayerPrefs::Open(dir_);
        const auto got = PlayerPrefs::Current();
        // Whole snapshots are compared, so a store mixed from both, or cut short, equals neither.
        EXPECT_TRUE(got == a || got == b) << "round " << round << ": " << got.size() << " entries";
        EXPECT_TRUE(log().messages(LogType::Error).empty()) << "round " << round;
        EXPECT_TRUE(Aside().empty());
        // No temporary file of the killed process is left behind.
        for (auto& e : fs::directory_iterator(dir_)) EXPECT_EQ(e.path().filename(), PlayerPrefs::kFileName);
        // The parent lets go of the folder before the next round's child writes there.
        PlayerPrefs::UseMemoryOnly();
    }
}

// The bytes are written as they stand, except for two markers in angle brackets, which the test
// replaces with a cut of a valid store it has just made.
struct BadFile {
    const char* name;
    std::string bytes;
};

// WithParamInterface adds the parameter to a fixture that is a test class already.
class PlayerPrefsBadFile : public PlayerPrefsTest, public ::testing::WithParamInterface<BadFile> {};

TEST_P(PlayerPrefsBadFile, IsMovedAsideWithAnErrorAndTheGameStartsEmpty) {
    // A valid store, cut or spoiled.
    PlayerPrefs::Open(dir_);
    PlayerPrefs::SetInt("coins", 500);
    PlayerPrefs::SetString("name", "Rasa");
    ASSERT_TRUE(PlayerPrefs::Save());
    ASSERT_TRUE(PlayerPrefs::Flush());
    // Read after the flush, so the cuts below are made from a complete file.
    const std::string good = Read(file());
    std::string bytes = GetParam().bytes;
    if (bytes == "<half>") bytes = good.substr(0, good.size() / 2);
    // Drops the last brace and whatever follows it, the smallest cut that leaves the outer object
    // open.
    if (bytes == "<all-but-last-brace>") bytes = good.substr(0, good.rfind('}'));
    Write(bytes);
    // Forgets the values set above, so that nothing but the spoiled file can supply any at the
    // next Open.
    PlayerPrefs::UseMemoryOnly();

    PlayerPrefs::Open(dir_);
    EXPECT_TRUE(PlayerPrefs::Current().empty());
    EXPECT_FALSE(PlayerPrefs::HasKey("coins"));
    const auto errors = log().messages(LogType::Error);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("moved aside"), std::string::npos) << errors[0];
    const auto aside = Aside();
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_EQ(Read(aside[0]), bytes);  // kept byte for byte for whoever wants to look
    EXPECT_FALSE(fs::exists(file()));

    // The game goes on and saves a fresh store beside it.
    PlayerPrefs::SetInt("coins", 1);
    ASSERT_TRUE(PlayerPrefs::Save());
    // No Flush comes between, so opening the folder again must by itself give what was just saved.
    PlayerPrefs::Open(dir_);
    EXPECT_EQ(PlayerPrefs::GetInt("coins"), 1);
}

// The garbage starts with a zero byte, so its length of 10 is given; without it the string would
// end up empty. The last two are valid JSON: one lacks the format and version, the other has them
// but holds an array for its entries. The names become test names, hence the underscores.
INSTANTIATE_TEST_SUITE_P(
    Files, PlayerPrefsBadFile,
    ::testing::Values(BadFile{"empty", ""}, BadFile{"garbage", std::string("\x00\xff\x13garbage", 10)},
                      BadFile{"truncated_half", "<half>"}, BadFile{"truncated_at_end", "<all-but-last-brace>"},
                      BadFile{"other_json", R"({"coins": 5})"},
                      BadFile{"entries_not_an_object", R"({"format":"tollvane-preferences","version":1,"entries":[1]})"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PlayerPrefsTest, AFileThatCannotBeReadIsLeftAsItIsAndTheStoreIsNotOpenedOnIt) {
    // Each case puts something unreadable where the file goes; they work for root too,
    // but permission denied, which root does not meet.
    struct Case {
        const char* name;
        std::function<void(const fs::path&)> make;
        // The part of the message between the path and "; the file is left as it is".
        const char* reason;
        bool needsNonRoot;
    };
    const Case cases[] = {
        // A regular file that reports no size, whose first byte cannot be read.
        {"an I/O error", [](const fs::path& f) { fs::create_symlink("/proc/self/mem", f); }, "Input/output error",
         false},
        {"a folder", [](const fs::path& f) { fs::create_directories(f / "inside"); }, "it is a folder", false},
        // Refused at once, not waited on for a writer.
        {"a FIFO", [](const fs::path& f) { ASSERT_EQ(::mkfifo(f.c_str(), 0600), 0); }, "it is not a regular file",
         false},
        {"permission denied",
         [](const fs::path& f) {
             // The content is a valid store, so the missing permission alone stops it from being
             // read.
             std::ofstream(f) << R"({"entries":{},"format":"tollvane-preferences","version":1})";
             fs::permissions(f, fs::perms::none);
         },
         "Permission denied", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Root reads the file whatever its permissions, so Open would not fail there.
        if (c.needsNonRoot && ::geteuid() == 0) continue;
        const fs::path dir = dir_ / c.name;
        fs::create_directories(dir);
        const fs::path f = dir / PlayerPrefs::kFileName;
        c.make(f);
        // Looks at the link itself and not at its target, which matters for the case made with a
        // symlink.
        const auto before = fs::symlink_status(f);
        // Set before Open, to show below that a refused Open leaves the current store and its
        // values alone.
        PlayerPrefs::SetInt("coins", 7);  // the memory-only store of the test world

        std::string error;
        EXPECT_FALSE(PlayerPrefs::Open(dir, &error));
        EXPECT_EQ(error, "cannot read the saved preferences in " + f.string() + ": " + c.reason +
                             "; the file is left as it is");
        EXPECT_EQ(PlayerPrefs::filePath(), std::nullopt) << "the store stays where it was";
        EXPECT_EQ(PlayerPrefs::GetInt("coins"), 7);
        // The store still has no file, so saving succeeds and must not touch the one that was
        // refused.
        PlayerPrefs::Save();
        EXPECT_TRUE(PlayerPrefs::Flush());
        EXPECT_EQ(fs::symlink_status(f).type(), before.type());
        EXPECT_EQ(fs::symlink_status(f).permissions(), before.permissions());
        // The folder was made for this case, so the one entry is what make put there.
        EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1) << "nothing moved or added";

        // Without a place for the reason, it is logged.
        log().clear();
        EXPECT_FALSE(PlayerPrefs::Open(dir));
        const auto errors = log().messages(LogType::Error);
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_EQ(errors[0], "PlayerPrefs: " + error);
    }
}

// The first Open moves its file away, so the second Write makes a new one. The two need different
// names aside, or the second would replace the first.
TEST_F(PlayerPrefsTest, TwoCorruptFilesInARowAreBothKept) {
    Write("first garbage");
    PlayerPrefs::Open(dir_);
    Write("second garbage");
    PlayerPrefs::Open(dir_);
    EXPECT_EQ(Aside().size(), 2u);
}

TEST_F(PlayerPrefsTest, MissingFileIsAnEmptyStoreAndSaveCreatesTheFolder) {
    // Neither of the two folder levels exists yet.
    const fs::path nested = dir_ / "profile" / "deeper";
    PlayerPrefs::Open(nested);
    EXPECT_TRUE(PlayerPrefs::Current().empty());
    EXPECT_TRUE(log().messages(LogType::Error).empty());
    PlayerPrefs::SetFloat("volume", 0.75f);
    ASSERT_TRUE(PlayerPrefs::Save());
    ASSERT_TRUE(PlayerPrefs::Flush());
    EXPECT_TRUE(fs::exists(nested / PlayerPrefs::kFileName));
    EXPECT_EQ(PlayerPrefs::filePath(), nested / PlayerPrefs::kFileName);
}

TEST_F(PlayerPrefsTest, TypedValuesRoundTripThroughTheFile) {
    PlayerPrefs::Open(dir_);
    // The lowest finite float, the smallest subnormal, negative zero and both infinities are where
    // a text format loses values most easily.
    const float floats[] = {0.1f, -3.4028235e38f, 1e-45f, 123456.789f, -0.0f, INFINITY, -INFINITY};
    for (std::size_t i = 0; i < std::size(floats); ++i) PlayerPrefs::SetFloat("f" + std::to_string(i), floats[i]);
    // Kept out of the array because its bits are not compared, just that it is still a NaN.
    PlayerPrefs::SetFloat("nan", NAN);
    PlayerPrefs::SetInt("min", std::numeric_limits<int>::min());
    PlayerPrefs::SetInt("max", std::numeric_limits<int>::max());
    PlayerPrefs::SetString("empty", "");
    PlayerPrefs::SetString("quotes", "a \"quoted\"\\ line\nand\ttab");
    ASSERT_TRUE(PlayerPrefs::Save());
    PlayerPrefs::UseMemoryOnly();
    PlayerPrefs::Open(dir_);
    EXPECT_TRUE(log().messages(LogType::Error).empty());
    for (std::size_t i = 0; i < std::size(floats); ++i) {
        const float f = PlayerPrefs::GetFloat("f" + std::to_string(i));
        // Plain equality would take 0.0 for -0.0.
        EXPECT_EQ(std::memcmp(&f, &floats[i], sizeof f), 0) << i;  // bit for bit
    }
    EXPECT_TRUE(std::isnan(PlayerPrefs::GetFloat("nan")));
    EXPECT_EQ(PlayerPrefs::GetInt("min"), std::numeric_limits<int>::min());
    EXPECT_EQ(PlayerPrefs::GetInt("max"), std::numeric_limits<int>::max());
    EXPECT_TRUE(PlayerPrefs::HasKey("empty"));
    // A stored empty string is a value, so the default must not stand in for it.
    EXPECT_EQ(PlayerPrefs::GetString("empty", "default"), "");
    EXPECT_EQ(PlayerPrefs::GetString("quotes"), "a \"quoted\"\\ line\nand\ttab");
    // Reading a key as another type gives the default.
    EXPECT_EQ(PlayerPrefs::GetInt("quotes", 7), 7);
    // An int is not converted either: the key holds one, and the float default comes back.
    EXPECT_EQ(PlayerPrefs::GetFloat("min", 2.5f), 2.5f);
    EXPECT_EQ(PlayerPrefs::GetString("max", "d"), "d");
}

TEST_F(PlayerPrefsTest, UnicodeKeysAndValuesRoundTrip) {
    PlayerPrefs::Open(dir_);
    const std::pair<std::string, std::string> cases[] = {
        {"نام", "کامیون قرمز"},
        {"سکه_۱", "۱۲۳۴"},
        {"emoji 🚚", "🚛 → 🏁"},
        {"mixed العربية Ελληνικά 中文", "ç é ü ñ ß"},
        {"zero\u200dwidth", "combining e\u0301"},
    };
    for (auto& [k, v] : cases) PlayerPrefs::SetString(k, v);
    ASSERT_TRUE(PlayerPrefs::Save());
    PlayerPrefs::UseMemoryOnly();
    PlayerPrefs::Open(dir_);
    for (auto& [k, v] : cases) EXPECT_EQ(PlayerPrefs::GetString(k), v) << k;
    // Equal counts show that no two keys were merged and none was added.
    EXPECT_EQ(PlayerPrefs::Current().size(), std::size(cases));
}

TEST_F(PlayerPrefsTest, TestViewShowsTheLastSavedSnapshotAndCountsSaves) {
    PlayerPrefs::Open(dir_);
    PlayerPrefs::SetInt("a", 1);
    EXPECT_TRUE(PlayerPrefs::LastSaved().empty());
    EXPECT_EQ(PlayerPrefs::SaveCount(), 0u);
    PlayerPrefs::Save();
    PlayerPrefs::SetInt("a", 2);
    PlayerPrefs::DeleteKey("missing");
    // The snapshot stays at the save while the live value has moved on to 2; neither the set nor
    // the deletion of a missing key counts as a save.
    EXPECT_EQ(std::get<int>(PlayerPrefs::LastSaved().at("a")), 1);
    EXPECT_EQ(std::get<int>(PlayerPrefs::Current().at("a")), 2);
    EXPECT_EQ(PlayerPrefs::SaveCount(), 1u);
    PlayerPrefs::DeleteAll();
    PlayerPrefs::Save();
    EXPECT_TRUE(PlayerPrefs::LastSaved().empty());
    PlayerPrefs::Open(dir_);
    EXPECT_TRUE(PlayerPrefs::Current().empty());
}

TEST_F(PlayerPrefsTest, ASaveThatCannotBeRenamedIsReportedAndCountedEvenForRoot) {
    // A folder where the file should be makes the rename fail for every user, root included.
    PlayerPrefs::Open(dir_);
    PlayerPrefs::SetInt("a", 1);
    // With something inside, the folder cannot be replaced by a rename.
    fs::create_directories(file() / "inside");
    PlayerPrefs::Save();
    EXPECT_FALSE(PlayerPrefs::Flush());
    EXPECT_EQ(PlayerPrefs::FailedSaves(), 1u);
    // Failed writes are counted apart from those that reached the disk.
    EXPECT_EQ(PlayerPrefs::WriteCount(), 0u);
    const auto errors = log().messages(LogType::Error);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("could not save to " + file().string() + ": rename failed"), std::string::npos)
        << errors[0];
    EXPECT_FALSE(fs::exists(dir_ / (std::string(PlayerPrefs::kFileName) + ".tmp-" + std::to_string(::getpid()))))
        << "the temporary file is removed";
    EXPECT_EQ(PlayerPrefs::GetInt("a"), 1) << "the values in memory are not lost";

    fs::remove_all(file());
    PlayerPrefs::Save();
    EXPECT_TRUE(PlayerPrefs::Flush()) << "the next save goes through";
    EXPECT_EQ(PlayerPrefs::WriteCount(), 1u);
}

TEST_F(PlayerPrefsTest, ASaveWhoseTemporaryFileCannotBeMadeKeepsTheOldFileEvenForRoot) {
    // A directory where the temporary file would go: no one can open it for writing.
    PlayerPrefs::Open(dir_);
    PlayerPrefs::SetString("s", "old");
    ASSERT_TRUE(PlayerPrefs::Save());
    ASSERT_TRUE(PlayerPrefs::Flush());
    // Has to match the name the store builds from its file name and the process id, or nothing
    // would be blocked.
    const fs::path blocker = dir_ / (std::string(PlayerPrefs::kFileName) + ".tmp-" + std::to_string(::getpid()));
    fs::create_directories(blocker / "inside");
    log().clear();
    PlayerPrefs::SetString("s", "new");
    PlayerPrefs::Save();
    EXPECT_FALSE(PlayerPrefs::Flush());
    fs::remove_all(blocker);
    EXPECT_EQ(log().messages(LogType::Error).size(), 1u);
    // The last saved view keeps to the save that succeeded, while the live value below is already
    // the new one.
    EXPECT_EQ(std::get<std::string>(PlayerPrefs::LastSaved().at("s")), "old");
    EXPECT_EQ(PlayerPrefs::GetString("s"), "new") << "the values in memory are not lost";
    // Opening again drops the unsaved value and shows that the old file is whole.
    PlayerPrefs::Open(dir_);
    EXPECT_EQ(PlayerPrefs::GetString("s"), "old");
}

TEST_F(PlayerPrefsTest, DefaultProfileFolderFollowsXdgThenHome) {
    const char* oldXdg = std::getenv("XDG_DATA_HOME");
    // Copied, because the pointer from getenv may no longer hold the old text once setenv has run.
    const std::string saved = oldXdg ? oldXdg : "";
    ::setenv("XDG_DATA_HOME", "/data/xdg", 1);
    EXPECT_EQ(PlayerPrefs::DefaultProfileDir(), fs::path("/data/xdg/tollvane"));
    ::setenv("XDG_DATA_HOME", "", 1);
    // An empty XDG_DATA_HOME counts as not set, so the home folder decides; without a HOME this
    // part is skipped.
    const char* home = std::getenv("HOME");
    if (home && *home) {
        EXPECT_EQ(PlayerPrefs::DefaultProfileDir(), fs::path(home) / ".local/share/tollvane");
    }
    // A variable that was absent is removed again and not left empty.
    if (oldXdg) ::setenv("XDG_DATA_HOME", saved.c_str(), 1);
    else ::unsetenv("XDG_DATA_HOME");
}

}  // namespace

// A reader kept across frames gives what a fresh read would, after every
// kind of change of the store: a set (of its key or another), a deletion of
// its key, of every key, and a store loaded from another folder.
TEST_F(PlayerPrefsTest, AKeptReaderSeesEveryChangeOfTheStore) {
    PlayerPrefs::SetInt("Flag", 1);
    // The default of 7 is what the reader gives when the key is missing or holds another type.
    PrefIntReader flag("Flag", 7);
    EXPECT_EQ(flag.Get(), 1);
    const struct {
        const char* name;
        std::function<void()> change;
    } cases[] = {
        {"set", [] { PlayerPrefs::SetInt("Flag", 2); }},
        {"set as text", [] { PlayerPrefs::SetString("Flag", "x"); }},
        {"set again", [] { PlayerPrefs::SetInt("Flag", 3); }},
        {"another key", [] { PlayerPrefs::SetInt("Other", 9); }},
        {"deleted", [] { PlayerPrefs::DeleteKey("Flag"); }},
        {"set after deletion", [] { PlayerPrefs::SetInt("Flag", 4); }},
        {"everything deleted", [] { PlayerPrefs::DeleteAll(); }},
        {"set after everything", [] { PlayerPrefs::SetInt("Flag", 5); }},
        {"another folder", [this] {
             const fs::path other = dir_ / "other";
             fs::create_directories(other);
             std::ofstream(other / PlayerPrefs::kFileName) << R"({"Flag": 6})";
             PlayerPrefs::Open(other);
         }},
    };
    // The cases share one store, each starting from what the last one left. Up to "set after
    // everything" the reader goes through 2, 7 (text is no int), 3, 3, 7, 4, 7, 5.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.change();
        EXPECT_EQ(flag.Get(), PlayerPrefs::GetInt("Flag", 7));
        // Read twice, so that a value kept from the first read is checked too, with no change in
        // between.
        EXPECT_EQ(flag.Get(), PlayerPrefs::GetInt("Flag", 7));
    }
}
