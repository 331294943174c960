#pragma once
// Right-to-left text for renderers that do no shaping of their own: Arabic-script
// letters in their joined presentation forms (lam-alef as its ligature, the
// zero-width non-joiner honoured), vowel marks kept or dropped, digits shown as
// Persian digits if asked, and the whole line put into visual order (left to
// right on screen). Joining, shaping and reordering are GNU FriBidi's.

#include <string>
#include <string_view>

namespace engine {

class RtlShaper {
public:
    // The visual form of `logical` (UTF-8, lines separated by '\n', each line a
    // right-to-left paragraph). `showMarks` false drops the vowel marks
    // (tanwin, fatha, damma, kasra, shadda, sukun, superscript alef);
    // `easternDigits` shows 0-9 and the Arabic-Indic digits as the Persian
    // digits U+06F0..U+06F9. Invalid UTF-8 bytes become U+FFFD.
    static std::string Fix(std::string_view logical, bool showMarks = false, bool easternDigits = true);
    // Whether the text holds a right-to-left letter in logical form (Hebrew,
    // Arabic, Persian and the other scripts of U+0590..U+08FF) and no letter
    // in presentation form: text shaped already does not count.
    static bool NeedsShaping(std::string_view text);
    // Whether `c` is one of the vowel marks that Fix drops.
    static bool IsVowelMark(char32_t c);
};

}  // namespace engine
