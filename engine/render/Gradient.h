#pragma once
// A colour gradient: colour keys and alpha keys along 0..1, blended linearly.

#include <vector>

#include "engine/math/Math.h"

namespace engine {

struct GradientColorKey {
    Color color;  // its alpha is ignored
    float time = 0;
};
struct GradientAlphaKey {
    float alpha = 1;
    float time = 0;
};

class Gradient {
public:
    // White and opaque over the whole range until keys are set.
    Gradient();
    // Keys are kept sorted by time; times are clamped to 0..1, non-finite keys dropped.
    void SetKeys(std::vector<GradientColorKey> colorKeys, std::vector<GradientAlphaKey> alphaKeys);
    const std::vector<GradientColorKey>& colorKeys() const { return colors_; }
    const std::vector<GradientAlphaKey>& alphaKeys() const { return alphas_; }
    // The colour at `t` (clamped to 0..1; NaN reads as 0): before the first key the
    // first key's value, after the last the last one's, linear in between.
    Color Evaluate(float t) const;

private:
    std::vector<GradientColorKey> colors_;
    std::vector<GradientAlphaKey> alphas_;
};

}  // namespace engine
