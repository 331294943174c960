#pragma once
// The vehicle package's scene manager: knows the active player vehicle and
// announces each vehicle that becomes the player's.

#include "engine/core/Behaviour.h"
#include "engine/core/Event.h"
#include "engine/core/Ref.h"

class Rovan_CarControllerV3;

class Rovan_SceneManager : public engine::Behaviour {
public:
    // The live scene manager, or none.
    static Rovan_SceneManager* Instance();
    // Raised with the vehicle each time a vehicle becomes the player's.
    static inline engine::Event<Rovan_CarControllerV3*> OnPlayerSpawned;

    engine::Ref<Rovan_CarControllerV3> activePlayerVehicle;

    // Makes `car` the player's vehicle (none clears it); announces a new one.
    void RegisterPlayer(Rovan_CarControllerV3* car);

    void Awake() override;
    // Called every frame: adopts the vehicle whose top-level object is tagged
    // "CarPlayer" when no player vehicle is live.
    void Update() override;
    void OnDestroy() override;

private:
    double nextSearch_ = 0;
};
