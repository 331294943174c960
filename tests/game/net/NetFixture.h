#pragma once
// A small replicated world for tests: a session controller with its template
// list, a camera, a truck template with a customisation rig, wheels and lamps,
// a plain body template, and helpers that write records and room blocks by hand.

#include <array>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/Engine.h"
#include "engine/physics/Rigidbody.h"
#include "engine/render/Camera.h"
#include "engine/render/Light.h"
#include "engine/render/Material.h"
#include "engine/render/Renderer.h"
#include "game/garage/CarCode.h"
#include "game/net/Brennix.h"
#include "game/net/LocalOBJ.h"
#include "game/net/ObjBin.h"
#include "game/net/localhost.h"
#include "tests/support/WorldTest.h"

namespace net_fixture {

using Bytes = std::vector<std::uint8_t>;

struct TruckSpec {
    std::string key = "net/truck";
    int wheels = 4;    // wheel mounts, each holding Wheel0
    int lights = 3;    // lamps under the root, each with a lens flare
    int variants = 3;  // models of every kind, named Kind + index
    bool record = true;  // carry a varnel::LocalOBJ with every setting
};

inline std::string ModelName(AccessoryKind k, int v) { return std::string(KeyName(k)) + std::to_string(v); }

inline engine::GameObject* ModelTemplate(AccessoryKind k, int v) {
    return engine::World::Get().Template("net/model/" + ModelName(k, v), [k, v] {
        auto* go = engine::GameObject::Create(ModelName(k, v));
        go->AddComponent<engine::MeshRenderer>();
        return go;
    });
}

struct Materials {
    engine::MaterialPtr body = std::make_shared<engine::Material>("Body");
    engine::MaterialPtr glass = std::make_shared<engine::Material>("Glass");
};

inline engine::GameObject* TruckTemplate(const TruckSpec& spec, const Materials& mats) {
    return engine::World::Get().Template(spec.key, [spec, mats] {
        using namespace engine;
        auto* root = GameObject::Create("NetTruck");
        auto* code = root->AddComponent<CarCode>();
        root->AddComponent<Rigidbody>()->SetUseGravity(false);
        if (spec.record) {
            auto* rec = root->AddComponent<varnel::LocalOBJ>();
            rec->sendpos = rec->sendrot = rec->sendrigidbody = rec->isthatcar = true;
        }
        code->BodyMat = mats.body;
        code->GlassMat = mats.glass;
        auto* cab = GameObject::Create("Cab", root->transform());
        code->bodymat.emplace_back(cab->AddComponent<MeshRenderer>());
        cab->GetComponent<MeshRenderer>()->SetSharedMaterial(mats.body);
        auto* window = GameObject::Create("Window", root->transform());
        code->glassmat.emplace_back(window->AddComponent<MeshRenderer>());
        window->GetComponent<MeshRenderer>()->SetSharedMaterial(mats.glass);
        for (int i = 0; i < spec.lights; ++i) {
            auto* lamp = GameObject::Create("Lamp" + std::to_string(i), root->transform());
            lamp->transform()->SetLocalPosition({0, 0, 4.0f});
            lamp->AddComponent<Light>()->intensity = 0;
            lamp->AddComponent<LensFlare>();
        }
        for (AccessoryKind k : kAllAccessoryKinds) {
            const CarCode::KindRow& row = CarCode::Row(k);
            for (int v = 0; v < spec.variants; ++v) {
                (code->_model.*row.models).emplace_back(ModelTemplate(k, v));
                (code->_price.*row.prices).push_back(v * 10);
            }
            const int mounts = row.isArray() ? (k == AccessoryKind::Wheel ? spec.wheels : 1) : 1;
            for (int m = 0; m < mounts; ++m) {
                auto* mount = GameObject::Create(std::string(KeyName(k)) + "Mount" + std::to_string(m), root->transform());
                mount->transform()->SetLocalPosition({static_cast<float>(m), 0, 0});
                auto* model = GameObject::Create(ModelName(k, 0), mount->transform());
                model->AddComponent<MeshRenderer>();
                if (row.isArray()) (code->_position.*row.mounts).emplace_back(mount->transform());
                else code->_position.*row.mount = mount->transform();
            }
        }
        return root;
    });
}

// A plain object: optionally a rigid body (no gravity) and a LocalOBJ.
inline engine::GameObject* PlainTemplate(const std::string& key, bool body, bool record) {
    return engine::World::Get().Template(key, [key, body, record] {
        auto* root = engine::GameObject::Create("Plain");
        if (body) root->AddComponent<engine::Rigidbody>()->SetUseGravity(false);
        if (record) root->AddComponent<varnel::LocalOBJ>()->sendpos = true;
        return root;
    });
}

// ---- bytes written by hand ----

inline void Put32(Bytes& b, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
inline void Put64(Bytes& b, std::uint64_t v) {
    for (int i = 0; i < 8; ++i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
inline void PutVec(Bytes& b, float x, float y, float z) {
    const auto v = varnel::ObjBin::Vector3(x, y, z).bin();
    b.insert(b.end(), v.begin(), v.end());
}
inline void PutRot(Bytes& b, float x, float y, float z, float w) {
    const auto v = varnel::ObjBin::Quaternion(x, y, z, w).bin();
    b.insert(b.end(), v.begin(), v.end());
}
inline std::uint32_t Get32(const Bytes& b, std::size_t at) {
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= static_cast<std::uint32_t>(b.at(at + i)) << (8 * i);
    return v;
}

// The head of a record: template index and flag byte.
inline Bytes Head(std::int32_t basegobj, std::uint8_t flags) {
    Bytes b;
    Put32(b, static_cast<std::uint32_t>(basegobj));
    b.push_back(flags);
    return b;
}

// A record that sets the position only (flags 0x03).
inline Bytes At(std::int32_t basegobj, float x, float y, float z) {
    Bytes b = Head(basegobj, 0x03);
    PutVec(b, x, y, z);
    return b;
}

// A truck block: slots, two colour codes, one pose per wheel, light words.
struct TruckBlock {
    std::array<std::uint8_t, 10> slots{};
    std::uint64_t mat = 0, glass = 0;
    std::vector<std::array<float, 3>> wheels;  // positions; rotations are the identity
    std::vector<std::uint32_t> words{0};
    Bytes bytes() const {
        Bytes b(slots.begin(), slots.end());
        Put64(b, mat);
        Put64(b, glass);
        for (const auto& w : wheels) {
            PutVec(b, w[0], w[1], w[2]);
            PutRot(b, 0, 0, 0, 1);
        }
        for (std::uint32_t w : words) Put32(b, w);
        return b;
    }
};

// A truck's record: position, then the truck block (flags 0x23).
inline Bytes TruckRecord(std::int32_t basegobj, const TruckBlock& t, float x = 0, float y = 0, float z = 0) {
    Bytes b = Head(basegobj, 0x23);
    PutVec(b, x, y, z);
    const Bytes block = t.bytes();
    b.insert(b.end(), block.begin(), block.end());
    return b;
}

// A device's table: records under integer keys.
inline Bytes Table(const std::map<std::int32_t, Bytes>& records) {
    varnel::Brennix t;
    for (const auto& [k, r] : records) t.addobj(k, r, false);
    return t.bin();
}

// A room block: 20 tables, the given slots filled, the others empty.
inline Bytes Block20(const std::map<int, Bytes>& slots) {
    Bytes out;
    for (int s = 0; s < 20; ++s) {
        auto it = slots.find(s);
        const Bytes t = it == slots.end() ? Bytes(24, 0) : it->second;
        out.insert(out.end(), t.begin(), t.end());
    }
    return out;
}

// A scene with a main camera at the origin and a session controller.
class NetWorld : public testing_support::WorldTest {
protected:
    void SetUp() override {
        WorldTest::SetUp();
        auto* cam = engine::GameObject::Create("Main Camera");
        cam->SetTag("MainCamera");
        cam->AddComponent<engine::Camera>();
        host = engine::GameObject::Create("NetSession")->AddComponent<varnel::localhost>();
    }
    // The copy of (slot, key), none when there is none.
    engine::GameObject* CopyOf(int slot, std::int32_t key) {
        auto& m = host->OnlineObjs[static_cast<std::size_t>(slot)];
        auto it = m.find(key);
        return it == m.end() ? nullptr : it->second.object.get();
    }
    std::size_t CopyCount() {
        std::size_t n = 0;
        for (auto& m : host->OnlineObjs) n += m.size();
        return n;
    }
    varnel::localhost* host = nullptr;
};

}  // namespace net_fixture
