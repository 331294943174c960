/*
 * Turns text into numbers within inclusive bounds and refuses whatever is not entirely a plain
 * decimal. The shape is checked first, then std::from_chars converts, then the range is tested.
 * The output is written only on success, so a caller can preset a default in it.
 */
#include "cli/Numbers.h"

#include <charconv>
#include <cmath>
#include <string_view>
#include <system_error>

namespace tollvane::cli {

namespace {

// The text of a plain decimal number: an optional '-', digits, and when
// `fraction` a '.' followed by digits may come after them.
bool IsDecimal(std::string_view s, bool fraction) {
    std::size_t i = s.empty() || s[0] != '-' ? 0 : 1;
    const auto digits = [&] {
        const std::size_t from = i;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
        return i > from;
    };
    // Digits are required on both sides of the point: "-0.5" passes, while "", "-", ".5" and "1."
    // fail.
    if (!digits()) return false;
    if (fraction && i < s.size() && s[i] == '.') {
        ++i;
        if (!digits()) return false;
    }
    return i == s.size();
}

template <typename T>
bool ParseFraction(const std::string& s, T& out, T lo, T hi) {
    T v = 0;
    // The shape check also keeps out "inf" and "nan", which from_chars would accept.
    if (!IsDecimal(s, true)) return false;
    const auto r = std::from_chars(s.data(), s.data() + s.size(), v, std::chars_format::fixed);
    if (r.ec != std::errc() || r.ptr != s.data() + s.size() || !std::isfinite(v) || v < lo || v > hi) return false;
    out = v;
    return true;
}

}  // namespace

bool ParseWhole(const std::string& s, long long& out, long long lo, long long hi) {
    long long v = 0;
    if (!IsDecimal(s, false)) return false;
    const auto r = std::from_chars(s.data(), s.data() + s.size(), v);
    // A number too large for long long sets `ec`, so it is refused rather than wrapped.
    if (r.ec != std::errc() || r.ptr != s.data() + s.size() || v < lo || v > hi) return false;
    out = v;
    return true;
}

bool ParseInt(const std::string& s, int& out, long lo, long hi) {
    long long v = 0;
    if (!ParseWhole(s, v, lo, hi)) return false;
    // The cast keeps the value as long as the caller's bounds lie within int.
    out = static_cast<int>(v);
    return true;
}

bool ParseFloat(const std::string& s, float& out, float lo, float hi) { return ParseFraction(s, out, lo, hi); }
bool ParseDouble(const std::string& s, double& out, double lo, double hi) { return ParseFraction(s, out, lo, hi); }

}  // namespace tollvane::cli
