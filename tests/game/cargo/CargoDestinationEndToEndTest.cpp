// The first delivery through the `tollvane` program itself: start, buy
// nothing, hitch the trailer, choose a destination, drive into its zone; then
// a second run on the same profile.

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include <nlohmann/json.hpp>

#include "tests/support/Tollvane.h"

namespace {

namespace fs = std::filesystem;

using PlayResult = testing_support::PlayRun;

PlayResult Play(const fs::path& profile, const fs::path& script) { return testing_support::RunTollvane(profile, script); }

// An integer of the saved store, or none.
std::optional<int> StoredInt(const fs::path& profile, const std::string& key) {
    std::ifstream in(profile / "prefs.json");
    const auto j = nlohmann::json::parse(in, nullptr, false);
    if (j.is_discarded() || !j.contains("entries") || !j["entries"].contains(key)) return std::nullopt;
    const auto& e = j["entries"][key];
    if (!e.contains("int")) return std::nullopt;
    return e["int"].get<int>();
}

std::vector<int> Coins(const std::string& out) {
    std::vector<int> v;
    std::regex line(R"(^coins (-?\d+)$)", std::regex::multiline);
    for (auto it = std::sregex_iterator(out.begin(), out.end(), line); it != std::sregex_iterator(); ++it)
        v.push_back(std::stoi((*it)[1]));
    return v;
}

class FirstDeliveryEndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() / ("tollvane-first-delivery-" + std::to_string(::getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir / "profile");
        ASSERT_TRUE(fs::exists(fs::path(TOLLVANE_BINARY_DIR) / "tollvane")) << "build the tollvane program first";
    }
    void TearDown() override { fs::remove_all(dir); }
    fs::path dir;
};

TEST_F(FirstDeliveryEndToEnd, DeliversPaysTheRewardAndIsRememberedByTheNextRun) {
    const fs::path script = fs::path(TOLLVANE_SOURCE_DIR) / "content/scripts/first-delivery.txt";
    PlayResult first = Play(dir / "profile", script);
    ASSERT_EQ(first.status, 0) << first.out << first.err;
    EXPECT_EQ(first.out.find("error:"), std::string::npos) << first.out;
    EXPECT_NE(first.err.find("Cargo Attached. ID: "), std::string::npos) << first.err;
    EXPECT_NE(first.err.find("[CargoDestination] تحویل محموله ثبت شد."), std::string::npos) << first.err;
    // The first scene's rewarded video, then the driving scene's delivery reward.
    const std::vector<int> coins = Coins(first.out);
    ASSERT_EQ(coins.size(), 3u) << first.out;
    EXPECT_EQ(coins[1] - coins[0], 1000) << first.out;
    EXPECT_EQ(coins[2] - coins[1], 1000) << first.out;
    // The trailer is delivered for good, the mission is over and the chosen destination forgotten.
    EXPECT_EQ(StoredInt(dir / "profile", "Cargo_1_Delivered"), 1);
    EXPECT_EQ(StoredInt(dir / "profile", "CargoActive"), 0);
    EXPECT_EQ(StoredInt(dir / "profile", "SelectedDestination"), std::nullopt);

    // A later run on the same profile: the delivered trailer stays hidden and the coins stay paid.
    const fs::path later = dir / "later.txt";
    std::ofstream(later) << "scene Driving\nframes 30\ncoins\n";
    PlayResult second = Play(dir / "profile", later);
    ASSERT_EQ(second.status, 0) << second.out << second.err;
    EXPECT_NE(second.err.find("RESTORE: Disabled already-delivered trailer: "), std::string::npos) << second.err;
    EXPECT_EQ(Coins(second.out), std::vector<int>{coins.back()}) << second.out;
}

}  // namespace

namespace {

// At a low frame rate the fixed steps keep pace with game time, so the scripted
// drive covers the same road and the delivery is made.
TEST_F(FirstDeliveryEndToEnd, DeliversAtFiveFramesASecond) {
    const fs::path script = fs::path(TOLLVANE_SOURCE_DIR) / "content/scripts/first-delivery.txt";
    testing_support::ProcessOptions o;
    o.pipeInput = false;
    auto p = testing_support::StartTollvane(dir / "profile", {"--script", script.string(), "--fps", "5"}, o);
    const testing_support::Exit e = p->Wait(std::chrono::minutes(4));
    ASSERT_EQ(e.code, 0) << e.out << e.err;
    EXPECT_NE(e.err.find("[CargoDestination] تحویل محموله ثبت شد."), std::string::npos) << e.err;
    // The first scene's rewarded video, then the delivery reward.
    const std::vector<int> coins = Coins(e.out);
    ASSERT_EQ(coins.size(), 3u) << e.out;
    EXPECT_EQ(coins[2] - coins[1], 1000) << e.out;
}

}  // namespace
