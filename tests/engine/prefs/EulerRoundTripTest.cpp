// Euler angles as the game stores rotations: written to the preference store,
// read back by the next run, and turned into the same rotation again.

#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>

#include "engine/math/Math.h"
#include "engine/prefs/PlayerPrefs.h"
#include "tests/engine/math/Rotations.h"

using namespace engine;
using math_test::Apart;

namespace {

struct Orientation {
    float x, y, z;
};

class EulerRoundTrip : public ::testing::TestWithParam<Orientation> {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/tollvane-euler-XXXXXX";
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        PlayerPrefs::Open(dir_);
    }
    void TearDown() override {
        PlayerPrefs::UseMemoryOnly();
        std::filesystem::remove_all(dir_);
    }
    std::filesystem::path dir_;
};

TEST_P(EulerRoundTrip, ThroughThePreferenceStore) {
    const Orientation o = GetParam();
    const Quaternion q = math::Euler(o.x, o.y, o.z);

    // The writer stores the angles the engine reports ...
    const Vector3 e = math::EulerAngles(q);
    for (float a : {e.x, e.y, e.z}) {
        EXPECT_GE(a, 0.0f);
        EXPECT_LT(a, 360.0f);
        EXPECT_FALSE(std::signbit(a));  // never "-0"
    }
    PlayerPrefs::SetFloat("rx", e.x);
    PlayerPrefs::SetFloat("ry", e.y);
    PlayerPrefs::SetFloat("rz", e.z);
    ASSERT_TRUE(PlayerPrefs::Save());
    PlayerPrefs::UseMemoryOnly();
    PlayerPrefs::Open(dir_);  // as the next run of the game
    // ... and the reader rebuilds the same rotation from them.
    const Quaternion back =
        math::Euler(PlayerPrefs::GetFloat("rx"), PlayerPrefs::GetFloat("ry"), PlayerPrefs::GetFloat("rz"));
    EXPECT_LT(Apart(q, back), 1e-3f) << "read back as (" << e.x << ", " << e.y << ", " << e.z << ")";

    // Writing what was read back and reading it again changes nothing.
    const Vector3 again = math::EulerAngles(back);
    EXPECT_LT(Apart(math::Euler(again), back), 1e-3f);
    // Away from x = +-90 the angles themselves are unique, and come back as given (mod 360).
    const bool nearGimbal = std::abs(std::abs(std::remainder(o.x, 180.0f)) - 90.0f) < 1.0f;
    if (!nearGimbal && std::abs(std::remainder(o.x, 360.0f)) < 90.0f) {
        auto wrap = [](float a) { return std::fmod(std::fmod(a, 360.0f) + 360.0f, 360.0f); };
        auto close = [](float a, float b) { return std::abs(std::remainder(a - b, 360.0f)) < 1e-3f; };
        EXPECT_TRUE(close(e.x, wrap(o.x))) << e.x;
        EXPECT_TRUE(close(e.y, wrap(o.y))) << e.y;
        EXPECT_TRUE(close(e.z, wrap(o.z))) << e.z;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Orientations, EulerRoundTrip,
    ::testing::Values(Orientation{0, 0, 0}, Orientation{0, 90, 0}, Orientation{0, 0, 90}, Orientation{30, 45, 60},
                      Orientation{-30, -45, -60},  // negative inputs read back in [0, 360)
                      Orientation{0, -90, 0}, Orientation{-0.001f, -0.001f, -0.001f}, Orientation{359.999f, 0, 0},
                      Orientation{10, 370, 725}, Orientation{180, 0, 0}, Orientation{0, 180, 180},
                      Orientation{120, 200, 300},
                      // Gimbal-ish: x at or next to +-90 degrees.
                      Orientation{90, 0, 0}, Orientation{90, 30, 0}, Orientation{90, 0, 30}, Orientation{90, 45, 60},
                      Orientation{-90, 20, 70}, Orientation{270, 10, 10}, Orientation{89.99f, 10, 20},
                      Orientation{89.9f, 10, 20}, Orientation{89.5f, 33, 77}, Orientation{-89.9f, 200, -45}),
    [](const auto& info) {
        std::string n = "case" + std::to_string(info.index);
        return n;
    });

}  // namespace
