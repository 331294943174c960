/*
 * Every change of value, range or whole-number mode runs through one setter, which calls the
 * listeners only when the stored value really moves.
 */
#include "engine/ui/Slider.h"

#include <algorithm>
#include <cmath>

namespace engine {

void Slider::Set(float v, bool notify) {
    if (std::isnan(v)) return;
    // The bounds are sorted because the minimum may be set above the maximum, and std::clamp needs
    // them in order.
    const float lo = std::min(min_, max_), hi = std::max(min_, max_);
    v = std::clamp(v, lo, hi);
    if (whole_) v = std::nearbyint(v);  // halves go to the even neighbour
    if (v == value_) return;
    value_ = v;
    if (notify) onValueChanged.Invoke(value_);
}

void Slider::SetMinValue(float v) {
    if (!std::isfinite(v) || v == min_) return;
    min_ = v;
    Set(value_, true);
}

void Slider::SetMaxValue(float v) {
    if (!std::isfinite(v) || v == max_) return;
    max_ = v;
    Set(value_, true);
}

void Slider::SetWholeNumbers(bool on) {
    if (on == whole_) return;
    whole_ = on;
    Set(value_, true);
}

float Slider::normalizedValue() const {
    if (max_ == min_) return 0.0f;
    return std::clamp((value_ - min_) / (max_ - min_), 0.0f, 1.0f);
}

void Slider::SetNormalizedValue(float t) {
    if (std::isnan(t)) return;
    t = std::clamp(t, 0.0f, 1.0f);
    // Works for a reversed range too: minimum 10, maximum 0 and t 0.25 give 7.5.
    Set(min_ + (max_ - min_) * t, true);
}

}  // namespace engine
