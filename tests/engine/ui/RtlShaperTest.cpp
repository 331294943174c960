// The right-to-left shaper: joining forms, lam-alef, the non-joiner, vowel
// marks, Persian digits, visual order line by line, and the breaking of a text
// too wide for its label, checked code point by code point.

#include "engine/ui/RtlShaper.h"

#include <gtest/gtest.h>

#include <string>

using engine::RtlShaper;

namespace {

// Encodes code points as UTF-8 in one, two or three bytes, so the tables can be written in code
// points while Fix takes and gives bytes. U+0628 takes the middle branch: 0xC0 | 0x18 and 0x80 |
// 0x28 give D8 A8. The longest form here is three bytes, so the tables must stay at or below
// U+FFFF.
std::string U8(const std::u32string& s) {
    std::string out;
    for (char32_t c : s) {
        if (c < 0x80) out += static_cast<char>(c);
        else if (c < 0x800) out += {static_cast<char>(0xC0 | (c >> 6)), static_cast<char>(0x80 | (c & 0x3F))};
        else
            out += {static_cast<char>(0xE0 | (c >> 12)), static_cast<char>(0x80 | ((c >> 6) & 0x3F)),
                    static_cast<char>(0x80 | (c & 0x3F))};
    }
    return out;
}

struct Case {
    const char* what;
    std::u32string logical;
    std::u32string visual;  // left to right on screen
    bool showMarks = false;
    bool easternDigits = true;
    // GoogleTest finds this by argument-dependent lookup and prints the row's name for the
    // parameter instead of the raw bytes of the struct.
    friend void PrintTo(const Case& c, std::ostream* os) { *os << c.what; }
};

class RtlShaperTable : public testing::TestWithParam<Case> {};

// No width test is passed, so Fix breaks no line here: a separator in the expected text is one
// that was in the input.
TEST_P(RtlShaperTable, ShapesAndOrders) {
    const Case& c = GetParam();
    EXPECT_EQ(RtlShaper::Fix(U8(c.logical), c.showMarks, c.easternDigits), U8(c.visual)) << c.what;
}

// The visual column lists what stands leftmost first, so the last letter read comes first. For
// three behs that is final U+FE90, medial U+FE92, initial U+FE91. The tests are named by row index
// because GoogleTest allows only letters, digits and underscores in a name, which the descriptions
// break.
INSTANTIATE_TEST_SUITE_P(
    Forms, RtlShaperTable,
    testing::Values(
        Case{"empty", U"", U""},
        Case{"beh alone: isolated", U"\u0628", U"\uFE8F"},
        Case{"two behs: initial then final, right to left", U"\u0628\u0628", U"\uFE90\uFE91"},
        Case{"three behs: the middle one medial", U"\u0628\u0628\u0628", U"\uFE90\uFE92\uFE91"},
        Case{"alef does not join to the next letter", U"\u0627\u0628", U"\uFE8F\uFE8D"},
        Case{"Persian letters peh and gaf have their own forms", U"\u067E\u06AF\u0627\u0647",
             U"\uFEE9\uFE8E\uFB95\uFB58"},
        Case{"lam-alef becomes one ligature", U"\u0644\u0627", U"\uFEFB"},
        Case{"lam-alef joined from the right takes its final ligature", U"\u0628\u0644\u0627", U"\uFEFC\uFE91"},
        Case{"the non-joiner breaks the join and is not shown", U"\u0645\u06CC\u200C\u0634\u0648\u062F",
             U"\uFEA9\uFEEE\uFEB7\uFBFD\uFEE3"},
        Case{"vowel marks dropped", U"\u0628\u064E\u0628\u0651", U"\uFE90\uFE91"},
        Case{"vowel marks kept after their letters", U"\u0628\u064E", U"\uFE8F\u064E", true},
        Case{"ASCII digits become Persian digits, still left to right", U"\u0633\u06A9\u0647 120",
             U"\u06F1\u06F2\u06F0 \uFEEA\uFB91\uFEB3"},
        Case{"Arabic-Indic digits are kept: only ASCII digits become Persian", U"\u0628 \u0663",
             U"\u0663 \uFE8F"},
        Case{"digits kept when asked", U"12", U"12", false, false},
        Case{"a Latin run keeps its own order inside the right-to-left line", U"\u0633\u0644\u0627\u0645 Tollvane",
             U"Tollvane \uFEE1\uFEFC\uFEB3"},
        Case{"lines are shaped one by one", U"\u0628\u0628\n\u0644\u0627", U"\uFE90\uFE91\n\uFEFB"},
        Case{"a text without a right-to-left letter keeps its order", U"Best offer (2024)!",
             U"Best offer (\u06F2\u06F0\u06F2\u06F4)!"},
        Case{"so does such a line among right-to-left ones", U"\u0628\u0628\nBest 1!", U"\uFE90\uFE91\nBest \u06F1!"},
        Case{"a carriage return ends a line in place", U"\u0628\u0628\r\u0644\u0627", U"\uFE90\uFE91\r\uFEFB"},
        Case{"CR LF ends a line in place", U"\u0628\u0628\r\n\u0644\u0627", U"\uFE90\uFE91\r\n\uFEFB"},
        Case{"the line separator ends a line in place", U"\u0628\u0628\u2028\u0644\u0627",
             U"\uFE90\uFE91\u2028\uFEFB"},
        Case{"the paragraph separator ends a line in place", U"\u0628\u0628\u2029\u0644\u0627",
             U"\uFE90\uFE91\u2029\uFEFB"},
        Case{"separators at the ends and side by side stay", U"\n\u0628\u0628\r\n\n",
             U"\n\uFE90\uFE91\r\n\n"}),
    [](const testing::TestParamInfo<Case>& i) { return "case" + std::to_string(i.index); });

// Lines that fit the label when they hold at most `n` characters.
RtlShaper::Fits AtMost(std::size_t n) {
    // The width is captured by value, since the predicate is called after AtMost has returned.
    return [n](std::string_view line) {
        std::size_t chars = 0;
        // Counts code points, not bytes: a UTF-8 continuation byte has the form 10xxxxxx and is
        // skipped. U+FEFB is three bytes but adds one.
        for (char c : line) chars += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
        return chars <= n;
    };
}

TEST(RtlShaper, ATextTooWideForItsLabelIsBrokenInReadingOrderThenOrderedLineByLine) {
    // Three words: beh-beh, lam-alef, beh-beh-beh. Each takes two or three characters when shaped.
    const std::string three = U8(U"\u0628\u0628 \u0644\u0627 \u0628\u0628\u0628");
    struct Case {
        const char* what;
        std::string logical;
        std::size_t width;
        std::u32string visual;
    };
    // At width 6 the first two words and their space take at most five characters, and the third
    // would bring the line to at least eight, so it moves down. "Best offer" is exactly ten and
    // still fits ten. The space at a break gives way to "\n", while a separator already in the
    // text, such as CR LF, stays as it was.
    const Case cases[] = {
        {"what fits stays one line", three, 20, U"\uFE90\uFE92\uFE91 \uFEFB \uFE90\uFE91"},
        {"the start of the sentence on the first line", three, 6,
         U"\uFEFB \uFE90\uFE91\n\uFE90\uFE92\uFE91"},
        {"a word too long for a line stands alone", three, 2, U"\uFE90\uFE91\n\uFEFB\n\uFE90\uFE92\uFE91"},
        {"each line of the text is broken alone, its separator kept", U8(U"\u0644\u0627 \u0644\u0627\r\n\u0628\u0628"),
         2, U"\uFEFB\n\uFEFB\r\n\uFE90\uFE91"},
        {"a text without a right-to-left letter is broken the same way", "Best offer (2024)!", 10,
         U"Best offer\n(\u06F2\u06F0\u06F2\u06F4)!"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RtlShaper::Fix(c.logical, false, true, AtMost(c.width)), U8(c.visual)) << c.what;
    // The text holds no vowel marks and no digits, so this equality does not depend on what the
    // two flags default to.
    EXPECT_EQ(RtlShaper::Fix(three, false, true, AtMost(20)), RtlShaper::Fix(three)) << "no break: the plain form";
}

TEST(RtlShaper, InvalidBytesBecomeReplacementCharacters) {
    // The literal is split after \xFF because a hex escape takes as many hex digits as follow, and
    // "b" is one. EF BF BD is U+FFFD in UTF-8.
    EXPECT_EQ(RtlShaper::Fix(std::string("a\xFF" "b", 3), false, false), "a\xEF\xBF\xBD" "b");
    // C0 AF would decode to "/" if overlong forms were accepted. Each of the two bytes gets its
    // own replacement character.
    EXPECT_EQ(RtlShaper::Fix(std::string("a\xC0\xAF" "b", 4), false, false), "a\xEF\xBF\xBD\xEF\xBF\xBD" "b")
        << "an overlong form is not a character";
}

// The answer must be false for text that Fix has already put in visual order, since a second pass
// would reorder it.
TEST(RtlShaper, NeedsShapingOnlyForLogicalRightToLeftText) {
    EXPECT_TRUE(RtlShaper::NeedsShaping(U8(U"\u0633\u0644\u0627\u0645")));
    EXPECT_TRUE(RtlShaper::NeedsShaping("Tollvane " + U8(U"\u0628")));
    EXPECT_FALSE(RtlShaper::NeedsShaping("Tollvane 12"));
    EXPECT_FALSE(RtlShaper::NeedsShaping(U8(U"\uFEFB\uFE91"))) << "already shaped";
    // The comma U+060C stays in the basic Arabic block after shaping, so a test for that block
    // alone would answer true here. The letters around it have become presentation forms.
    EXPECT_FALSE(RtlShaper::NeedsShaping(RtlShaper::Fix(U8(U"\u0628\u060C \u0628"))))
        << "shaped, with an Arabic comma that has no presentation form";
    EXPECT_FALSE(RtlShaper::NeedsShaping(""));
}

}  // namespace
