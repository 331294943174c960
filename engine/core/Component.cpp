#include "engine/core/Component.h"

#include "engine/core/GameObject.h"

namespace engine {

Transform* Component::transform() const { return go_->transform(); }
const std::string& Component::name() const { return go_->name(); }
const std::string& Component::tag() const { return go_->tag(); }
bool Component::CompareTag(const std::string& t) const { return go_->CompareTag(t); }

}  // namespace engine
