#pragma once
// A clean world for each test: no objects, log captured. For the tests of the
// engine's core and of the areas beside the preference store, which include
// nothing of it; WorldTest (WorldTest.h) adds memory-only preferences.

#include <gtest/gtest.h>

#include <memory>

#include "engine/Engine.h"

namespace testing_support {

class CoreWorldTest : public ::testing::Test {
protected:
    void SetUp() override {
        engine::World::Reset();
        CaptureLog();
    }
    void TearDown() override {
        log_.reset();
        engine::World::Reset();
    }
    // Steps `n` frames of `dt` seconds.
    static void Step(int n = 1, float dt = 1.0f / 60.0f) {
        for (int i = 0; i < n; ++i) engine::World::Get().Frame(dt);
    }
    engine::LogCapture& log() { return *log_; }

    // Quiets the log and captures it for log().
    void CaptureLog() {
        engine::Debug::SetEcho(false);
        engine::Console::SetEcho(false);
        log_ = std::make_unique<engine::LogCapture>();
    }

private:
    std::unique_ptr<engine::LogCapture> log_;
};

}  // namespace testing_support
