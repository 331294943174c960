// The `tollvane` program itself: drive the truck somewhere, quit, start again
// on the same profile; the truck stands where it was left, facing the same
// way, with the same accessories.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>

#include <unistd.h>

#include "engine/prefs/PlayerPrefs.h"

namespace {

namespace fs = std::filesystem;
using engine::PlayerPrefs;

struct PlayRun {
    int status = -1;
    std::string out;
    std::string err;
};

PlayRun Play(const fs::path& profile, const std::string& script) {
    const fs::path scriptFile = profile.parent_path() / "script.txt";
    std::ofstream(scriptFile) << script;
    const fs::path errFile = profile.parent_path() / "log.txt";
    const fs::path binary = fs::path(TOLLVANE_BINARY_DIR) / "tollvane";
    const std::string cmd = "'" + binary.string() + "' play --profile '" + profile.string() + "' --script '" +
                            scriptFile.string() + "' 2>'" + errFile.string() + "'";
    PlayRun r;
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return r;
    std::array<char, 4096> buf{};
    std::size_t n = 0;
    while ((n = fread(buf.data(), 1, buf.size(), p)) > 0) r.out.append(buf.data(), n);
    r.status = pclose(p);
    std::stringstream ss;
    ss << std::ifstream(errFile).rdbuf();
    r.err = ss.str();
    return r;
}

// Every "Car position saved: (x, y, z)" line of a log, in order.
std::vector<std::string> SavedPositions(const std::string& log) {
    std::vector<std::string> v;
    std::regex line(R"(Car position saved: \(([^)]*)\))");
    for (auto it = std::sregex_iterator(log.begin(), log.end(), line); it != std::sregex_iterator(); ++it)
        v.push_back((*it)[1]);
    return v;
}

// The stored values of a profile.
PlayerPrefs::Snapshot Stored(const fs::path& profile) {
    PlayerPrefs::Open(profile);
    auto s = PlayerPrefs::Current();
    PlayerPrefs::UseMemoryOnly();
    return s;
}

float F(const PlayerPrefs::Snapshot& s, const std::string& k) { return std::get<float>(s.at(k)); }

class TollvaneRestartTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() / ("tollvane-restart-" + std::to_string(::getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir / "profile");
        ASSERT_TRUE(fs::exists(fs::path(TOLLVANE_BINARY_DIR) / "tollvane")) << "build the tollvane program first";
    }
    void TearDown() override {
        PlayerPrefs::UseMemoryOnly();
        fs::remove_all(dir);
    }
    fs::path dir;
};

TEST_F(TollvaneRestartTest, TruckStandsWhereItWasLeftWithTheSameAccessories) {
    const fs::path profile = dir / "profile";
    // What the garage left behind: truck 2 chosen, with chrome exhausts and gold plates.
    PlayerPrefs::Open(profile);
    PlayerPrefs::SetInt("CarID", 2);
    PlayerPrefs::SetInt("SelectedCarEgzoz[Alborz800]", 2);
    PlayerPrefs::SetInt("SelectedCarPlack[Alborz800]", 1);
    ASSERT_TRUE(PlayerPrefs::Save());
    PlayerPrefs::UseMemoryOnly();

    // Away from the start in a left-hand curve, brake, let it roll out with the engine off.
    PlayRun first = Play(profile,
                         "frames 30\n"
                         "engine on\n"
                         "drive 1 0 0.5\n"
                         "wait 6\n"
                         "drive 0 1 0\n"
                         "wait 2.2\n"
                         "drive off\n"
                         "engine off\n"
                         "wait 3\n"
                         "truck\n"
                         "quit\n");
    ASSERT_EQ(first.status, 0) << first.out << first.err;
    EXPECT_EQ(first.out.find("error:"), std::string::npos) << first.out;
    EXPECT_EQ(first.err.find("GameManager: مقدار نامعتبر"), std::string::npos) << first.err;
    EXPECT_NE(first.err.find("GameManager: لوازم ذخیرهشده کامیون بازیابی شدند: البرز ۸۰۰"), std::string::npos)
        << first.err;
    const auto saved = SavedPositions(first.err);
    ASSERT_EQ(saved.size(), 1u) << first.err;
    const auto afterDrive = Stored(profile);
    EXPECT_EQ(std::get<int>(afterDrive.at("HasCarSave")), 1);
    EXPECT_EQ(std::get<int>(afterDrive.at("SavedCarID")), 2);
    const float x = F(afterDrive, "SavedCarPosX"), z = F(afterDrive, "SavedCarPosZ");
    ASSERT_GT(x * x + z * z, 100.0f) << "the truck did not get anywhere: " << saved[0];
    const float yaw = F(afterDrive, "SavedCarRotY");
    ASSERT_GT(std::min(yaw, 360.0f - yaw), 10.0f) << "the truck did not turn";

    // Started again and quit before a single frame: the truck is saved exactly where it was spawned.
    PlayRun second = Play(profile, "truck\nquit\n");
    ASSERT_EQ(second.status, 0) << second.out << second.err;
    EXPECT_EQ(SavedPositions(second.err), saved) << second.err;
    // The program reports the truck where the first run left it, standing with its engine off.
    const std::string leftAt = "truck (" + saved[0] + ")";
    EXPECT_NE(first.out.find(leftAt), std::string::npos) << first.out;
    EXPECT_NE(second.out.find(leftAt + " 0.0 km/h gear 1 engine off"), std::string::npos) << second.out;
    const auto afterRestart = Stored(profile);
    for (const char* k : {"SavedCarPosX", "SavedCarPosY", "SavedCarPosZ"})
        EXPECT_FLOAT_EQ(F(afterRestart, k), F(afterDrive, k)) << k;
    for (const char* k : {"SavedCarRotX", "SavedCarRotY", "SavedCarRotZ"}) {
        const float d = std::fabs(F(afterRestart, k) - F(afterDrive, k));
        EXPECT_LT(std::min(d, 360.0f - d), 0.01f) << k;
    }
    EXPECT_EQ(std::get<int>(afterRestart.at("SavedCarID")), 2);
    EXPECT_EQ(std::get<int>(afterRestart.at("SelectedCarEgzoz[Alborz800]")), 2);
    EXPECT_EQ(std::get<int>(afterRestart.at("SelectedCarPlack[Alborz800]")), 1);
    EXPECT_NE(second.err.find("GameManager: لوازم ذخیرهشده کامیون بازیابی شدند: البرز ۸۰۰"), std::string::npos)
        << second.err;
}

}  // namespace
