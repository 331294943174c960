#pragma once
// A material: a shared asset of colours and shader keywords.

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine/core/Object.h"
#include "engine/math/Math.h"

namespace engine {

class Material : public Object, public std::enable_shared_from_this<Material> {
public:
    explicit Material(std::string name = "Material");
    ~Material() override;
    // A copy with the same colours and keywords and a new instance id.
    std::shared_ptr<Material> Copy() const;

    Color color = Color::white();
    void SetColor(const std::string& property, const Color& c);
    Color GetColor(const std::string& property) const;  // black when unset; "_Color" is `color`
    bool HasProperty(const std::string& property) const;
    // Counts the writes through SetColor: a caller that remembers it knows
    // whether a colour it wrote is still the one held.
    std::uint64_t colorWrites() const { return colorWrites_; }
    // The same, summed over every material.
    static std::uint64_t AllColorWrites() { return allColorWrites_.load(std::memory_order_relaxed); }
    void EnableKeyword(const std::string& k) { keywords_.insert(k); }
    void DisableKeyword(const std::string& k) { keywords_.erase(k); }
    bool IsKeywordEnabled(const std::string& k) const { return keywords_.count(k) > 0; }

    // Every material alive in the program (assets and copies, in use or not),
    // in creation order. Only materials held by a shared pointer are listed.
    static std::vector<std::shared_ptr<Material>> AllLoaded();

private:
    std::map<std::string, Color> colors_;
    std::uint64_t colorWrites_ = 0;
    std::set<std::string> keywords_;
    static inline std::atomic<std::uint64_t> allColorWrites_{0};
};

using MaterialPtr = std::shared_ptr<Material>;

}  // namespace engine
