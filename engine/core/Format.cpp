#include "engine/core/Format.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <cmath>
#include <cstdio>
#include <iterator>

namespace engine::fmt {

namespace {
constexpr double kPow10[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};

// Whether |v| scaled by 10^decimals (exact up to 10^22, the product off by at
// most half a unit in its last place) may lie on a half step: its fraction is
// within far more than that error of one half. `scaled` gets the product.
bool NearHalfStep(double v, int decimals, double& scaled) {
    scaled = std::fabs(v) * kPow10[decimals];
    const double fraction = scaled - std::floor(scaled);
    return std::fabs(fraction - 0.5) <= 1e-9 * std::max(1.0, scaled);
}

// printf rounds an exact tie to even ("%.2f" of 0.125 is "0.12"); the game's
// number texts round it away from zero ("0.13"). The digits printf gives are
// exact, so a tie shows as a 5 followed by nothing but zeros.
bool IsTie(double v, int decimals) {
    // Most values are plainly no tie; only the others need the exact digits.
    double scaled = 0;
    if (decimals < static_cast<int>(std::size(kPow10)) && !NearHalfStep(v, decimals, scaled)) return false;
    char buf[512];
    std::snprintf(buf, sizeof buf, "%.*f", decimals + 30, std::fabs(v));
    const char* dot = std::strchr(buf, '.');
    if (!dot) return false;
    const char* rest = dot + 1 + decimals;
    if (*rest != '5') return false;
    for (const char* p = rest + 1; *p; ++p)
        if (*p != '0') return false;
    return true;
}
}  // namespace

std::string Fixed(double v, int decimals) {
    if (std::isnan(v)) return "NaN";
    if (std::isinf(v)) return v > 0 ? "Infinity" : "-Infinity";
    decimals = std::clamp(decimals, 0, 99);
    char buf[512];
    if (std::fabs(v) < 1e300 && IsTie(v, decimals)) {
        // Nudge the tie outwards by less than any digit that is printed.
        std::snprintf(buf, sizeof buf, "%.*f", decimals, std::nextafter(v, v < 0 ? -INFINITY : INFINITY));
    } else {
        std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
    }
    std::string s = buf;
    // "-0.00" prints as "0.00" in the invariant culture of the platform.
    bool allZero = true;
    for (char c : s)
        if (c >= '1' && c <= '9') allZero = false;
    if (allZero && !s.empty() && s[0] == '-') s.erase(0, 1);
    return s;
}

bool SameFixed(double a, double b, int decimals) {
    if (decimals < 0 || decimals >= static_cast<int>(std::size(kPow10))) return false;
    // The last digit printed, rounded half away from zero; none when the value
    // is near a half step (within the error of the scaling) or far too large.
    const auto lastDigit = [decimals](double v, double& steps) {
        double scaled = 0;
        if (!std::isfinite(v) || NearHalfStep(v, decimals, scaled) || scaled >= 1e15) return false;
        steps = std::copysign(std::floor(scaled + 0.5), v);
        return true;
    };
    double sa = 0, sb = 0;
    if (!lastDigit(a, sa) || !lastDigit(b, sb)) return false;
    // -0.0 and 0.0 print alike ("0.0"); any other step is printed with its sign.
    return sa == sb;
}

std::string Number(double v, int decimals) {
    std::string s = Fixed(v, decimals);
    if (s == "NaN" || s.find("Infinity") != std::string::npos) return s;
    bool neg = !s.empty() && s[0] == '-';
    if (neg) s.erase(0, 1);
    const auto dot = s.find('.');
    std::string ip = s.substr(0, dot), fp = dot == std::string::npos ? "" : s.substr(dot);
    std::string grouped;
    for (std::size_t i = 0; i < ip.size(); ++i) {
        if (i > 0 && (ip.size() - i) % 3 == 0) grouped += ',';
        grouped += ip[i];
    }
    return (neg ? "-" : "") + grouped + fp;
}

namespace {
template <class F>
std::string Shortest(F v) {
    if (std::isnan(v)) return "NaN";
    if (std::isinf(v)) return v > 0 ? "Infinity" : "-Infinity";
    if (v == 0) return std::signbit(v) ? "-0" : "0";
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
    std::string sci(buf, r.ptr);
    const auto e = sci.find('e');
    const int exp = std::stoi(sci.substr(e + 1));
    // Fixed notation while the exponent is above -5 (0.0001 but 1E-05) and below 15.
    if (exp > -5 && exp < 15) {
        r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
        return std::string(buf, r.ptr);
    }
    // Scientific form "1.5E+20" / "1E-07": at least two exponent digits.
    std::string mant = sci.substr(0, e);
    char eb[16];
    std::snprintf(eb, sizeof eb, "E%c%02d", exp < 0 ? '-' : '+', std::abs(exp));
    return mant + eb;
}
}  // namespace

std::string Float(float v) { return Shortest(v); }
std::string Double(double v) { return Shortest(v); }

std::string Vec(const Vector3& v, int decimals) {
    return "(" + Fixed(v.x, decimals) + ", " + Fixed(v.y, decimals) + ", " + Fixed(v.z, decimals) + ")";
}
std::string Vec(const Vector3& v, std::nullptr_t) {
    return "(" + Float(v.x) + ", " + Float(v.y) + ", " + Float(v.z) + ")";
}

}  // namespace engine::fmt
