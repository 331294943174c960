#pragma once
// A clean world for each test: no objects, memory-only preferences, log captured.

#include <gtest/gtest.h>

#include "engine/Engine.h"
#include "engine/prefs/PlayerPrefs.h"

namespace testing_support {

class WorldTest : public ::testing::Test {
protected:
    void SetUp() override {
        engine::World::Reset();
        engine::PlayerPrefs::UseMemoryOnly();
        engine::Debug::SetEcho(false);
        engine::Console::SetEcho(false);
        log_ = std::make_unique<engine::LogCapture>();
    }
    void TearDown() override {
        log_.reset();
        engine::World::Reset();
        engine::PlayerPrefs::UseMemoryOnly();
    }
    // Steps `n` frames of `dt` seconds.
    static void Step(int n = 1, float dt = 1.0f / 60.0f) {
        for (int i = 0; i < n; ++i) engine::World::Get().Frame(dt);
    }
    engine::LogCapture& log() { return *log_; }

private:
    std::unique_ptr<engine::LogCapture> log_;
};

}  // namespace testing_support
