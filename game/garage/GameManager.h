#pragma once
// The driving scene's manager of the player's truck: spawns the truck chosen
// in the garage (at the pose saved on the last pause or quit, or at the start
// pose), fits its saved accessories, keeps the coin label up to date and saves
// the truck's pose when the application pauses or quits.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/core/Behaviour.h"
#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/physics/Collider.h"
#include "engine/ui/Text.h"
#include "game/garage/CarManager1.h"
#include "game/garage/PrefKeys.h"
#include "game/garage/vehicleList.h"

class GameManager : public engine::Behaviour {
public:
    // The truck catalogue.
    engine::Ref<vehicleList> list;
    // Spawn pose when no pose is saved, and the pose of resetpos.
    engine::Ref<engine::GameObject> StartPosition;
    // The scene's coin label (optional).
    engine::Ref<engine::Text> Currency;
    // The scene's ground (optional): a stored pose that does not lie on it is
    // not used, so that a damaged or hand-edited file never launches a body.
    engine::Ref<engine::Collider> Ground;
    // The garage's body colours and glass tints, by the indices it stores: the
    // spawned truck wears the colours the garage shows it in. Empty lists
    // leave the truck's materials as they are.
    std::vector<engine::Color> bodyColours;
    std::vector<engine::Color> glassColours;
    // Catalogue data of the spawned truck.
    engine::Ref<CarManager1> carcode;
    // Catalogue index of the spawned truck.
    int ID = 0;
    // Root of the spawned truck (the repair teleport may set it before SaveCarPosition).
    engine::Ref<engine::Transform> instancet;

    static constexpr const char* HasCarSave = prefkeys::kHasCarSave;
    static constexpr const char* CarPosX = prefkeys::kSavedCarPosX;
    static constexpr const char* CarPosY = prefkeys::kSavedCarPosY;
    static constexpr const char* CarPosZ = prefkeys::kSavedCarPosZ;
    static constexpr const char* CarRotX = prefkeys::kSavedCarRotX;
    static constexpr const char* CarRotY = prefkeys::kSavedCarRotY;
    static constexpr const char* CarRotZ = prefkeys::kSavedCarRotZ;
    static constexpr const char* SavedCarID = prefkeys::kSavedCarID;

    using Apply = std::function<void(int)>;

    // Shows the balance, reads "CarID" and spawns the truck.
    void Awake() override;
    // Refreshes the coin label when its text changed.
    void Update() override;
    // Pausing (not resuming) saves the truck's pose.
    void OnApplicationPause(bool paused) override;
    // Quitting saves the truck's pose.
    void OnApplicationQuit() override;

    // Puts the truck into the world: saved pose and truck, or the start pose.
    void SpawnCar();
    // Whether a stored position lies on the scene's ground: over its top face,
    // at most kGroundDepth under it and kGroundHeadroom over it. Any position
    // does while the scene names no ground.
    static constexpr float kGroundDepth = 0.5f;
    static constexpr float kGroundHeadroom = 20.0f;
    bool OnGround(const engine::Vector3& position) const;
    // Stores the pose of instancet and saves the store; nothing without a truck.
    void SaveCarPosition();
    // Puts the truck back at the start pose, stopped and with the engine off. Stores nothing.
    void resetpos();
    // Deletes the saved pose and saves the store.
    static void DeleteCarSave();

    // Paints truck ID's body and glass materials with its stored colours, as
    // the garage does: no body colour (or -1) is white, no glass colour is tint 0.
    void ApplySavedColours(engine::GameObject* carObject);
    // Fits the accessories stored for truck ID on `carObject`.
    void ApplySavedAccessories(engine::GameObject* carObject);
    // Fits the stored variant of one kind: array mounts and single mount.
    void RestorePart(const std::string& prefKey, const std::vector<engine::Ref<engine::GameObject>>& models,
                     const std::vector<engine::Ref<engine::Transform>>& positions, const Apply& apply);
    void RestorePart(const std::string& prefKey, const std::vector<engine::Ref<engine::GameObject>>& models,
                     const engine::Ref<engine::Transform>& position, const Apply& apply);

    // The guarded debit outside the garage: false (nothing changes) for a
    // negative amount or one above the balance.
    static bool TrySpendCoins(int amount);
    // TrySpendCoins' test alone: whether it would debit `amount` now.
    static bool CanSpendCoins(int amount);
    // "[" + NameLogo + "]" of catalogue entry `carid` of list.
    std::string IdToname(int carid) const;

private:
    // The balance last shown, and the preferences' count of changes it was
    // read at (none while the two copies disagree: each read then reports it).
    std::string currencyText_;
    std::uint64_t currencyChanges_ = 0;
    bool currencyKnown_ = false;
    // Fits variant n when the stored index names a model, else warns.
    void RestoreIndex(const std::string& prefKey, const std::vector<engine::Ref<engine::GameObject>>& models,
                      const Apply& apply);
};
