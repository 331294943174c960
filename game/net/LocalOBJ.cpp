#include "game/net/LocalOBJ.h"

namespace varnel {

engine::MaterialPtr LocalOBJ::materialg(std::int32_t instance) {
    for (auto& m : engine::Material::AllLoaded())
        if (m && m->GetInstanceID() == static_cast<std::int64_t>(instance)) return m;
    return nullptr;
}

}  // namespace varnel
