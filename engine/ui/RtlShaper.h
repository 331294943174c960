#pragma once
// Right-to-left text for renderers that do no shaping of their own: Arabic-script
// letters in their joined presentation forms (lam-alef as its ligature, the
// zero-width non-joiner honoured), vowel marks kept or dropped, digits shown as
// Persian digits if asked, and each line put into visual order (left to
// right on screen). Joining, shaping and reordering are GNU FriBidi's.

#include <functional>
#include <string>
#include <string_view>

namespace engine {

class RtlShaper {
public:
    // Whether one line, in the visual form Fix gives it, fits where it is shown.
    using Fits = std::function<bool(std::string_view visualLine)>;

    // The visual form of `logical` (UTF-8). Lines end at "\n", "\r\n", "\r",
    // U+2028 and U+2029; each separator stays where it is and each line is
    // ordered alone: a line with a right-to-left letter as a right-to-left
    // paragraph, any other line in its own order. `showMarks` false drops the
    // vowel marks (tanwin, fatha, damma, kasra, shadda, sukun, superscript
    // alef); `easternDigits` shows the ASCII digits 0-9 as the Persian digits
    // U+06F0..U+06F9 (other digits, the Arabic-Indic ones among them, are
    // kept). Invalid UTF-8 bytes become U+FFFD.
    static std::string Fix(std::string_view logical, bool showMarks = false, bool easternDigits = true);
    // As above, and a line that `fits` refuses is first broken at its spaces
    // into lines in reading order, as many words to a line as fit (a word too
    // long for a line stands alone), joined by "\n": the start of the
    // sentence on the first line, and each line ordered alone.
    static std::string Fix(std::string_view logical, bool showMarks, bool easternDigits, const Fits& fits);
    // Whether the text holds a right-to-left letter in logical form (Hebrew,
    // Arabic, Persian and the other scripts of U+0590..U+08FF) and no letter
    // in presentation form: text shaped already does not count.
    static bool NeedsShaping(std::string_view text);
    // Whether `c` is one of the vowel marks that Fix drops.
    static bool IsVowelMark(char32_t c);
};

}  // namespace engine
