/*
 * Keeps two independent key lists, colour and alpha, and blends them at a given time. SetKeys
 * filters, clamps and sorts both before storing them, and Evaluate relies on that order when
 * Bracket searches from the front. Either list may end up empty: colour then falls back to white
 * and alpha to 1.
 */
#include "engine/render/Gradient.h"

#include <algorithm>
#include <cmath>

namespace engine {

Gradient::Gradient() { SetKeys({{Color::white(), 0}, {Color::white(), 1}}, {{1, 0}, {1, 1}}); }

void Gradient::SetKeys(std::vector<GradientColorKey> colorKeys, std::vector<GradientAlphaKey> alphaKeys) {
    std::erase_if(colorKeys, [](const GradientColorKey& k) {
        return !std::isfinite(k.time) || !std::isfinite(k.color.r) || !std::isfinite(k.color.g) ||
               !std::isfinite(k.color.b);
    });
    std::erase_if(alphaKeys, [](const GradientAlphaKey& k) { return !std::isfinite(k.time) || !std::isfinite(k.alpha); });
    for (auto& k : colorKeys) k.time = std::clamp(k.time, 0.0f, 1.0f);
    for (auto& k : alphaKeys) k.time = std::clamp(k.time, 0.0f, 1.0f);
    // Stable, so keys with equal times keep the order given: of two keys at 0.5 the later one
    // rules from t = 0.5 on, which makes a hard step.
    std::stable_sort(colorKeys.begin(), colorKeys.end(), [](auto& a, auto& b) { return a.time < b.time; });
    std::stable_sort(alphaKeys.begin(), alphaKeys.end(), [](auto& a, auto& b) { return a.time < b.time; });
    colors_ = std::move(colorKeys);
    alphas_ = std::move(alphaKeys);
}

namespace {
// Index of the first key after t, and the blend factor from the key before it.
template <class Key>
void Bracket(const std::vector<Key>& keys, float t, std::size_t& hi, float& f) {
    // With keys at 0.2 and 0.6 and t = 0.3, hi becomes 1 and f = 0.1 / 0.4 = 0.25. A result of 0
    // means t lies before the first key, keys.size() that it is at or past the last.
    hi = 0;
    while (hi < keys.size() && keys[hi].time <= t) ++hi;
    f = 0;
    if (hi == 0 || hi == keys.size()) return;
    const float span = keys[hi].time - keys[hi - 1].time;
    f = span > 0 ? (t - keys[hi - 1].time) / span : 1.0f;
}
}  // namespace

Color Gradient::Evaluate(float t) const {
    t = std::isnan(t) ? 0.0f : std::clamp(t, 0.0f, 1.0f);
    Color out = Color::white();
    if (!colors_.empty()) {
        std::size_t hi;
        float f;
        Bracket(colors_, t, hi, f);
        if (hi == 0) out = colors_.front().color;
        else if (hi == colors_.size()) out = colors_.back().color;
        else {
            const Color& a = colors_[hi - 1].color;
            const Color& b = colors_[hi].color;
            out = Color(a.r + (b.r - a.r) * f, a.g + (b.g - a.g) * f, a.b + (b.b - a.b) * f, 1);
        }
    }
    out.a = 1;
    if (!alphas_.empty()) {
        std::size_t hi;
        float f;
        Bracket(alphas_, t, hi, f);
        if (hi == 0) out.a = alphas_.front().alpha;
        else if (hi == alphas_.size()) out.a = alphas_.back().alpha;
        else out.a = alphas_[hi - 1].alpha + (alphas_[hi].alpha - alphas_[hi - 1].alpha) * f;
    }
    return out;
}

}  // namespace engine
