#pragma once
// A small truck rig for tests: every accessory kind with its mounts (each
// holding a default model), variant templates and prices, built as a template
// so that the rig's own set-up runs when it is instantiated.

#include <map>
#include <string>

#include "engine/Engine.h"
#include "engine/render/Light.h"
#include "engine/render/Material.h"
#include "engine/render/Renderer.h"
#include "game/garage/CarCode.h"
#include "game/garage/CarManager1.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Rigidbody.h"
#include "engine/vehicle/Rovan_CarControllerV3.h"
#include "game/net/LocalOBJ.h"

namespace rig_fixture {

struct RigSpec {
    std::string key = "rig";
    std::string nameLogo = "Rig";
    int arrayMounts = 2;    // mounts of every array kind
    int variants = 3;       // models of every kind; model k is named Kind + k
    bool record = true;     // carry a varnel::LocalOBJ
    std::map<AccessoryKind, bool> emptySingle;  // single mounts that hold no model
    std::map<AccessoryKind, int> mountsOf;      // array kinds with another mount count
    bool vehicle = false;   // carry a rigid body (no gravity) and a vehicle controller
    engine::MaterialPtr body, glass;
    int price = -1;         // catalogue price; -1: the player's without buying
};

inline std::string ModelName(AccessoryKind k, int v) { return std::string(KeyName(k)) + std::to_string(v); }

inline engine::GameObject* BuildModel(AccessoryKind k, int v, engine::Transform* parent) {
    auto* go = engine::GameObject::Create(ModelName(k, v), parent);
    go->AddComponent<engine::MeshRenderer>();
    return go;
}

inline engine::GameObject* ModelTemplate(AccessoryKind k, int v) {
    return engine::World::Get().Template("test/model/" + ModelName(k, v), [k, v] { return BuildModel(k, v, nullptr); });
}

inline engine::GameObject* RigTemplate(const RigSpec& spec) {
    return engine::World::Get().Template("test/" + spec.key, [spec] {
        using namespace engine;
        auto* root = GameObject::Create("Rig");
        auto* info = root->AddComponent<CarManager1>();
        info->Name = "Test rig " + spec.nameLogo;
        info->NameLogo = spec.nameLogo;
        info->Price = spec.price;
        auto* code = root->AddComponent<CarCode>();
        if (spec.record) root->AddComponent<varnel::LocalOBJ>();
        if (spec.vehicle) {
            root->AddComponent<BoxCollider>();
            root->AddComponent<Rigidbody>()->SetUseGravity(false);
            root->AddComponent<Rovan_CarControllerV3>();
        }
        code->BodyMat = spec.body;
        code->GlassMat = spec.glass;
        auto* cab = GameObject::Create("Cab", root->transform());
        code->bodymat.emplace_back(cab->AddComponent<MeshRenderer>());
        auto* door = GameObject::Create("Door", root->transform());
        code->bodymat.emplace_back(door->AddComponent<MeshRenderer>());
        auto* window = GameObject::Create("Window", root->transform());
        code->glassmat.emplace_back(window->AddComponent<MeshRenderer>());
        for (AccessoryKind k : kAllAccessoryKinds) {
            const CarCode::KindRow& row = CarCode::Row(k);
            auto& models = code->_model.*row.models;
            auto& prices = code->_price.*row.prices;
            for (int v = 0; v < spec.variants; ++v) {
                models.emplace_back(ModelTemplate(k, v));
                prices.push_back(v * 100);
            }
            if (row.isArray()) {
                const auto it = spec.mountsOf.find(k);
                const int n = it == spec.mountsOf.end() ? spec.arrayMounts : it->second;
                for (int m = 0; m < n; ++m) {
                    auto* mount = GameObject::Create(std::string(KeyName(k)) + "Mount" + std::to_string(m), root->transform());
                    BuildModel(k, 0, mount->transform());
                    (code->_position.*row.mounts).emplace_back(mount->transform());
                }
            } else {
                auto* mount = GameObject::Create(std::string(KeyName(k)) + "Mount", root->transform());
                if (!spec.emptySingle.count(k)) BuildModel(k, 0, mount->transform());
                code->_position.*row.mount = mount->transform();
            }
        }
        return root;
    });
}

// The names of the children of a transform, in order.
inline std::vector<std::string> ChildNames(const engine::Transform* t) {
    std::vector<std::string> out;
    for (auto* c : t->children()) out.push_back(c->gameObject()->name());
    return out;
}

}  // namespace rig_fixture
