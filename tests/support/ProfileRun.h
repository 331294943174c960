#pragma once
// A fixture for tests that play the `tollvane` program on one profile folder
// over several runs, starting each run in the garage, and read back what the
// runs stored.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include <unistd.h>

#include "engine/prefs/PlayerPrefs.h"
#include "tests/support/Tollvane.h"

namespace testing_support {

class ProfileRunTest : public ::testing::Test {
protected:
    // `name` keeps the folders of different test programs apart.
    explicit ProfileRunTest(std::string name) : name_(std::move(name)) {}
    void SetUp() override {
        dir = std::filesystem::temp_directory_path() / ("tollvane-" + name_ + "-" + std::to_string(::getpid()));
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir / "profile");
        ASSERT_TRUE(std::filesystem::exists(TollvaneBinary())) << "build the tollvane program first";
    }
    void TearDown() override {
        engine::PlayerPrefs::UseMemoryOnly();
        std::filesystem::remove_all(dir);
    }
    // One run of `script` on the profile; the game starts in its first scene, these runs in the garage.
    PlayRun Play(const std::string& runName, const std::string& script) {
        auto run = RunTollvaneScript(dir / "profile", runName, "scene Garage\n" + script);
        EXPECT_EQ(run.status, 0) << run.out << run.err;
        EXPECT_EQ(run.out.find("error:"), std::string::npos) << run.out;
        return run;
    }
    // The values as stored in the profile.
    engine::PlayerPrefs::Snapshot Stored() {
        engine::PlayerPrefs::Open(dir / "profile");
        auto s = engine::PlayerPrefs::Current();
        engine::PlayerPrefs::UseMemoryOnly();
        return s;
    }
    std::filesystem::path dir;

private:
    std::string name_;
};

}  // namespace testing_support
