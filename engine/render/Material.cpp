#include "engine/render/Material.h"

namespace engine {

std::shared_ptr<Material> Material::Copy() const {
    auto m = std::make_shared<Material>(name());
    m->color = color;
    m->colors_ = colors_;
    m->keywords_ = keywords_;
    return m;
}

void Material::SetColor(const std::string& property, const Color& c) {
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
