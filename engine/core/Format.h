#pragma once
// Invariant-culture number texts as the game prints them.

#include <string>

#include "engine/math/Math.h"

namespace engine::fmt {

// Fixed-point with `decimals` digits ("F2"): 12.5 -> "12.50".
std::string Fixed(double v, int decimals);
// Grouped thousands with `decimals` digits ("N1"): 1234.56 -> "1,234.6".
std::string Number(double v, int decimals);
// True when Fixed (and Number) of `a` and of `b` with `decimals` digits are
// surely the same text: both round to the same last digit and neither lies so
// close to a half step that the rounding needs the exact digits. False when
// unsure, so a caller that keeps a text made from `a` may keep it for `b`.
bool SameFixed(double a, double b, int decimals);
// The default text of a single-precision number: shortest text that reads back exactly.
std::string Float(float v);
// The default text of a double.
std::string Double(double v);
// "True" / "False".
inline const char* Bool(bool b) { return b ? "True" : "False"; }
// "(x, y, z)" with every coordinate in Fixed(decimals).
std::string Vec(const Vector3& v, int decimals = 2);
// "(x, y, z)" with every coordinate in the default float text.
std::string Vec(const Vector3& v, std::nullptr_t);

}  // namespace engine::fmt
