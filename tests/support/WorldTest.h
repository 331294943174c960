#pragma once
// A clean world for each test: no objects, memory-only preferences, log captured.

#include "engine/prefs/PlayerPrefs.h"
#include "tests/support/CoreWorldTest.h"

namespace testing_support {

class WorldTest : public CoreWorldTest {
protected:
    void SetUp() override {
        engine::World::Reset();
        engine::PlayerPrefs::UseMemoryOnly();
        CaptureLog();
    }
    void TearDown() override {
        CoreWorldTest::TearDown();
        engine::PlayerPrefs::UseMemoryOnly();
    }
};

}  // namespace testing_support
