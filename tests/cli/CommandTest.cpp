// The argument patterns of the driver's commands: which words fit which form,
// what each slot holds, and the error line of words that fit none.

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "cli/Command.h"

namespace {

using tollvane::cli::Args;
using tollvane::cli::Pattern;
using tollvane::cli::Slot;

// Splits at white space, so runs of blanks vanish and an empty line gives no words at all. The
// patterns therefore never see the spacing that was typed.
std::vector<std::string> Words(const std::string& line) {
    std::vector<std::string> out;
    std::istringstream in(line);
    for (std::string w; in >> w;) out.push_back(w);
    return out;
}

TEST(Pattern, WordsFitTheFirstFormThatTakesThemOrGetTheCommandsErrorLine) {
    const Pattern none;
    // The text slot must leave the last word to the number: "Fuel Amount Slider 60.5" splits into
    // a three-word name and 60.5, while "60" alone is refused.
    const Pattern slide{{Slot::Text(1), Slot::Float()}, "an object name and a number"};
    const Pattern type{{Slot::Whole(0, 9), Slot::Text(0)}, "a field number and a text"};
    // Forms are numbered from 0 in the order listed, so "0.5 -1" reports form 0 and "idle" form 1.
    // "off 0" fits neither, because a form must account for every word.
    const Pattern drive = Pattern::Forms({{Slot::Float(-1, 1), Slot::Float(-1, 1)}, {Slot::OneOf({"off", "idle"})}},
                                         "two numbers from -1 to 1 or off");
    const Pattern shot = Pattern::Forms({{}, {Slot::Word()}}, "at most one file name");
    struct Case {
        const Pattern* pattern;
        const char* line;
        // Also the expected result of Match: 0 or more means the words must fit.
        int form;                         // -1: refused
        std::vector<std::string> texts;   // each slot's words
    };
    const Case cases[] = {
        {&none, "", 0, {}},
        {&none, "x", -1, {}},
        {&slide, "Fuel Amount Slider 60.5", 0, {"Fuel Amount Slider", "60.5"}},  // the name before the last word
        {&slide, "Amount 3", 0, {"Amount", "3"}},
        {&slide, "60", -1, {}},             // the name needs a word of its own
        {&slide, "Amount three", -1, {}},
        {&type, "0", 0, {"0", ""}},         // an empty text
        {&type, "2 127.0.0.1  7777", 0, {"2", "127.0.0.1 7777"}},
        {&type, "10 x", -1, {}},
        {&drive, "0.5 -1", 0, {"0.5", "-1"}},
        {&drive, "idle", 1, {"idle"}},
        {&drive, "0.5 -1.5", -1, {}},
        {&drive, "off 0", -1, {}},
        {&shot, "", 0, {}},
        {&shot, "a.png", 1, {"a.png"}},
        {&shot, "a.png b.png", -1, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        // Fresh for each case, so no result of an earlier match can satisfy a later one.
        Args args;
        std::string error;
        const bool fits = c.pattern->Match(Words(c.line), "cmd", args, error);
        ASSERT_EQ(fits, c.form >= 0) << error;
        // A refused line has no form or slots to compare.
        if (!fits) continue;
        EXPECT_EQ(args.form(), c.form);
        EXPECT_EQ(args.words(), Words(c.line));
        // Compares only the slots listed in the case; a case with an empty list rests on the form
        // and the words.
        for (std::size_t i = 0; i < c.texts.size(); ++i) EXPECT_EQ(args.text(i), c.texts[i]) << i;
    }

    // The error line is the command's name, "takes" and the pattern's own phrase; a pattern
    // without slots says "no arguments" instead.
    Args args;
    std::string error;
    EXPECT_FALSE(none.Match({"x"}, "ui", args, error));
    EXPECT_EQ(error, "ui takes no arguments");
    EXPECT_FALSE(slide.Match({"x"}, "slide", args, error));
    EXPECT_EQ(error, "slide takes an object name and a number");
}

TEST(Pattern, NumberSlotsHoldTheirValuesAndAFreePatternTakesAnything) {
    // The upper bound is 2^32 - 1, more than a 32-bit int holds, hence the LL literal and the wide
    // result of whole().
    const Pattern p{{Slot::Whole(0, 4294967295LL), Slot::Float(0, 1), Slot::Double(0, 3600)}, "three numbers"};
    Args args;
    std::string error;
    ASSERT_TRUE(p.Match({"4294967295", "0.1", "3599.99"}, "cmd", args, error)) << error;
    EXPECT_EQ(args.whole(0), 4294967295LL);
    EXPECT_EQ(args.single(1), 0.1f) << "read as a float, not a double cut down";
    EXPECT_EQ(args.number(2), 3599.99);
    // One past the bound; the other two words are valid, so only the first can cause the refusal.
    EXPECT_FALSE(p.Match({"4294967296", "0.1", "1"}, "cmd", args, error));

    ASSERT_TRUE(Pattern::Free().Match({"anything", "at", "all"}, "cmd", args, error));
    EXPECT_EQ(args.words().size(), 3u);
}

}  // namespace
