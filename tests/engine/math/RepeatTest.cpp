// Repeat wraps a figure into [0, length), bit for bit as t - floor(t / length)
// * length clamped into [0, length] (the wheels' spin is kept with it every
// step, so its results must not move by a bit).

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include "engine/math/Math.h"

using namespace engine;

namespace {

float Reference(float t, float length) {
    const float v = t - std::floor(t / length) * length;
    return v < 0.0f ? 0.0f : (v > length ? length : v);
}

std::uint32_t Bits(float v) { return std::bit_cast<std::uint32_t>(v); }

TEST(RepeatTest, WrapsBitForBitAsTheFloorOfTheQuotientDoes) {
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float below360 = std::nextafter(360.0f, 0.0f);
    std::vector<float> ts = {0.0f, -0.0f, 1e-30f, -1e-30f, 1e-45f, -1e-45f, 0.5f, -0.5f, 1.0f, -1.0f,
                             359.5f, below360, 360.0f, std::nextafter(360.0f, 720.0f), -below360, -360.0f,
                             720.0f, -720.0f, 123456.7f, -123456.7f, 1509949440.0f, -1509949440.0f,
                             3e38f, -3e38f, inf, -inf, nan};
    std::mt19937 random(7);
    std::uniform_real_distribution<float> near(-2000.0f, 2000.0f), wide(-1e9f, 1e9f);
    for (int i = 0; i < 20000; ++i) ts.push_back(i % 2 ? near(random) : wide(random));
    for (float length : {360.0f, 1.0f, 0.75f, 2.0f * 3.14159265f, 1e-3f, -360.0f}) {
        for (float t : ts) {
            const float got = math::Repeat(t, length), want = Reference(t, length);
            if (std::isnan(want)) {
                EXPECT_TRUE(std::isnan(got)) << t << " in " << length;
                continue;
            }
            ASSERT_EQ(Bits(got), Bits(want)) << t << " in " << length << ": " << got << " against " << want;
        }
    }
}

}  // namespace
