#pragma once
// Renderers hold the materials an object is drawn with.

#include <vector>

#include "engine/core/Behaviour.h"
#include "engine/render/Material.h"

namespace engine {

class Renderer : public Behaviour {
public:
    // The shared materials, as the template gave them.
    std::vector<MaterialPtr> sharedMaterials;
    MaterialPtr sharedMaterial() const { return sharedMaterials.empty() ? nullptr : sharedMaterials[0]; }
    void SetSharedMaterial(MaterialPtr m);
    // This renderer's own materials: the first read copies the shared ones.
    std::vector<MaterialPtr>& materials();
    // Whether `materials()` holds this renderer's own copies already (a read of
    // it would not copy anything).
    bool hasOwnMaterials() const { return ownCopies_; }
    MaterialPtr material();
    void SetMaterial(MaterialPtr m);
    void SetMaterials(std::vector<MaterialPtr> ms);

private:
    bool ownCopies_ = false;
};

class MeshRenderer : public Renderer {};

}  // namespace engine
