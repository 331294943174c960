/*
 * Keeps a registry of live materials beside their colours and keywords. The constructor enters
 * each object under its instance id and the destructor takes it out, both under one mutex, so
 * AllLoaded can walk the raw pointers. The property "_Color" lives in the public `color` field,
 * other names in a map.
 */
#include "engine/render/Material.h"

#include <atomic>
#include <mutex>

namespace engine {
namespace {

struct Registry {
    std::mutex mu;
    std::map<std::int64_t, Material*> live;  // by instance id: creation order
};
Registry& Materials() {
    static Registry* r = new Registry();  // outlives every static material
    return *r;
}

}  // namespace

Material::Material(std::string name) : Object(std::move(name)) {
    Registry& r = Materials();
    std::lock_guard lock(r.mu);
    r.live.emplace(GetInstanceID(), this);
}

Material::~Material() {
    Registry& r = Materials();
    std::lock_guard lock(r.mu);
    r.live.erase(GetInstanceID());
}

std::vector<MaterialPtr> Material::AllLoaded() {
    Registry& r = Materials();
    std::lock_guard lock(r.mu);
    std::vector<MaterialPtr> out;
    out.reserve(r.live.size());
    // A material without a shared owner, or whose last one has just gone, yields an empty pointer
    // and is skipped; its destructor waits for this lock, so m is still readable.
    for (auto& [id, m] : r.live)
        if (auto p = m->weak_from_this().lock()) out.push_back(std::move(p));
    return out;
}

std::shared_ptr<Material> Material::Copy() const {
    // Write counts are not carried over: the copy starts at zero.
    auto m = std::make_shared<Material>(name());
    m->color = color;
    m->colors_ = colors_;
    m->keywords_ = keywords_;
    return m;
}

void Material::SetColor(const std::string& property, const Color& c) {
    ++colorWrites_;
    allColorWrites_.fetch_add(1, std::memory_order_relaxed);
    if (property == "_Color") color = c;
    else colors_[property] = c;
}

Color Material::GetColor(const std::string& property) const {
    if (property == "_Color") return color;
    auto it = colors_.find(property);
    return it == colors_.end() ? Color(0, 0, 0, 0) : it->second;
}

bool Material::HasProperty(const std::string& property) const {
    return property == "_Color" || colors_.count(property) > 0;
}

}  // namespace engine
