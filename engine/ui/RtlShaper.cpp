/*
 * Turns logical-order UTF-8 text into text that a plain left-to-right renderer can draw, with
 * Arabic letters joined and right-to-left runs reversed. Fix decodes to code points and cuts at
 * line separators; FixWrapped breaks a line that is too wide, and FixLine runs FriBidi on each
 * resulting piece and encodes it again. NeedsShaping tells logical text from text already in
 * presentation forms. No state is kept between calls.
 */
#include "engine/ui/RtlShaper.h"

#include <fribidi.h>

#include <vector>

namespace engine {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Never fails: a byte that starts no valid sequence becomes one U+FFFD and decoding resumes at the
// very next byte, so damage stays local. The bytes C0 80 decode to 0, below the two-byte minimum
// of 0x80, and give two replacements, one for each byte.
std::u32string Decode(std::string_view s) {
    std::u32string out;
    out.reserve(s.size());
    std::size_t i = 0;
    while (i < s.size()) {
        const auto b = static_cast<unsigned char>(s[i]);
        int len = 0;
        char32_t c = 0;
        if (b < 0x80) { len = 1; c = b; }
        else if ((b & 0xE0) == 0xC0) { len = 2; c = b & 0x1F; }
        else if ((b & 0xF0) == 0xE0) { len = 3; c = b & 0x0F; }
        else if ((b & 0xF8) == 0xF0) { len = 4; c = b & 0x07; }
        // Checked before the continuation bytes are read, so a sequence cut off by the end of the
        // text is never read past it.
        bool ok = len > 0 && i + static_cast<std::size_t>(len) <= s.size();
        for (int k = 1; ok && k < len; ++k) {
            const auto cb = static_cast<unsigned char>(s[i + static_cast<std::size_t>(k)]);
            if ((cb & 0xC0) != 0x80) ok = false;
            else c = (c << 6) | (cb & 0x3F);
        }
        // Overlong forms, surrogates and values past U+10FFFF are not characters.
        static constexpr char32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
        if (ok && (c < kMin[len] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))) ok = false;
        if (!ok) {
            out.push_back(kReplacement);
            ++i;
            continue;
        }
        out.push_back(c);
        i += static_cast<std::size_t>(len);
    }
    return out;
}

