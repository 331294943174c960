// Invariant number texts and log lines with their context object.

#include <gtest/gtest.h>

#include <cmath>

#include "engine/Engine.h"
#include "tests/support/CoreWorldTest.h"

using namespace engine;

namespace {

// Pins the exact texts that numbers, bools and vectors turn into, and what a log entry records.
// The formatting tests need no world and compare against literal texts or, in one sweep, compare
// two formatting functions with each other. That sweep only shows that SameFixed agrees with
// Fixed; the rounding itself is held by the literal table. The log test needs the world fixture,
// because it creates an object and reads the entries back through log().
struct FixedCase {
    double v;
    int decimals;
    const char* fixed;
    const char* number;
};

// Rounding can add a digit, so grouping has to follow it: 999.96 at one decimal becomes 1000.0 and
// then 1,000.0. A negative that rounds to zero loses its sign, as -0.001 does at two decimals.
TEST(Format, FixedAndNumberRoundHalfAwayFromZero) {
    const FixedCase cases[] = {
        {12.5, 2, "12.50", "12.50"},       {0.125, 2, "0.13", "0.13"},   {-0.125, 2, "-0.13", "-0.13"},
        {2.5, 0, "3", "3"},                {-2.5, 0, "-3", "-3"},        {0.25, 1, "0.3", "0.3"},
        {2.675, 2, "2.67", "2.67"},  // 2.675 is stored below the tie
        {1234567.891, 1, "1234567.9", "1,234,567.9"}, {-1234.5, 1, "-1234.5", "-1,234.5"},
        {999.96, 1, "1000.0", "1,000.0"},  {-0.001, 2, "0.00", "0.00"},  {0, 0, "0", "0"},
        {100, 0, "100", "100"},            {NAN, 2, "NaN", "NaN"},       {INFINITY, 2, "Infinity", "Infinity"},
        {-INFINITY, 1, "-Infinity", "-Infinity"},
        // Exact ties far from the usual sizes: a huge one, one at 13 and one at 19 decimals.
        {4503599627370495.5, 0, "4503599627370496", "4,503,599,627,370,496"},
        {0.00006103515625, 13, "0.0000610351563", "0.0000610351563"},
        {9.5367431640625e-07, 19, "0.0000009536743164063", "0.0000009536743164063"},
        {0.00006103515624, 13, "0.0000610351562", "0.0000610351562"},  // just below a tie
    };
    for (const auto& c : cases) {
        EXPECT_EQ(fmt::Fixed(c.v, c.decimals), c.fixed) << c.v;
        EXPECT_EQ(fmt::Number(c.v, c.decimals), c.number) << c.v;
    }
}

// False means "not known to be the same", not "different": 0.25 against itself at one decimal
// gives false. A caller may skip work on true, but must format both values on false.
TEST(Format, SameFixedOnlyWhenTheTextsAreSurelyTheSame) {
    struct Case {
        double a, b;
        int decimals;
        bool same;
    };
    const Case cases[] = {
        {1.23, 1.24, 1, true},     {1.24, 1.26, 1, false},   {-0.04, 0.04, 1, true},  // both "0.0"
        {-0.06, 0.06, 1, false},   {0.25, 0.25, 1, false},   {2.675, 2.675, 2, false},  // near a half step: unsure
        {NAN, NAN, 1, false},      {1e20, 1e20, 1, false},   {5, 5.4, 0, true},
        {5, 5.4, -1, false},       {5, 5, 16, false},
    };
    for (const Case& c : cases) EXPECT_EQ(fmt::SameFixed(c.a, c.b, c.decimals), c.same) << c.a << " " << c.b;
    // Never "same" for texts that differ, across signs, ties and digit changes.
    int same = 0;
    // The values run from -14.6 to about 14.64, with b at most 0.0018 above a and equal to it at
    // every seventh i.
    for (int i = 0; i < 40000; ++i) {
        const double a = i * 0.000731 - 14.6, b = a + 0.0003 * (i % 7);
        for (int d : {0, 1, 2}) {
            if (!fmt::SameFixed(a, b, d)) continue;
            ++same;
            ASSERT_EQ(fmt::Fixed(a, d), fmt::Fixed(b, d)) << a << " " << b << " " << d;
        }
    }
    // Without this count, a SameFixed that always answered false would pass, since the loop skips
    // false answers. The bar is half of the 120000 comparisons.
    EXPECT_GT(same, 60000) << "most neighbours are known alike";
}

TEST(Format, DefaultFloatTextBoolsAndVectors) {
    const std::pair<float, const char*> floats[] = {{1.5f, "1.5"},      {0.1f, "0.1"},   {-2.0f, "-2"},
                                                    {100.0f, "100"},    {1e-5f, "1E-05"}, {3.4028235e38f, "3.4028235E+38"},
                                                    {0.0001f, "0.0001"}, {0.0f, "0"}};
    for (auto& [f, text] : floats) EXPECT_EQ(fmt::Float(f), text) << text;
    EXPECT_STREQ(fmt::Bool(true), "True");
    EXPECT_STREQ(fmt::Bool(false), "False");
    // The float nearest 2.345 lies slightly above it, so this is not a tie.
    EXPECT_EQ(fmt::Vec({1, -2.345f, 0}, 2), "(1.00, -2.35, 0.00)");
    EXPECT_EQ(fmt::Vec({1.5f, 0, -3}, nullptr), "(1.5, 0, -3)");
}

class LogTest : public testing_support::CoreWorldTest {};

TEST_F(LogTest, LinesCarryTheirTypeAndContextObject) {
    struct Thing : Behaviour {};
    GameObject* go = GameObject::Create("Lamp");
    Thing* t = go->AddComponent<Thing>();
    Debug::Log("plain");
    Debug::LogWarning("careful", go);
    Debug::LogError("broken", t);  // a component is named by its object
    Console::WriteLine("to the console");
    const auto e = log().entries();
    // Stops the test here on a wrong count, since the lines below index up to e[3].
    ASSERT_EQ(e.size(), 4u);
    EXPECT_EQ(e[0].type, LogType::Log);
    EXPECT_EQ(e[0].context, "");
    EXPECT_EQ(e[1].type, LogType::Warning);
    EXPECT_EQ(e[1].context, "Lamp");
    EXPECT_EQ(e[2].type, LogType::Error);
    EXPECT_EQ(e[2].context, "Lamp");
    EXPECT_EQ(e[3].type, LogType::Console);
    EXPECT_EQ(log().messages(LogType::Console), (std::vector<std::string>{"to the console"}));
    EXPECT_TRUE(log().contains("brok"));
    EXPECT_EQ(log().count("c"), 2u);  // "careful", "to the console"
}

}  // namespace
