// Sliders keep their value inside their range and tell listeners about every change.

#include <gtest/gtest.h>

#include <cmath>

#include "engine/Engine.h"
#include "engine/ui/Image.h"
#include "engine/ui/Slider.h"
#include "engine/ui/Toggle.h"
#include "tests/support/WorldTest.h"

using namespace engine;

namespace {

class SliderTest : public testing_support::WorldTest {
protected:
    Slider* Make() { return GameObject::Create("Slider")->AddComponent<Slider>(); }
};

TEST_F(SliderTest, ValueIsClampedToTheRangeAndRoundedForWholeNumbers) {
    // `set` is the value asked for and `expect` is what the slider then holds.
    struct Case {
        float min, max;
        bool whole;
        float set, expect;
    };
    const Case cases[] = {
        {0, 1, false, 0.25f, 0.25f},
        {0, 1, false, -3, 0},
        {0, 1, false, 7, 1},
        {0, 60, false, INFINITY, 60},
        {0, 60, false, -INFINITY, 0},
        {0, 60, true, 12.6f, 13},
        {0, 60, true, 12.5f, 12},  // halves go to the even neighbour
        {0, 60, true, 13.5f, 14},
        {0, 60, true, 99.4f, 60},
        {-5, 5, false, -7, -5},
        {5, 0, false, 9, 5},  // a range given the wrong way round still bounds the value
        {5, 0, false, -1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "[" << c.min << ", " << c.max << "] whole=" << c.whole << " set " << c.set);
        // A fresh slider for each case, so neither the range nor the value of the previous case
        // plays a part.
        Slider* s = Make();
        s->SetMinValue(c.min);
        s->SetMaxValue(c.max);
        s->SetWholeNumbers(c.whole);
        // Comes last because a value is bounded by the range in force at the time of the call.
        // With 99.4, whole numbers and a maximum of 60, the result is 60.
        s->SetValue(c.set);
        EXPECT_EQ(s->value(), c.expect);
    }
}

TEST_F(SliderTest, NotANumberLeavesTheValueAlone) {
    Slider* s = Make();
    // Set before the listener is added, so `calls` counts only what the two NaN calls cause. NaN
    // compares false with both bounds, so a clamp made of comparisons alone could let it through.
    s->SetValue(0.5f);
    int calls = 0;
    s->onValueChanged.AddListener([&](float) { ++calls; });
    s->SetValue(NAN);
    s->SetNormalizedValue(NAN);
    EXPECT_EQ(s->value(), 0.5f);
    EXPECT_EQ(calls, 0);
}

TEST_F(SliderTest, ShrinkingTheRangeMovesTheValueAndTellsTheListeners) {
    // The refuel slider: 60 chosen, then the tank is full and the maximum becomes 0.
    Slider* s = Make();
    s->SetWholeNumbers(true);
    s->SetMaxValue(60);
    s->SetValue(60);
    std::vector<float> seen;
    s->onValueChanged.AddListener([&](float v) { seen.push_back(v); });
    // The range becomes [0, 0], so the value drops from 60 to 0 and the listener hears the new
    // value once.
    s->SetMaxValue(0);
    EXPECT_EQ(s->value(), 0);
    EXPECT_EQ(seen, (std::vector<float>{0}));

    s->SetValue(0);  // unchanged: no call
    s->SetMaxValue(0);
    EXPECT_EQ(seen.size(), 1u);

    s->SetMinValue(-10);
    // The range is now [-10, 0], so -4 is kept as it is, and the listener is not told.
    s->SetValueWithoutNotify(-4);
    EXPECT_EQ(s->value(), -4);
    EXPECT_EQ(seen.size(), 1u);
}

TEST_F(SliderTest, NormalizedValueIsRelativeToTheRange) {
    Slider* s = Make();
    s->SetMinValue(10);
    s->SetMaxValue(50);
    s->SetValue(20);
    // (20 - 10) / (50 - 10) = 0.25; the other way round, 10 + 0.5 * 40 = 30.
    EXPECT_FLOAT_EQ(s->normalizedValue(), 0.25f);
    s->SetNormalizedValue(0.5f);
    EXPECT_FLOAT_EQ(s->value(), 30);
    // With both ends at 10 the relative value would be 0 / 0, so it is defined as 0.
    s->SetMaxValue(10);  // empty range
    EXPECT_EQ(s->value(), 10);
    EXPECT_EQ(s->normalizedValue(), 0);
}

TEST_F(SliderTest, TargetGraphicIsTheImageWhoseColourIsSet) {
    Slider* s = Make();
    Image* fill = GameObject::Create("Fill", s->transform())->AddComponent<Image>();
    s->targetGraphic = fill;
    s->targetGraphic->color = Color::red();
    EXPECT_EQ(fill->color, Color::red());
    DestroyImmediate(fill->gameObject());
    // The reference tests false once its image is destroyed, so holders can check it before use.
    EXPECT_FALSE(s->targetGraphic);
}

TEST_F(SliderTest, ToggleReportsChangesOnlyAndIgnoresClicksItCannotTake) {
    Toggle* t = GameObject::Create("Toggle")->AddComponent<Toggle>();
    std::vector<bool> seen;
    t->onValueChanged.AddListener([&](bool on) { seen.push_back(on); });
    t->SetIsOn(true);
    t->SetIsOn(true);
    // The first set is reported, the repeated one is not, and the click flips the toggle back to
    // off: true, then false.
    EXPECT_TRUE(t->Click());
    EXPECT_EQ(seen, (std::vector<bool>{true, false}));

    t->interactable = false;
    EXPECT_FALSE(t->Click());
    EXPECT_FALSE(t->isOn());
    // Setting from code still works while the toggle is not interactable; only clicks are refused.
    t->SetIsOnWithoutNotify(true);
    EXPECT_TRUE(t->isOn());
    EXPECT_EQ(seen.size(), 2u);
}

}  // namespace
