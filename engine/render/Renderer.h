#pragma once
// Renderers hold the materials an object is drawn with.

#include <atomic>
#include <cstdint>
#include <vector>

#include "engine/core/Behaviour.h"
#include "engine/render/Material.h"

namespace engine {

class Renderer : public Behaviour {
public:
    // The materials in use: the shared ones, as the template gave them, until
    // the first read of `materials()` makes the renderer its own copies.
    const std::vector<MaterialPtr>& sharedMaterials() const { return materials_; }
    MaterialPtr sharedMaterial() const { return materials_.empty() ? nullptr : materials_[0]; }
    void SetSharedMaterial(MaterialPtr m);
    void SetSharedMaterials(std::vector<MaterialPtr> ms);
    // This renderer's own materials: the first read copies the shared ones.
    const std::vector<MaterialPtr>& materials();
    // Whether `materials()` holds this renderer's own copies already (a read of
    // it would not copy anything).
    bool hasOwnMaterials() const { return ownCopies_; }
    MaterialPtr material();
    void SetMaterial(MaterialPtr m);
    void SetMaterials(std::vector<MaterialPtr> ms);
    // Counts every change of any renderer's list of materials (a set, or the
    // copies made by a first read): a caller that remembers it knows that no
    // slot of any renderer holds another material since.
    static std::uint64_t MaterialListChanges() { return listChanges_.load(std::memory_order_relaxed); }

private:
    void ListChanged() { listChanges_.fetch_add(1, std::memory_order_relaxed); }

    std::vector<MaterialPtr> materials_;
    bool ownCopies_ = false;
    static inline std::atomic<std::uint64_t> listChanges_{0};
};

class MeshRenderer : public Renderer {};

}  // namespace engine
