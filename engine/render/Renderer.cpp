#include "engine/render/Renderer.h"

namespace engine {

void Renderer::SetSharedMaterial(MaterialPtr m) {
    if (sharedMaterials.empty()) sharedMaterials.push_back(std::move(m));
    else sharedMaterials[0] = std::move(m);
    ownCopies_ = false;
}

std::vector<MaterialPtr>& Renderer::materials() {
    if (!ownCopies_) {
        for (auto& m : sharedMaterials)
            if (m) m = m->Copy();
        ownCopies_ = true;
    }
    return sharedMaterials;
}

MaterialPtr Renderer::material() {
    auto& ms = materials();
    return ms.empty() ? nullptr : ms[0];
}

void Renderer::SetMaterial(MaterialPtr m) {
    SetSharedMaterial(std::move(m));
    ownCopies_ = true;
}

void Renderer::SetMaterials(std::vector<MaterialPtr> ms) {
    sharedMaterials = std::move(ms);
    ownCopies_ = true;
}

}  // namespace engine
