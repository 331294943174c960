#pragma once
// The replicated-object component: keeps one entry for its object in the
// session controller's outgoing table (key `objin`, value the object's state
// record, Record.h). The record is written when the component is created and
// when it is enabled or disabled, every frame once a room exchange runs, and
// the entry goes when the component is destroyed. A truck's rig (CarCode)
// writes the accessory slots, the wheel models and the colour codes into it.
//
// A copy that the frame receiver made of another device's object never writes
// a record of its own: it is marked as a copy and stays silent.

#include <cstdint>
#include <vector>

#include "engine/core/Behaviour.h"
#include "engine/core/Ref.h"
#include "engine/core/Transform.h"
#include "engine/render/Light.h"
#include "engine/render/Material.h"
#include "game/net/AccessorySlots.h"

namespace varnel {

class localhost;

class LocalOBJ : public engine::Behaviour {
public:
    // Index of the template in the receivers' template list from which copies are made.
    std::int32_t basegobj = 0;
    // The object's key in the table, taken when the component is created.
    std::int32_t objin = 0;
    // The session controller (found when created when not set).
    engine::Ref<varnel::localhost> localhost;
    bool sendpos = false;
    bool sendrot = false;
    bool sendscale = false;
    bool sendrigidbody = false;
    bool isthatcar = false;
    // The wheel models whose world poses the truck block carries, in order.
    std::vector<engine::Ref<engine::Transform>> rots;
    // Accessory slots: the chosen variant (low 8 bits) per slot (AccessorySlots.h).
    std::vector<std::uint8_t> activeinds = std::vector<std::uint8_t>(kAccessorySlotCount, 0);
    // Body and glass colour codes: colour in bits 32..63, material instance id below.
    std::uint64_t mat = 0;
    std::uint64_t colorGlass = 0;
    // The lights whose on/off state the truck block carries (taken when created); a
    // light whose object is not active is sent as off.
    std::vector<engine::Ref<engine::Light>> _lensFlare;

    // The first material alive in the program (assets and copies, in use or
    // not) whose instance id is `instance`, or none.
    static engine::MaterialPtr materialg(std::int32_t instance);

    // Finds the controller, takes a key and adds the first record.
    void Awake() override;
    // Rewrites the record with what was fitted since it was created.
    void Start() override;
    // Rewrites the record.
    void OnEnable() override;
    // Rewrites the record every frame while a room exchange runs.
    void Update() override;
    // Rewrites the record (the object is still alive); failures are ignored.
    void OnDisable() override;
    // Removes the entry; failures are ignored.
    void OnDestroy() override;

    // The record as it stands now. Throws when `sendrigidbody` is set and the
    // object has no rigid body.
    std::vector<std::uint8_t> BuildRecord();

    // Where this device's object stands as it starts, and where it was last put
    // down to make room since (the spawn point of a truck).
    const engine::Vector3& spawnPoint() const { return spawnPoint_; }
    void SetSpawnPoint(const engine::Vector3& p) { spawnPoint_ = p; }

    // Whether this component belongs to a copy of another device's object.
    bool isCopy() const { return copy_; }
    // Marks it as such: its entry (if any) leaves the table and it writes nothing more.
    void MarkCopy();

    // While alive, every LocalOBJ created is a copy's (the receiver instantiates copies under it).
    class CopyScope {
    public:
        CopyScope() { ++copying_; }
        ~CopyScope() { --copying_; }
        CopyScope(const CopyScope&) = delete;
        CopyScope& operator=(const CopyScope&) = delete;
    };

    // The next key (keys count up for as long as the program runs).
    static std::int32_t nextKey() { return objininds; }

private:
    static inline std::int32_t objininds = 0;
    static inline int copying_ = 0;
    bool copy_ = false;
    bool registered_ = false;  // an entry was added under objin
    engine::Vector3 spawnPoint_{0, 0, 0};

    void Write();
};

}  // namespace varnel
