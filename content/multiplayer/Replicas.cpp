// The templates of the remote copies. A copy shows another device's object
// and follows its records; it runs none of the object's own behaviour (no
// controller, no hitch, no replication of its own), so that it neither takes
// the player's place nor fights the records for its pose and lights.

#include <memory>
#include <string>
#include <typeinfo>

#include "content/multiplayer/Multiplayer.h"
#include "content/trucks/Catalogue.h"
#include "engine/Engine.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Rigidbody.h"
#include "engine/render/Camera.h"
#include "engine/render/Light.h"
#include "engine/render/Material.h"
#include "engine/render/Renderer.h"
#include "game/garage/CarCode.h"
#include "game/garage/CarManager1.h"

namespace content::multiplayer {

using namespace engine;

namespace {

// What a copy keeps: the engine's bodies, shapes, models, lights and cameras,
// and the truck's rig and catalogue data (for its looks). Every other
// behaviour is removed before it wakes.
bool KeptOnCopy(const Component* c) {
    if (!dynamic_cast<const Behaviour*>(c)) return true;
    return dynamic_cast<const Collider*>(c) || dynamic_cast<const Renderer*>(c) || dynamic_cast<const Light*>(c) ||
           dynamic_cast<const LensFlare*>(c) || dynamic_cast<const Camera*>(c) || dynamic_cast<const CarCode*>(c) ||
           dynamic_cast<const CarManager1*>(c);
}

void StripBehaviours(GameObject* root) {
    for (Component* c : root->GetComponentsInChildren<Component>(true))
        if (!KeptOnCopy(c)) Destroy(c);
}

GameObject* TruckCopyTemplate(int id) {
    GameObject* truck = trucks::TruckTemplate(id);
    const std::string key = "multiplayer/copy/" + trucks::Designs().at(static_cast<std::size_t>(id)).key;
    return World::Get().Template(key, [factory = truck->factory()] {
        GameObject* root = (*factory)();
        StripBehaviours(root);
        return root;
    });
}

engine::MaterialPtr ConeMaterial() {
    static std::weak_ptr<Material> cached;
    if (auto m = cached.lock()) return m;
    auto m = std::make_shared<Material>("Cone");
    m->color = Color(1.0f, 0.45f, 0.05f, 1);
    cached = m;
    return m;
}

// A cone's model; a copy has no collider and is moved only by the records,
// so the cones of several devices that stand in the same place never push
// each other.
GameObject* BuildConeModel(const std::string& name, bool solid, const MaterialPtr& mat) {
    auto* root = GameObject::Create(name);
    auto* model = GameObject::Create("Model", root->transform());
    model->transform()->SetLocalPosition({0, 0.35f, 0});
    model->transform()->SetLocalScale({0.4f, 0.7f, 0.4f});
    model->AddComponent<MeshRenderer>()->SetSharedMaterial(mat);
    auto* body = root->AddComponent<Rigidbody>();
    body->SetMass(4);
    if (solid) {
        auto* box = root->AddComponent<BoxCollider>();
        box->SetSize({0.4f, 0.7f, 0.4f});
        box->SetCenter({0, 0.35f, 0});
    } else {
        body->SetIsKinematic(true);
        body->SetUseGravity(false);
    }
    return root;
}

GameObject* ConeCopyTemplate() {
    return World::Get().Template("multiplayer/copy/cone", [mat = ConeMaterial()] {
        return BuildConeModel("Cone", false, mat);
    });
}

}  // namespace

std::vector<GameObject*> CopyTemplates() {
    std::vector<GameObject*> out;
    for (int id = 0; id < static_cast<int>(trucks::Designs().size()); ++id) out.push_back(TruckCopyTemplate(id));
    out.push_back(ConeCopyTemplate());
    return out;
}

int ConeTemplateIndex() { return static_cast<int>(trucks::Designs().size()); }

GameObject* BuildCone(const std::string& name) { return BuildConeModel(name, true, ConeMaterial()); }

}  // namespace content::multiplayer
