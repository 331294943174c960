// The preference store's writer and loader: saves off the frame, one write per
// frame, pause and quit that wait for the disk, a stuck disk, one bad entry
// dropped alone, files of today's format, and the size limit.

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "engine/Engine.h"
#include "engine/prefs/PlayerPrefs.h"
#include "tests/engine/prefs/PrefsFolderTest.h"

using namespace engine;
namespace fs = std::filesystem;

namespace {

class PrefsWriterTest : public prefs_test::PrefsFolderTest {
protected:
    PlayerPrefs::Snapshot OnDisk() const {
        std::ifstream in(file(), std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return PlayerPrefs::Decode(ss.str());
    }
};

// Saves three times in one Update, each time with another value.
class TripleSaver : public Behaviour {
public:
    int round = 0;
    void Update() override {
        for (int i = 1; i <= 3; ++i) {
            PlayerPrefs::SetInt("step", round * 10 + i);
            PlayerPrefs::Save();
        }
        ++round;
    }
};

TEST_F(PrefsWriterTest, SavesWithinOneFrameAreOneWriteOfTheLastSnapshot) {
    PlayerPrefs::Open(dir_);
    GameObject::Create("Saver")->AddComponent<TripleSaver>();
    Step(1);
    ASSERT_TRUE(PlayerPrefs::Flush());
    EXPECT_EQ(PlayerPrefs::SaveCount(), 3u);
    EXPECT_EQ(PlayerPrefs::WriteCount(), 1u);
    EXPECT_EQ(std::get<int>(OnDisk().at("step")), 3);
    Step(1);
    ASSERT_TRUE(PlayerPrefs::Flush());
    EXPECT_EQ(PlayerPrefs::WriteCount(), 2u);
    EXPECT_EQ(std::get<int>(OnDisk().at("step")), 13);
    EXPECT_EQ(PlayerPrefs::LastSaved(), PlayerPrefs::Current());
}

// What a frame saved goes to the writer when the frame ends, with no flush
// asked for; a frame that saves nothing hands nothing over.
TEST_F(PrefsWriterTest, AFrameThatSavedHandsItsSnapshotToTheWriterAtItsEnd) {
    PlayerPrefs::Open(dir_);
    auto* saver = GameObject::Create("Saver")->AddComponent<TripleSaver>();
    auto writtenWithin = [](std::uint64_t writes) {
        for (int i = 0; i < 500 && PlayerPrefs::WriteCount() < writes; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return PlayerPrefs::WriteCount() >= writes;
    };
    for (std::uint64_t frame = 1; frame <= 3; ++frame) {
        Step(1);
        ASSERT_TRUE(writtenWithin(frame)) << "frame " << frame << "'s saves were not handed over";
    }
    saver->SetEnabled(false);
    Step(3);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(PlayerPrefs::WriteCount(), 3u) << "frames that saved nothing wrote nothing";
    EXPECT_EQ(std::get<int>(OnDisk().at("step")), 23);
}

TEST_F(PrefsWriterTest, PauseAndQuitReturnOnlyOnceTheSaveIsOnDisk) {
    PlayerPrefs::Open(dir_);
    PlayerPrefs::SetInt("coins", 7);
    Application::Pause(true);
    EXPECT_EQ(std::get<int>(OnDisk().at("coins")), 7);  // read straight from the file, no flush
    Application::Pause(false);
    PlayerPrefs::SetInt("coins", 8);
    Application::Quit();
    EXPECT_EQ(std::get<int>(OnDisk().at("coins")), 8);
}

TEST_F(PrefsWriterTest, AStuckDiskDoesNotStopTheFrames) {
    // A pipe where the temporary file goes: the writer's open waits until someone reads it.
    PlayerPrefs::Open(dir_);
    const fs::path tmp = dir_ / (std::string(PlayerPrefs::kFileName) + ".tmp-" + std::to_string(::getpid()));
    ASSERT_EQ(::mkfifo(tmp.c_str(), 0600), 0);
    PlayerPrefs::SetInt("coins", 1);
    PlayerPrefs::Save();
    const int frames = Time::frameCount;
    Step(30);  // the writer is stuck in the disk; the game goes on
    EXPECT_EQ(Time::frameCount, frames + 30);
    EXPECT_EQ(PlayerPrefs::WriteCount(), 0u);
    // Let the writer go: the pipe takes the bytes but cannot be synced, so the save fails cleanly.
    const int reader = ::open(tmp.c_str(), O_RDONLY);
    ASSERT_GE(reader, 0);
    EXPECT_FALSE(PlayerPrefs::Flush());
    ::close(reader);
    EXPECT_EQ(PlayerPrefs::FailedSaves(), 1u);
    fs::remove(tmp);
    PlayerPrefs::Save();
    EXPECT_TRUE(PlayerPrefs::Flush());
    EXPECT_EQ(std::get<int>(OnDisk().at("coins")), 1);
}

TEST_F(PrefsWriterTest, OneBadEntryIsDroppedAloneWithAWarningNamingItsKey) {
    struct Case {
        const char* entry;
        const char* why;
    };
    const Case cases[] = {
        {R"({"int": 1.5})", "not a whole number"},
        {R"({"int": "12"})", "not a whole number"},
        {R"({"int": 99999999999})", "outside the 32-bit range"},
        {R"({"int": -2147483649})", "outside the 32-bit range"},
        {R"({"int": 18446744073709551574})", "outside the 32-bit range"},  // not -42
        {R"({"float": 1e300})", "outside the float range"},
        {R"({"float": "fast"})", "not a number"},
        {R"({"string": 5})", "not a text"},
        {R"({"bool": true})", "type is unknown"},
        {R"({"int": 1, "float": 2})", "not one typed value"},
        {R"(7)", "not one typed value"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entry);
        log().clear();
        std::ofstream(file()) << R"({"format":"tollvane-preferences","version":1,"entries":{)"
                              << R"("coins":{"int":500},"bad":)" << c.entry << R"(,"name":{"string":"Rasa"}}})";
        PlayerPrefs::Open(dir_);
        EXPECT_EQ(PlayerPrefs::GetInt("coins"), 500);
        EXPECT_EQ(PlayerPrefs::GetString("name"), "Rasa");
        EXPECT_FALSE(PlayerPrefs::HasKey("bad"));
        const auto warnings = log().messages(LogType::Warning);
        ASSERT_EQ(warnings.size(), 1u);
        EXPECT_NE(warnings[0].find("'bad'"), std::string::npos) << warnings[0];
        EXPECT_NE(warnings[0].find(c.why), std::string::npos) << warnings[0];
        EXPECT_TRUE(log().messages(LogType::Error).empty());
        for (auto& e : fs::directory_iterator(dir_)) EXPECT_EQ(e.path().filename(), PlayerPrefs::kFileName);
    }
}

TEST_F(PrefsWriterTest, AProfileWrittenByTheEarlierStoreStillLoads) {
    // Byte for byte what the game wrote before the writer thread (a JSON document tree, tab-indented).
    std::ofstream(file()) << "{\n"
                             "\t\"entries\": {\n"
                             "\t\t\"CarPosX\": {\n\t\t\t\"float\": 12.5\n\t\t},\n"
                             "\t\t\"CarRotY\": {\n\t\t\t\"float\": 0.10000000149011612\n\t\t},\n"
                             "\t\t\"FakeGold\": {\n\t\t\t\"string\": \"\\u06f5\\u06f0\"\n\t\t},\n"
                             "\t\t\"far\": {\n\t\t\t\"float\": \"-Infinity\"\n\t\t},\n"
                             "\t\t\"currency\": {\n\t\t\t\"int\": -5000\n\t\t}\n"
                             "\t},\n"
                             "\t\"format\": \"tollvane-preferences\",\n"
                             "\t\"version\": 1\n"
                             "}\n";
    PlayerPrefs::Open(dir_);
    EXPECT_TRUE(log().all().empty());
    EXPECT_EQ(PlayerPrefs::GetFloat("CarPosX"), 12.5f);
    EXPECT_EQ(PlayerPrefs::GetFloat("CarRotY"), 0.1f);
    EXPECT_EQ(PlayerPrefs::GetString("FakeGold"), "\u06f5\u06f0");
    EXPECT_EQ(PlayerPrefs::GetFloat("far"), -INFINITY);
    EXPECT_EQ(PlayerPrefs::GetInt("currency"), -5000);
    // And what the store writes now reads back the same.
    const auto before = PlayerPrefs::Current();
    PlayerPrefs::Save();
    ASSERT_TRUE(PlayerPrefs::Flush());
    EXPECT_EQ(OnDisk(), before);
}

TEST_F(PrefsWriterTest, AFileOverTheSizeLimitIsMovedAsideUnread) {
    // A well-formed store padded past the limit: refused by its size alone.
    {
        std::ofstream out(file(), std::ios::binary);
        out << R"({"format":"tollvane-preferences","version":1,"entries":{"coins":{"int":5}}})";
        out << std::string(PlayerPrefs::kMaxFileBytes, ' ');
    }
    PlayerPrefs::Open(dir_);
    EXPECT_FALSE(PlayerPrefs::HasKey("coins"));
    const auto errors = log().messages(LogType::Error);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("larger than"), std::string::npos) << errors[0];
    EXPECT_NE(errors[0].find("moved aside"), std::string::npos) << errors[0];
    EXPECT_FALSE(fs::exists(file()));
}

TEST_F(PrefsWriterTest, TextThatIsNotUtf8IsStoredAsValidJson) {
    PlayerPrefs::Open(dir_);
    PlayerPrefs::SetString("bytes", std::string("a\xff" "b\xc3(" "c\x01" "d\xed\xa0\x80" "e", 12));
    PlayerPrefs::SetString("fine", "\xc3\xa9\xf0\x9f\x9a\x9a");
    PlayerPrefs::Save();
    ASSERT_TRUE(PlayerPrefs::Flush());
    const auto disk = OnDisk();  // parses: the file is valid JSON
    EXPECT_EQ(std::get<std::string>(disk.at("bytes")),
              "a\xef\xbf\xbd" "b\xef\xbf\xbd(" "c\x01" "d\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd" "e");
    EXPECT_EQ(std::get<std::string>(disk.at("fine")), "\xc3\xa9\xf0\x9f\x9a\x9a");
}

}  // namespace
