#pragma once
// The delivery mission: started by a hand hitch, ended by a delivery or a paid
// cancel. Keeps one saved record per trailer ("Cargo_" + id + "_" + field) so
// that after every scene load and every restart the trailers are put back and
// the mission trailer is hitched again. One manager lives for the whole run.

#include <string>

#include "engine/Engine.h"
#include "game/cargo/CargoKeys.h"

class BAR;

class CargoManager : public engine::Behaviour {
public:
    static inline engine::Ref<CargoManager> Instance;  // the one live manager
    bool cargoActive = false;                          // a mission is running
    engine::Ref<BAR> currentCargo;                     // the mission trailer (may be none during a mission)
    int cancelCost = 500;                              // coins charged by a cancel
    std::string sourceTag = "Mabda";                   // tag of the mission source markers
    static constexpr const char* CargoActiveKey = cargokeys::kCargoActive;
    static constexpr const char* CurrentCargoIdKey = cargokeys::kCurrentCargoId;
    bool restoreFinished = false;  // false while a restore runs
    bool restoreRunning = false;   // a restore routine is running
    int restoreRequest = 0;        // number of the latest restore request

    static bool IsCargoActive();

    // A trailer was hitched by hand: it becomes the mission trailer.
    void CargoAttached(BAR* cargo);
    // A trailer was unhitched.
    void CargoRemoved(BAR* cargo);
    // Ends the mission by delivery when `cargo` is the mission trailer.
    // Virtual so that the delivery zones can be tested against a manager that refuses.
    virtual bool CompleteDelivery(BAR* cargo);
    // The delivery clean-up without the mission tests.
    void CompleteDeliveryAfterDetach(BAR* cargo);
    // The paid cancel; true when the mission was cancelled.
    bool CancelCargo();
    // Writes the record of every shown trailer and the mission flag, and saves.
    void SaveAllCargoStates();
    // Puts a re-hitched trailer at its saved pose relative to the truck's hitch point.
    void ApplySavedAttachedPose(BAR* cargo, engine::Transform* hitch);

    // "Cargo_" + id + "_", the prefix of trailer `id`'s record (cargokeys builds its keys).
    static std::string GetKey(int id);

    // Publishes the first manager and keeps it across scene loads; later copies remove themselves.
    void Awake() override;
    // Restores the trailers after every scene load.
    void OnEnable() override;
    void OnDisable() override;
    // Restores the trailers once at start.
    void Start() override;
    // Saves every trailer's record when the application pauses.
    void OnApplicationPause(bool paused) override;
    // Saves every trailer's record when the application quits.
    void OnApplicationQuit() override;

private:
    void FinishDeliveryCleanup(BAR* cargo);
    void ClearCargoSavedData(int cargoId);
    void SaveCargoState(BAR* cargo);
    void SaveMainState();
    void SetMissionSourcesActive(bool shouldBeActive);
    void SetAllDestinationsActive(bool shouldBeActive);
    void OnSceneLoaded(engine::Scene scene, engine::LoadSceneMode mode);

    // The restore after a scene load (CargoRestore.cpp).
    void BeginRestore();
    engine::Routine RestoreCargoAfterSceneReady(int request);
    // Puts a parked trailer at its saved world pose. A pose that is not a
    // number or lies off the scene's ground is not used: one warning, and the
    // trailer stays where the scene put it.
    void LoadTransform(BAR* cargo);
    void FinishRestore();

    int sceneLoadedToken = 0;
    int restoreScene = 0;  // the scene the running restore was asked for
};
