// The recovery road through the `tollvane` program: hitch, overturn on the
// kicker ramp, visit the locked garage, repair with the trailer, quit, start
// again: the truck at the station, the trailer at its spawn point, the mission
// still on, and the garage unlocked.

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>

#include <csignal>

#include <unistd.h>

#include "engine/prefs/PlayerPrefs.h"
#include "game/cargo/TruckAttach.h"
#include "game/garage/GarageManager.h"
#include "game/garage/PrefKeys.h"
#include "tests/support/Process.h"
#include "tests/support/ProfileRun.h"

namespace {

namespace fs = std::filesystem;
using engine::PlayerPrefs;

class RolloverRepairEndToEnd : public testing_support::ProfileRunTest {
protected:
    RolloverRepairEndToEnd() : ProfileRunTest("repair") {}
    void SetUp() override {
        ProfileRunTest::SetUp();
        // A player who has earned enough for a repair with a trailer.
        PlayerPrefs::Open(dir / "profile");
        PlayerPrefs::SetInt(prefkeys::kBasicValuesGiven, 1);
        GarageManager::SetFakeGold(20000);
        PlayerPrefs::Save();
        PlayerPrefs::UseMemoryOnly();
    }
    // The position printed on a "status truck" or "status trailer" line after `from`.
    static bool PositionOf(const std::string& out, const std::string& what, std::size_t from, float& x, float& y,
                           float& z, float& roll) {
        const std::regex re("status " + what + " .* at \\(([-0-9.]+), ([-0-9.]+), ([-0-9.]+)\\) rotation \\([-0-9.]+, [-0-9.]+, ([-0-9.]+)\\)");
        std::smatch m;
        const std::string rest = out.substr(from);
        if (!std::regex_search(rest, m, re)) return false;
        x = std::stof(m[1]);
        y = std::stof(m[2]);
        z = std::stof(m[3]);
        roll = std::stof(m[4]);
        return true;
    }
};

bool Overturned(float roll) { return roll > 81.4f && roll < 278.6f; }  // up·worldUp below 0.15

TEST_F(RolloverRepairEndToEnd, HitchOverturnRepairQuitAndStartAgain) {
    const auto first = Play("overturn-and-repair",
                            "frames 10\n"
                            "click StartButton\n"   // from the garage to the road
                            "frames 10\n"
                            "engine on\n"
                            "drive 0 0.4 0\n"       // back onto trailer 1
                            "wait 2\n"
                            "drive 1 0 0\n"         // flat out up the depot road to the kicker ramp
                            "wait 20\n"             // the trailer brakes with the truck: brake before it rights itself
                            "drive 0 1 0\n"
                            "wait 6\n"
                            "drive off\n"
                            "status\n"
                            "click GarageButton\n"  // the garage locks itself
                            "frames 5\n"
                            "ui\n"
                            "click StartButton\n"   // back on the road, still on its roof
                            "frames 10\n"
                            "wait 3\n"
                            "ui\n"
                            "click RepairButton\n"
                            "wait 6\n"
                            "wait 2\n"
                            "status\n"
                            "quit\n");
    float x, y, z, roll;
    ASSERT_TRUE(PositionOf(first.out, "truck", 0, x, y, z, roll)) << first.out;
    EXPECT_TRUE(Overturned(roll)) << first.out;
    ASSERT_TRUE(PositionOf(first.out, "trailer 1", 0, x, y, z, roll)) << first.out;
    // The garage while the stored truck lies overturned: its warning and locked buttons.
    const std::size_t garage = first.out.find("RolloverWarningText");
    EXPECT_NE(garage, std::string::npos) << first.out;
    EXPECT_NE(first.out.find("button \"NextArrow\" interactable=False"), std::string::npos);
    EXPECT_NE(first.out.find("button \"StartButton\" interactable=True"), std::string::npos);
    // The repair is offered on the road again and paid with a trailer.
    EXPECT_NE(first.out.find("button \"RepairButton\" interactable=True"), std::string::npos) << first.out;
    const std::size_t after = first.out.rfind("status coins");
    EXPECT_NE(first.out.find("status coins 10000", after), std::string::npos) << first.out.substr(after);
    ASSERT_TRUE(PositionOf(first.out, "truck", after, x, y, z, roll));
    EXPECT_NEAR(x, 30, 0.5f);
    EXPECT_NEAR(z, 90, 0.5f);
    EXPECT_FALSE(Overturned(roll));
    EXPECT_NE(first.out.find("status trailer none", after), std::string::npos);

    PlayerPrefs::Snapshot stored = Stored();
    EXPECT_EQ(std::get<int>(stored.at(TruckAttach::DetachedAtRepairKey)), 1);
    EXPECT_EQ(std::get<int>(stored.at(prefkeys::kTruckNeedsUpright)), 0);

    const auto second = Play("after-the-repair",
                             "frames 5\n"
                             "click StartButton\n"
                             "frames 30\n"
                             "status\n"
                             "click GarageButton\n"
                             "frames 5\n"
                             "ui\n"
                             "quit\n");
    ASSERT_TRUE(PositionOf(second.out, "truck", 0, x, y, z, roll)) << second.out;
    EXPECT_NEAR(x, 30, 0.5f);
    EXPECT_NEAR(z, 90, 0.5f);
    // The trailer waits at the station's spawn point; the mission goes on.
    const std::size_t trailerLine = second.out.find("status trailer");
    ASSERT_NE(trailerLine, std::string::npos);
    EXPECT_NE(second.out.find("status mission"), std::string::npos);
    EXPECT_EQ(second.out.find("status mission none"), std::string::npos) << second.out;
    stored = Stored();
    EXPECT_EQ(std::get<int>(stored.at("CargoActive")), 1);
    const auto tx = std::get<float>(stored.at("Cargo_1_PosX"));
    const auto tz = std::get<float>(stored.at("Cargo_1_PosZ"));
    EXPECT_NEAR(tx, 39, 0.5f);
    EXPECT_NEAR(tz, 86, 0.5f);
    // The garage is free again (its arrows stay locked by the running delivery alone).
    EXPECT_EQ(second.out.find("RolloverWarningText"), std::string::npos);
    EXPECT_NE(second.out.find("button \"CustomizeButton\" interactable=True"), std::string::npos) << second.out;
    EXPECT_NE(second.out.find("button \"NextArrow\" interactable=False"), std::string::npos) << second.out;
}

// Up the depot road onto the kicker ramp, onto the roof, and the repair
// clicked: a second into its loading wait.
const char* kOverturnAndClickRepair =
    "frames 10\n"
    "click StartButton\n"
    "frames 10\n"
    "engine on\n"
    "drive 1 0 0\n"
    "wait 19\n"
    "drive 0 1 0\n"
    "wait 6\n"
    "drive off\n"
    "click RepairButton\n"
    "wait 1\n";

TEST_F(RolloverRepairEndToEnd, ARepairCutShortDuringItsWaitKeepsTheCoinsForTheNextStart) {
    enum class Cut { Quit, Term, Hup, PauseThenKill };
    struct Case {
        const char* what;
        Cut cut;
    };
    const Case cases[] = {
        {"quit", Cut::Quit},
        {"SIGTERM", Cut::Term},
        {"SIGHUP", Cut::Hup},
        {"pause, then killed", Cut::PauseThenKill},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        auto p = testing_support::StartTollvane(dir / "profile");
        ASSERT_TRUE(p->Write(std::string("scene Garage\n") + kOverturnAndClickRepair +
                             (c.cut == Cut::Quit ? "quit\n" : c.cut == Cut::PauseThenKill ? "pause\ncoins\n" : "coins\n")));
        if (c.cut != Cut::Quit) {
            ASSERT_TRUE(p->WaitFor("coins 20000", std::chrono::minutes(2))) << p->Out();
            if (c.cut == Cut::Term) p->Signal(SIGTERM);
            if (c.cut == Cut::Hup) p->Signal(SIGHUP);
            if (c.cut == Cut::PauseThenKill) p->Kill();
        }
        const testing_support::Exit e = p->Wait(std::chrono::minutes(2));
        EXPECT_FALSE(e.timedOut);
        if (c.cut != Cut::PauseThenKill) {
            EXPECT_EQ(e.code, 0) << e.out;
        }
        PlayerPrefs::Snapshot stored = Stored();
        EXPECT_EQ(std::get<int>(stored.at(prefkeys::kCurrency)), 20000);
        EXPECT_EQ(std::get<int>(stored.at(prefkeys::kTruckNeedsUpright)), 1);
        if (c.cut != Cut::Quit) continue;

        // The next start offers the repair again, and it is paid once it is done.
        const auto again = Play("repair-again",
                                "frames 10\n"
                                "click StartButton\n"
                                "frames 10\n"
                                "wait 3\n"
                                "click RepairButton\n"
                                "wait 8\n"
                                "status\n"
                                "quit\n");
        EXPECT_NE(again.out.find("status coins 15000"), std::string::npos) << again.out;
        float x, y, z, roll;
        ASSERT_TRUE(PositionOf(again.out, "truck", 0, x, y, z, roll)) << again.out;
        EXPECT_NEAR(x, 30, 0.5f);
        EXPECT_FALSE(Overturned(roll));
        stored = Stored();
        EXPECT_EQ(std::get<int>(stored.at(prefkeys::kCurrency)), 15000);
        EXPECT_EQ(std::get<int>(stored.at(prefkeys::kTruckNeedsUpright)), 0);
    }
}

}  // namespace
