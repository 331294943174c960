#pragma once
// Numbers in command arguments and options: the whole text must be a plain
// decimal number within [lo, hi]. Whole numbers are digits with an optional
// leading '-' (-3, 0, 250); the others may add a fraction, a '.' and digits
// (0.5, -1.25). No '+', exponent, hexadecimal, "inf" or "nan" is a number.

#include <string>

namespace tollvane::cli {

bool ParseWhole(const std::string& s, long long& out, long long lo, long long hi);
bool ParseInt(const std::string& s, int& out, long lo = -1000000000L, long hi = 1000000000L);
bool ParseFloat(const std::string& s, float& out, float lo = -1e30f, float hi = 1e30f);
bool ParseDouble(const std::string& s, double& out, double lo, double hi);

}  // namespace tollvane::cli
