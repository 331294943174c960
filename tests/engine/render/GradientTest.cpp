// Colour gradients evaluated along 0..1.

#include <gtest/gtest.h>

#include <cmath>

#include "engine/render/Gradient.h"

using namespace engine;

namespace {

// Samples gradients whose colour and alpha keys are separate lists with their own times, and
// compares each channel within 1e-5 to allow for float rounding.
void ExpectColor(const Color& got, const Color& want) {
    EXPECT_NEAR(got.r, want.r, 1e-5f);
    EXPECT_NEAR(got.g, want.g, 1e-5f);
    EXPECT_NEAR(got.b, want.b, 1e-5f);
    EXPECT_NEAR(got.a, want.a, 1e-5f);
}

TEST(GradientTest, EvaluatesBetweenAndBeyondItsKeys) {
    // A fuel gauge: red when empty, yellow at a quarter, green when full; fading in.
    Gradient g;
    g.SetKeys({{Color::green(), 1.0f}, {Color::red(), 0.0f}, {Color(1, 1, 0, 1), 0.25f}},  // given unsorted
              {{0.5f, 0.0f}, {1.0f, 0.5f}});
    struct Case {
        float t;
        Color want;
    };
    // At 0.125 the colour is halfway from red to yellow, so green is 0.5, and alpha is 0.5 + 0.5 *
    // 0.25 = 0.625. At 0.625 it is halfway from yellow to green, with alpha held at its last key.
    // Times outside 0..1 take the nearer end, and NaN gives the same as 0.
    const Case cases[] = {
        {0.0f, {1, 0, 0, 0.5f}},
        {0.125f, {1, 0.5f, 0, 0.625f}},
        {0.25f, {1, 1, 0, 0.75f}},
        {0.625f, {0.5f, 1, 0, 1}},
        {1.0f, {0, 1, 0, 1}},
        {-2.0f, {1, 0, 0, 0.5f}},
        {7.0f, {0, 1, 0, 1}},
        {NAN, {1, 0, 0, 0.5f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.t);
        ExpectColor(g.Evaluate(c.t), c.want);
    }
}

TEST(GradientTest, DefaultIsWhiteAndOneKeyIsConstant) {
    ExpectColor(Gradient().Evaluate(0.3f), Color::white());
    Gradient one;
    // The alpha key's 0.25 wins over the alpha of 1 inside the colour key.
    one.SetKeys({{Color(0.2f, 0.4f, 0.6f, 1), 0.5f}}, {{0.25f, 0.9f}});
    ExpectColor(one.Evaluate(0.0f), Color(0.2f, 0.4f, 0.6f, 0.25f));
    ExpectColor(one.Evaluate(1.0f), Color(0.2f, 0.4f, 0.6f, 0.25f));
}

}  // namespace
