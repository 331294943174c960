#pragma once
// Small scenes for the hitch, trailer and mission tests: a player truck with
// its hitch point, trailers with theirs, camera objects and source markers.

#include "engine/Engine.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Joint.h"
#include "engine/physics/Rigidbody.h"
#include "engine/prefs/PlayerPrefs.h"
#include "engine/vehicle/Rovan_Camera.h"
#include "game/cargo/BAR.h"
#include "game/cargo/CargoManager.h"
#include "game/cargo/TrailerTPSDistance.h"
#include "game/cargo/TruckAttach.h"
#include "tests/support/WorldTest.h"

namespace cargo_rig {

using namespace engine;

struct Truck {
    GameObject* root = nullptr;
    TruckAttach* hitch = nullptr;
    Rigidbody* body = nullptr;
    Transform* at = nullptr;
};

struct TruckOptions {
    bool tagged = true;    // root tagged "CarPlayer"
    bool withAT = true;    // a child named "AT"
    bool withBody = true;  // a rigid body on the root
    Vector3 position{0, 0, 0};
    Quaternion rotation{1, 0, 0, 0};
    Vector3 atLocal{0, 1.2f, -4.0f};
};

// The truck is built inactive and switched on at the end, so that its hitch
// wakes with the whole hierarchy in place.
inline Truck MakeTruck(const TruckOptions& o = {}, const std::string& name = "Truck") {
    Truck t;
    t.root = GameObject::Create(name);
    t.root->SetActive(false);
    if (o.tagged) t.root->SetTag("CarPlayer");
    t.root->transform()->SetPositionAndRotation(o.position, o.rotation);
    if (o.withBody) {
        t.body = t.root->AddComponent<Rigidbody>();
        t.body->SetIsKinematic(true);
        t.body->SetUseGravity(false);
    }
    if (o.withAT) {
        t.at = GameObject::Create("AT", t.root->transform())->transform();
        t.at->SetLocalPosition(o.atLocal);
    }
    t.hitch = t.root->AddComponent<TruckAttach>();
    t.root->SetActive(true);
    return t;
}

struct Trailer {
    GameObject* root = nullptr;
    BAR* bar = nullptr;
    Rigidbody* body = nullptr;
    Transform* point = nullptr;
};

struct TrailerOptions {
    int id = 3;
    bool withPoint = true;
    bool withBody = true;
    Vector3 position{0, 0, -10};
    Quaternion rotation{1, 0, 0, 0};
    Vector3 pointLocal{0, 1.2f, 5.0f};
    bool active = true;  // switched on at the end
};

inline Trailer MakeTrailer(const TrailerOptions& o = {}, const std::string& name = "Trailer") {
    Trailer t;
    t.root = GameObject::Create(name);
    t.root->SetActive(false);
    t.root->transform()->SetPositionAndRotation(o.position, o.rotation);
    if (o.withBody) {
        t.body = t.root->AddComponent<Rigidbody>();
        t.body->SetUseGravity(false);
    }
    if (o.withPoint) {
        t.point = GameObject::Create("TrailerAttachPoint", t.root->transform())->transform();
        t.point->SetLocalPosition(o.pointLocal);
    }
    t.bar = t.root->AddComponent<BAR>();
    t.bar->cargoID = o.id;
    if (o.active) t.root->SetActive(true);
    return t;
}

// The trailer placed so that its hitch point lies `gap` metres behind the truck's "AT".
inline void PlaceBehind(const Truck& truck, const Trailer& trailer, float gap) {
    const Vector3 target = truck.at->position() + truck.root->transform()->forward() * -gap;
    Transform* tr = trailer.root->transform();
    tr->SetPosition(tr->position() + (target - trailer.point->position()));
}

// The main chase-camera object with its distance component, and the second camera object.
struct Cameras {
    GameObject* main = nullptr;
    GameObject* second = nullptr;
    TrailerTPSDistance* distance = nullptr;
};
inline Cameras MakeCameras() {
    Cameras c;
    c.main = GameObject::Create("RovanCamera=0");
    c.main->AddComponent<Rovan_Camera>();
    c.distance = c.main->AddComponent<TrailerTPSDistance>();
    c.second = GameObject::Create("RovanCamera=1");
    c.second->AddComponent<Rovan_Camera>();
    c.second->SetActive(false);
    return c;
}

inline GameObject* MakeMarker(const std::string& name, const std::string& tag, bool active = true) {
    GameObject* m = GameObject::Create(name);
    m->SetTag(tag);
    m->SetActive(active);
    return m;
}

inline CargoManager* MakeManager() {
    GameObject* go = GameObject::Create("CargoManager");
    return go->AddComponent<CargoManager>();
}

// A running mission left the way a hitch leaves it: the manager has the trailer,
// the truck holds it and is disarmed.
inline void HitchForMission(CargoManager* manager, const Truck& truck, const Trailer& trailer) {
    manager->CargoAttached(trailer.bar);
    truck.hitch->attachedCargo = trailer.bar;
    truck.hitch->at = false;
}

inline void DefineTags() {
    for (const char* t : {"CarPlayer", "Mabda", "EndMove"}) Tags::Define(t);
}

inline int RepairFlag() { return PlayerPrefs::GetInt(TruckAttach::DetachedAtRepairKey, 0); }

// The saved value of a key in the last saved store, or none.
inline const PlayerPrefs::Value* Saved(const PlayerPrefs::Snapshot& s, const std::string& key) {
    auto it = s.find(key);
    return it == s.end() ? nullptr : &it->second;
}

inline bool Near(const Vector3& a, const Vector3& b, float eps = 1e-3f) { return math::Distance(a, b) <= eps; }

}  // namespace cargo_rig