// Expects a valid code point, as Decode produces; nothing is checked here. U+0633 takes the
// two-byte branch: 0xC0 | 0x18 and 0x80 | 0x33 give D8 B3.
void Encode(char32_t c, std::string& out) {
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

// Only ASCII digits are mapped, '4' to U+06F4; other characters pass through.
char32_t PersianDigit(char32_t c) { return c >= U'0' && c <= U'9' ? 0x06F0 + (c - U'0') : c; }

bool RightToLeftLetter(char32_t c) {
    const FriBidiCharType t = fribidi_get_bidi_type(c);
    return FRIBIDI_IS_LETTER(t) && FRIBIDI_IS_RTL(t);
}

// The length of the line separator at `i`, 0 when there is none.
std::size_t SeparatorAt(const std::u32string& s, std::size_t i) {
    // CR LF counts as one separator of length 2, so it does not produce an extra empty line. The
    // index must be below s.size().
    if (s[i] == U'\r') return i + 1 < s.size() && s[i + 1] == U'\n' ? 2 : 1;
    return s[i] == U'\n' || s[i] == 0x2028 || s[i] == 0x2029 ? 1 : 0;
}

// Characters that only steer joining or direction: they have done their work
// once the line is shaped and ordered, and a plain renderer would show a box.
bool Invisible(char32_t c) {
    return c == 0x200C || c == 0x200D || c == 0xFEFF || (c >= 0x200E && c <= 0x200F) ||
           (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

// One paragraph, shaped and ordered.
void FixLine(const std::u32string& line, bool showMarks, bool easternDigits, std::string& out) {
    // The filtered logical text. It stays untouched while FriBidi works on a copy, so the failure
    // paths below can still output it.
    std::u32string kept;
    kept.reserve(line.size());
    bool rtl = false;
    for (char32_t c : line) {
        if (!showMarks && RtlShaper::IsVowelMark(c)) continue;
        kept.push_back(easternDigits ? PersianDigit(c) : c);
        rtl = rtl || RightToLeftLetter(c);
    }
    const auto n = static_cast<FriBidiStrIndex>(kept.size());
    if (n == 0) return;
    if (!rtl) {  // nothing to join or to turn round: the line reads as it stands
        for (char32_t c : kept) Encode(c, out);
        return;
    }
    std::vector<FriBidiChar> str(kept.begin(), kept.end());
    std::vector<FriBidiCharType> types(str.size());
    std::vector<FriBidiBracketType> brackets(str.size());
    std::vector<FriBidiLevel> levels(str.size());
    std::vector<FriBidiArabicProp> joining(str.size());
    fribidi_get_bidi_types(str.data(), n, types.data());
    fribidi_get_bracket_types(str.data(), n, types.data(), brackets.data());
    // One right-to-left letter anywhere makes the whole line a right-to-left paragraph, even when
    // it begins with Latin text.
    FriBidiParType base = FRIBIDI_PAR_RTL;
    if (fribidi_get_par_embedding_levels_ex(types.data(), brackets.data(), n, &base, levels.data()) == 0) {
        for (char32_t c : kept) Encode(c, out);  // out of memory: the logical text is better than nothing
        return;
    }
    // Joining depends on logical neighbours, so letters get their joined forms before the
    // reordering moves them. The steps feed each other: joining types, then joining resolved
    // within the levels, then the glyph forms written into str.
    fribidi_get_joining_types(str.data(), n, joining.data());
    fribidi_join_arabic(types.data(), n, levels.data(), joining.data());
    fribidi_shape(FRIBIDI_FLAGS_DEFAULT | FRIBIDI_FLAGS_ARABIC, levels.data(), n, joining.data(), str.data());
    if (fribidi_reorder_line(FRIBIDI_FLAGS_DEFAULT, types.data(), n, 0, base, levels.data(), str.data(), nullptr) ==
        0) {
        for (char32_t c : kept) Encode(c, out);
        return;
    }
    // The ligature's second half is left behind as U+FEFF; it goes with the other invisibles.
    for (FriBidiChar c : str)
        if (!Invisible(c)) Encode(c, out);
}

// One line, broken at its spaces into lines that `fits` takes, each shaped and ordered.
void FixWrapped(const std::u32string& line, bool showMarks, bool easternDigits, const RtlShaper::Fits& fits,
                std::string& out) {
    // The unbroken line is tried first, which keeps its spaces exactly; without a `fits` function
    // it is always taken.
    std::string whole;
    FixLine(line, showMarks, easternDigits, whole);
    if (!fits || fits(whole)) {
        out += whole;
        return;
    }
    // Breaking happens on logical words, before reordering. Were the finished visual line broken
    // instead, the end of a right-to-left sentence would land on the first row.
    std::vector<std::u32string> words;
    for (std::size_t start = 0;;) {
        const std::size_t sp = line.find(U' ', start);
        words.push_back(line.substr(start, sp == std::u32string::npos ? std::u32string::npos : sp - start));
        if (sp == std::u32string::npos) break;
        start = sp + 1;
    }
    std::u32string current;
    std::string shown;
    bool first = true;
    auto emit = [&] {
        if (!first) out.push_back('\n');
        out += shown;
        first = false;
    };
    for (const std::u32string& w : words) {
        if (w.empty()) continue;  // runs of spaces collapse at a break
        const std::u32string candidate = current.empty() ? w : current + U' ' + w;
        std::string trial;
        // Each candidate is shaped anew from logical text, since an added word can change the
        // order of the whole row.
        FixLine(candidate, showMarks, easternDigits, trial);
        // A row's first word is accepted even when it does not fit, so a word that is too wide
        // gets its own row and is never split. With words A, B, C and room for two, "A B" is held,
        // C fails, "A B" is emitted, and C goes out after the loop.
        if (current.empty() || fits(trial)) {
            current = candidate;
            shown = std::move(trial);
            continue;
        }
        emit();
        current = w;
        shown.clear();
        FixLine(current, showMarks, easternDigits, shown);
    }
    if (!current.empty()) emit();
}

}  // namespace

// Covers the short vowels, their doubled forms, shadda and sukun, plus the superscript alef. Hamza
// and madda marks from U+0653 on are outside the range and survive when marks are hidden.
bool RtlShaper::IsVowelMark(char32_t c) { return (c >= 0x064B && c <= 0x0652) || c == 0x0670; }

// One presentation form decides for the whole text, even after logical letters were seen: shaping
// again would reverse it a second time.
bool RtlShaper::NeedsShaping(std::string_view text) {
    bool logical = false;
    for (char32_t c : Decode(text)) {
        if ((c >= 0xFB1D && c <= 0xFDFF) || (c >= 0xFE70 && c <= 0xFEFF)) return false;  // shaped already
        if (c >= 0x0590 && c <= 0x08FF) logical = true;
    }
    return logical;
}

std::string RtlShaper::Fix(std::string_view logical, bool showMarks, bool easternDigits) {
    return Fix(logical, showMarks, easternDigits, nullptr);
}

std::string RtlShaper::Fix(std::string_view logical, bool showMarks, bool easternDigits, const Fits& fits) {
    const std::u32string all = Decode(logical);
    std::string out;
    out.reserve(logical.size() * 2);
    std::size_t start = 0;
    // Runs one step past the end so that a last line without a separator is flushed too.
    for (std::size_t i = 0; i <= all.size(); ++i) {
        const std::size_t sep = i < all.size() ? SeparatorAt(all, i) : 0;
        if (sep == 0 && i < all.size()) continue;
        FixWrapped(all.substr(start, i - start), showMarks, easternDigits, fits, out);
        for (std::size_t k = 0; k < sep; ++k) Encode(all[i + k], out);
        // Skips the rest of the separator. In "ab", CR, LF, "cd" the break is found at i = 2 with
        // length 2; i becomes 3 and the next line starts at 4.
        i += sep == 0 ? 0 : sep - 1;
        start = i + 1;
    }
    return out;
}

}  // namespace engine
