#pragma once
// The paid recovery of an overturned truck: once the truck has lain on its side
// for a moment, a repair button and a warning panel appear; the repair debits
// its price, shows a loading panel with the game paused, then puts the truck
// upright at the nearest repair station and leaves a hitched trailer waiting
// at the station's trailer spawn point for a later hitch. The mission goes on.

#include <string>
#include <vector>

#include "engine/Engine.h"
#include "engine/physics/Rigidbody.h"
#include "engine/ui/Button.h"
#include "engine/ui/Slider.h"

class BAR;
class TruckAttach;

class TruckRolloverRepairTeleport : public engine::Behaviour {
public:
    engine::Ref<engine::Rigidbody> truckBody;
    float overturnedDotThreshold = 0.15f;  // overturned while up·worldUp is below this
    float overturnedDelay = 1.5f;          // seconds of game time before the offer
    std::string repairStationTag = "RepairStation";
    float verticalOffset = 0.25f;  // metres above the station
    engine::Ref<engine::Transform> trailerRepairSpawn;
    engine::Ref<engine::GameObject> rolloverWarningPanel;
    std::vector<std::string> rolloverPanelNames = {"RolloverWarningPanel", "RolloverPanel",  "TruckOverturnedPanel",
                                                   "PanelRollover",        "Panel_Varonegi", "PanelVaronegi",
                                                   "OverturnedPanel"};
    std::string repairButtonName = "RepairButton";
    engine::Ref<engine::Button> repairButton;
    int costWithAttachedTrailer = 10000;
    int costWithoutTrailer = 5000;
    engine::Ref<engine::GameObject> insufficientCoinsPanel;
    engine::Ref<engine::GameObject> loadingPanel;
    engine::Ref<engine::Slider> loadingSlider;
    float loadingDuration = 5.0f;  // seconds of unscaled time

    // Finds the interface and the truck, registers the repair button.
    void Awake() override;
    // Overturn detection.
    void Update() override;
    // Takes the repair off the button and restores a time scale left at 0.
    void OnDestroy() override;

    // The repair button: starts a paid repair at the nearest station.
    void TeleportToNearestStation();

    // State that tests and the driver read.
    bool isTeleporting() const { return teleportInProgress; }
    bool isButtonVisible() const { return buttonVisible; }
    float overturnedTime() const { return overturnedTimer; }

private:
    void FindTruckAutomatically();
    TruckAttach* FindTruckAttach() const;
    BAR* FindTrailerByPhysicalJoint();
    engine::Routine LoadingThenTeleport(engine::Ref<engine::Transform> station);
    void PlayLoadingAnimationsAutomatically();
    engine::Routine TeleportTruckAndTrailer(engine::Ref<engine::Transform> station);
    void TurnOffTruckEngine();
    static engine::Transform* FindTransformInHierarchy(engine::Transform* root, const std::string& targetName);

    // The interface lookups for fields the scene left empty.
    void FindInsufficientCoinsPanelAutomatically();
    void FindRolloverPanelAutomatically();
    void FindRepairButtonAutomatically();
    void FindLoadingUIAutomatically();

    engine::Ref<engine::Transform> truckRoot;
    float overturnedTimer = 0;
    bool buttonVisible = false;
    bool teleportInProgress = false;
    float previousTimeScale = 1;
};
