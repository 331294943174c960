/*
 * Keeps one list of materials and a flag telling whether they are this renderer's own. The setters
 * choose the flag, and the first materials() call on shared entries replaces them by copies; these
 * changes raise a counter common to all renderers.
 */
#include "engine/render/Renderer.h"

#include <atomic>

namespace engine {

namespace {
std::atomic<std::uint64_t> g_listChanges{0};
void Changed() { g_listChanges.fetch_add(1, std::memory_order_relaxed); }
}  // namespace

std::uint64_t Renderer::MaterialListChanges() { return g_listChanges.load(std::memory_order_relaxed); }

void Renderer::SetSharedMaterial(MaterialPtr m) {
    if (materials_.empty()) materials_.push_back(std::move(m));
    else materials_[0] = std::move(m);
    ownCopies_ = false;
    Changed();
}

void Renderer::SetSharedMaterials(std::vector<MaterialPtr> ms) {
    materials_ = std::move(ms);
    ownCopies_ = false;
    Changed();
}

const std::vector<MaterialPtr>& Renderer::materials() {
    if (!ownCopies_) {
        // A material that fills two slots yields two separate copies; null slots stay null.
        for (auto& m : materials_)
            if (m) m = m->Copy();
        ownCopies_ = true;
        Changed();
    }
    return materials_;
}

MaterialPtr Renderer::material() {
    const auto& ms = materials();
    return ms.empty() ? nullptr : ms[0];
}

void Renderer::SetMaterial(MaterialPtr m) {
    SetSharedMaterial(std::move(m));
    ownCopies_ = true;
}

void Renderer::SetMaterials(std::vector<MaterialPtr> ms) {
    materials_ = std::move(ms);
    ownCopies_ = true;
    Changed();
}

}  // namespace engine
