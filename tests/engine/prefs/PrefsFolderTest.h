#pragma once
// A clean world and a fresh folder for a preference file, removed after the test.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <system_error>

#include "engine/prefs/PlayerPrefs.h"
#include "tests/support/WorldTest.h"

namespace prefs_test {

class PrefsFolderTest : public testing_support::WorldTest {
protected:
    void SetUp() override {
        WorldTest::SetUp();
        char tmpl[] = "/tmp/tollvane-prefs-XXXXXX";
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
    }
    void TearDown() override {
        engine::PlayerPrefs::UseMemoryOnly();
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
        WorldTest::TearDown();
    }
    std::filesystem::path file() const { return dir_ / engine::PlayerPrefs::kFileName; }

    std::filesystem::path dir_;
};

}  // namespace prefs_test
