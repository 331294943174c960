#pragma once
// A slider: a value between a minimum and a maximum, optionally whole numbers.

#include "engine/core/Event.h"
#include "engine/ui/Selectable.h"

namespace engine {

class Slider : public Selectable {
public:
    // Called with the new value whenever the value changes (also when a new
    // minimum, maximum or whole-number setting moves it).
    Event<float> onValueChanged;

    float value() const { return value_; }
    // Clamped to [min, max] (rounded when whole numbers); NaN is ignored.
    void SetValue(float v) { Set(v, true); }
    void SetValueWithoutNotify(float v) { Set(v, false); }
    float minValue() const { return min_; }
    float maxValue() const { return max_; }
    void SetMinValue(float v);
    void SetMaxValue(float v);
    bool wholeNumbers() const { return whole_; }
    void SetWholeNumbers(bool on);
    // The value relative to the range, 0..1 (0 for an empty range).
    float normalizedValue() const;
    void SetNormalizedValue(float t);

private:
    void Set(float v, bool notify);
    float value_ = 0, min_ = 0, max_ = 1;
    bool whole_ = false;
};

}  // namespace engine
