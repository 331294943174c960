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
#include <map>
#include <regex>
#include <sstream>
#include <string>

#include <unistd.h>

#include "engine/prefs/PlayerPrefs.h"
#include "tests/support/Tollvane.h"

namespace {

namespace fs = std::filesystem;
using engine::PlayerPrefs;

using testing_support::PlayRun;

// Runs a script in the driving scene (the game starts in its first scene).
PlayRun Play(const fs::path& profile, const std::string& script) {
    return testing_support::RunTollvaneScript(profile, "script", "scene Driving\n" + script);
}

// Every "Car position saved: (x, y, z)" line of a log, in order.
std::vector<std::string> SavedPositions(const std::string& log) {
    std::vector<std::string> v;
    std::regex line(R"(Car position saved: \(([^)]*)\))");
    for (auto it = std::sregex_iterator(log.begin(), log.end(), line); it != std::sregex_iterator(); ++it)
        v.push_back((*it)[1]);
    return v;
}

// The blocks printed by the `look` command, in order: each maps "rotation" and
// every accessory kind to the rest of its line.
using Look = std::map<std::string, std::string>;
std::vector<Look> Looks(const std::string& out) {
    std::vector<Look> v;
    std::istringstream in(out);
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("look ", 0) != 0) continue;
        const std::string rest = line.substr(5);
        const auto space = rest.find(' ');
        const std::string what = rest.substr(0, space);
        if (what == "rotation") v.emplace_back();
        if (v.empty()) continue;
        v.back()[what] = space == std::string::npos ? "" : rest.substr(space + 1);
    }
    return v;
}

// The accessory lines of a look, without the rotation.
Look Fitted(Look look) {
    look.erase("rotation");
    return look;
}

// The three angles of a "(x, y, z)" text.
std::array<float, 3> Angles(const std::string& text) {
    std::array<float, 3> a{NAN, NAN, NAN};
    std::sscanf(text.c_str(), "(%f, %f, %f)", &a[0], &a[1], &a[2]);
    return a;
}

// Angles in degrees compared the short way round.
void ExpectSameAngles(const std::string& a, const std::string& b, float eps) {
    const auto x = Angles(a), y = Angles(b);
    for (int i = 0; i < 3; ++i) {
        const float d = std::fmod(std::fabs(x[i] - y[i]), 360.0f);
        EXPECT_LT(std::min(d, 360.0f - d), eps) << a << " vs " << b;
    }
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
    // What the garage left behind: truck 2 bought and chosen, with chrome exhausts and gold plates.
    PlayerPrefs::Open(profile);
    PlayerPrefs::SetInt("CarID", 2);
    PlayerPrefs::SetInt("CarBought[Alborz800]", 1);
    PlayerPrefs::SetInt("SelectedCarEgzoz[Alborz800]", 2);
    PlayerPrefs::SetInt("SelectedCarPlack[Alborz800]", 1);
    ASSERT_TRUE(PlayerPrefs::Save());
    PlayerPrefs::UseMemoryOnly();

    // Away from the start in a left-hand curve, brake, let it roll out with the engine off.
    PlayRun first = Play(profile,
                         "scene Driving\n"
                         "frames 30\n"
                         "look\n"
                         "engine on\n"
                         "drive 1 0 0.5\n"
                         "wait 6\n"
                         "drive 0 1 0\n"
                         "wait 2.2\n"
                         "drive off\n"
                         "engine off\n"
                         "wait 3\n"
                         "truck\n"
                         "look\n"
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

    // Started again, into the driving scene, and quit before a single frame there: the truck is
    // saved exactly where it was spawned.
    PlayRun second = Play(profile, "scene Driving\ntruck\nlook\nquit\n");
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

    // What the truck itself shows: the stored accessories fitted from the start, the
    // rest at the template's defaults, and after the restart the same models and the
    // same rotation.
    const auto firstLooks = Looks(first.out);
    ASSERT_EQ(firstLooks.size(), 2u) << first.out;
    const Look& spawned = firstLooks[0];
    const Look& leftLook = firstLooks[1];
    EXPECT_EQ(spawned.at("Egzoz"), "Exhaust_TwinStack(Clone)");
    EXPECT_EQ(spawned.at("Plack"), "Plate_Gold(Clone) Plate_Gold(Clone)");
    EXPECT_EQ(spawned.at("Barband").find("(Clone)"), std::string::npos) << spawned.at("Barband");
    EXPECT_EQ(Fitted(leftLook), Fitted(spawned));
    const auto secondLooks = Looks(second.out);
    ASSERT_EQ(secondLooks.size(), 1u) << second.out;
    EXPECT_EQ(Fitted(secondLooks[0]), Fitted(leftLook));
    ExpectSameAngles(secondLooks[0].at("rotation"), leftLook.at("rotation"), 0.02f);
    EXPECT_GT(std::fabs(Angles(leftLook.at("rotation"))[1] - Angles(spawned.at("rotation"))[1]), 10.0f)
        << "the truck did not turn";

    // Started once more and left running: it stays where it was left, as it was left.
    PlayRun third = Play(profile, "scene Driving\nwait 3\ntruck\nlook\nquit\n");
    ASSERT_EQ(third.status, 0) << third.out << third.err;
    const auto thirdLooks = Looks(third.out);
    ASSERT_EQ(thirdLooks.size(), 1u) << third.out;
    EXPECT_EQ(Fitted(thirdLooks[0]), Fitted(leftLook));
    ExpectSameAngles(thirdLooks[0].at("rotation"), leftLook.at("rotation"), 0.5f);
    const auto thirdSaved = SavedPositions(third.err);
    ASSERT_EQ(thirdSaved.size(), 1u) << third.err;
    const auto p = Angles("(" + thirdSaved[0] + ")"), q = Angles("(" + saved[0] + ")");
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(p[i], q[i], 0.05f) << thirdSaved[0] << " vs " << saved[0];
    EXPECT_NE(third.out.find(" 0.0 km/h gear 1 engine off"), std::string::npos) << third.out;
}

}  // namespace
