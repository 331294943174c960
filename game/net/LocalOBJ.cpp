#include "game/net/LocalOBJ.h"

#include <cmath>
#include <limits>
#include <stdexcept>

#include "engine/Engine.h"
#include "engine/physics/Rigidbody.h"
#include "game/garage/CarCode.h"
#include "game/net/Record.h"
#include "game/net/localhost.h"

namespace varnel {

namespace {

using Bytes = std::vector<std::uint8_t>;

void PutU32(Bytes& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

void PutU64(Bytes& out, std::uint64_t v) {
    for (int i = 0; i < 8; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

void PutVector(Bytes& out, const engine::Vector3& v) {
    const auto b = ObjBin::Vector3(v.x, v.y, v.z).bin();
    out.insert(out.end(), b.begin(), b.end());
}

// x, y, z, w of a rotation scaled by `k` (glm keeps w first).
void PutRotation(Bytes& out, const engine::Quaternion& q, float k) {
    const auto b = ObjBin::Quaternion(q.x * k, q.y * k, q.z * k, q.w * k).bin();
    out.insert(out.end(), b.begin(), b.end());
}

// The rotation divided by its length; the identity for a zero rotation.
engine::Quaternion Normalised(const engine::Quaternion& q) {
    const float len = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
    // Written as a negated comparison so that a NaN length also falls back to the identity, along
    // with zero and lengths too small to divide by.
    if (!(len >= std::numeric_limits<float>::min())) return engine::math::identity();
    return engine::Quaternion(q.w / len, q.x / len, q.y / len, q.z / len);
}

// The model fitted on a mount: its first child not on its way out.
engine::Transform* FittedModel(engine::Transform* mount) {
    if (!mount) return nullptr;
    // A replaced model can still be listed under the mount while it waits to be destroyed, so it
    // is passed over.
    for (engine::Transform* c : mount->children())
        if (!c->gameObject()->markedForDestroy()) return c;
    return nullptr;
}

}  // namespace

engine::MaterialPtr LocalOBJ::materialg(std::int32_t instance) {
    for (auto& m : engine::Material::AllLoaded())
        if (m && m->GetInstanceID() == static_cast<std::int64_t>(instance)) return m;
    return nullptr;
}

void LocalOBJ::Awake() {
    // Checked before a key is taken, so copies made under a CopyScope use up no key and add no
    // entry.
    if (copying_ > 0) {
        copy_ = true;
        return;
    }
    if (!localhost) localhost = engine::FindObjectOfType<varnel::localhost>();
    if (!localhost) {
        // registered_ is still false here, so the callbacks that may follow do nothing.
        engine::Destroy(this);
        return;
    }
    objin = static_cast<std::int32_t>(static_cast<std::uint32_t>(objininds));
    // Added as unsigned so that the counter wraps instead of overflowing a signed integer: after
    // 2147483647 comes -2147483648.
    objininds = static_cast<std::int32_t>(static_cast<std::uint32_t>(objininds) + 1u);
    if (isthatcar) {
        _lensFlare.clear();
        // The order collected here fixes which bit of the light words belongs to which light.
        for (engine::Light* l : GetComponentsInChildren<engine::Light>(false)) _lensFlare.emplace_back(l);
        // A truck whose wheels were never fitted still sends its wheel models: the ones on its mounts.
        if (rots.empty())
            if (auto* code = GetComponent<CarCode>())
                for (const auto& mount : code->_position.Wheelsposition) rots.emplace_back(FittedModel(mount.get()));
    }
    const Bytes record = BuildRecord();
    localhost->MainManger.addobj(objin, record, true);
    // Set only after the entry exists. If BuildRecord throws, for example over a missing rigid
    // body, the component stays unregistered and later callbacks skip it.
    registered_ = true;
}

void LocalOBJ::Start() {
    // The fittings made while the object was being set up (a spawn fits the saved
    // accessories after creation) are in the record before it is ever sent: peers
    // dress their copy from the first record that reaches them.
    if (copy_ || !registered_) return;
    spawnPoint_ = transform()->position();
    Write();
}

void LocalOBJ::OnEnable() {
    if (copy_ || !registered_) return;
    Write();
}

void LocalOBJ::Update() {
    if (copy_ || !registered_) return;
    varnel::localhost* host = localhost.get();
    // Outside a running session the entry keeps its last record, which saves rebuilding it every
    // frame.
    if (!host || !host->up() || !host->gameManager()) return;
    Write();
}

void LocalOBJ::OnDisable() {
    if (copy_ || !registered_) return;
    try {
        Write();
    } catch (...) {
        // A disable never fails: the entry keeps its last record.
    }
}

void LocalOBJ::OnDestroy() {
    if (copy_ || !registered_) return;
    try {
        if (varnel::localhost* host = localhost.get()) host->MainManger.remove(objin);
    } catch (...) {
        // A destruction never fails: a table that cannot drop the entry goes with its controller.
    }
    // Cleared even when the removal failed, so it is not attempted twice.
    registered_ = false;
}

void LocalOBJ::MarkCopy() {
    if (copy_) return;
    // Set before the entry is removed, so nothing can write the record again from here on; a
    // second call returns at once.
    copy_ = true;
    if (!registered_) return;
    registered_ = false;
    try {
        if (varnel::localhost* host = localhost.get()) host->MainManger.remove(objin);
    } catch (...) {
        // A copy's entry that cannot be dropped is one nobody refreshes; the copy stays silent all the same.
    }
}

// Does nothing when the controller is gone. Exceptions from BuildRecord pass through to the
// caller; of the callers, only OnDisable swallows them.
void LocalOBJ::Write() {
    varnel::localhost* host = localhost.get();
    if (!host) return;
    host->MainManger.Replace(objin, BuildRecord());
}

std::vector<std::uint8_t> LocalOBJ::BuildRecord() {
    Bytes out;
    out.reserve(64);
    PutU32(out, static_cast<std::uint32_t>(basegobj));
    engine::GameObject* go = gameObject();
    const bool alive = !engine::IsNone(go);
    if (!alive) {
        out.push_back(0);
        return out;
    }
    std::uint8_t flags = record::Alive;
    if (sendpos) flags |= record::Position;
    if (sendrot) flags |= record::Rotation;
    if (sendscale) flags |= record::Scale;
    if (sendrigidbody) flags |= record::Velocities;
    if (isthatcar) flags |= record::Truck;
    out.push_back(flags);

    engine::Transform* t = transform();
    const engine::Vector3 position = t->position();
    const engine::Quaternion rotation = Normalised(t->rotation());
    const engine::Vector3 scale = t->lossyScale();
    if (sendpos) PutVector(out, position);
    if (sendrot) PutRotation(out, rotation, record::kRotationScale);
    if (sendscale) PutVector(out, scale);
    if (sendrigidbody) {
        auto* body = GetComponent<engine::Rigidbody>();
        if (!body) throw std::runtime_error("LocalOBJ: sendrigidbody is set but '" + go->name() + "' has no Rigidbody");
        PutVector(out, body->velocity() / record::kVelocityDivisor);
        PutVector(out, body->angularVelocity() / record::kVelocityDivisor);
    }
    if (isthatcar) {
        // The slots are always ten bytes on the wire, whatever the vector holds.
        for (std::size_t i = 0; i < kAccessorySlotCount; ++i) out.push_back(i < activeinds.size() ? activeinds[i] : 0);
        PutU64(out, mat);
        PutU64(out, colorGlass);
        for (const auto& r : rots) {
            engine::Transform* wheel = r.get();
            if (!wheel) continue;
            PutVector(out, wheel->position());
            PutRotation(out, Normalised(wheel->rotation()), 1.0f);
        }
        std::uint32_t word = 0;
        std::size_t bit = 0;
        for (const auto& l : _lensFlare) {
            if (bit == record::kLightsPerWord) {
                PutU32(out, word);
                word = 0;
                bit = 0;
            }
            // A lamp whose object is not active gives no light, whatever its intensity.
            const engine::Light* light = l.get();
            if (light && light->intensity != 0 && light->gameObject()->activeInHierarchy()) word |= 1u << bit;
            ++bit;
        }
        PutU32(out, word);
    }
    return out;
}

}  // namespace varnel
