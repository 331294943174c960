/*
 * Holds a renderer's material list and a flag telling whether its entries count as the renderer's
 * own; the first materials() read replaces shared entries with copies, and list changes bump a
 * global counter.
 */
#include "engine/render/Renderer.h"

namespace engine {

void Renderer::SetSharedMaterial(MaterialPtr m) {
    if (materials_.empty()) materials_.push_back(std::move(m));
    else materials_[0] = std::move(m);
    ownCopies_ = false;
    ListChanged();
}

void Renderer::SetSharedMaterials(std::vector<MaterialPtr> ms) {
    materials_ = std::move(ms);
    ownCopies_ = false;
    ListChanged();
}

const std::vector<MaterialPtr>& Renderer::materials() {
    if (!ownCopies_) {
        for (auto& m : materials_)
            if (m) m = m->Copy();
        ownCopies_ = true;
        ListChanged();
    }
    return materials_;
}

MaterialPtr Renderer::material() {
    const auto& ms = materials();
    return ms.empty() ? nullptr : ms[0];
}

void Renderer::SetMaterial(MaterialPtr m) {
    SetSharedMaterial(std::move(m));
    // Must follow the call, which clears the flag; otherwise the next materials() read would copy
    // m.
    ownCopies_ = true;
}

void Renderer::SetMaterials(std::vector<MaterialPtr> ms) {
    materials_ = std::move(ms);
    ownCopies_ = true;
    ListChanged();
}

}  // namespace engine
