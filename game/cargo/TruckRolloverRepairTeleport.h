#pragma once
// The paid recovery of an overturned truck: once the truck has lain on its side
// for a moment, a repair button and a warning panel appear; the repair tests
// its price, shows a loading panel with the game paused, then puts the truck
// upright at the nearest repair station and leaves a hitched trailer waiting
// at the station's trailer spawn point for a later hitch. The mission goes on.
// The price is debited in the frame that finishes the move, and saved with
// the truck's pose and flags: a repair cut short before it costs nothing.

#include <string>
#include <vector>

#include "engine/math/Math.h"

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
    // Pausing in the middle of the move finishes and pays it, so that what is
    // saved holds the truck at the station together with its price.
    void OnApplicationPause(bool paused) override;
    // Quitting in the middle of the move does the same.
    void OnApplicationQuit() override;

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
    // The steps of the move, each run in its own frame by the routine, or all
    // at once by FinishMoveNow when the move cannot wait for its frames.
    bool BeginMove(engine::Transform* station);  // frame A; false when nothing moves
    bool PlaceTrailerAtSpawn();                  // frame B; false when the trailer has nowhere to go
    void FinishMove();                           // the last frame: placed again, then paid and saved
    void FinishMoveNow();
    void PayAndSave();
    void RefuseForCoins(int price);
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

    // The repair under way: its price (tested at the click, debited by
    // PayAndSave) and how far the move has come.
    enum class Move { None, Loading, TruckPlaced, TrailerPlaced, Ended };
    Move move_ = Move::None;
    int price_ = 0;
    engine::Vector3 targetPos_{0, 0, 0};
    engine::Quaternion targetRot_{1, 0, 0, 0};
    engine::Ref<engine::Transform> station_;
    engine::Ref<TruckAttach> hitch_;
    engine::Ref<BAR> trailer_;
    bool withTrailer_ = false;
    engine::Ref<engine::Rigidbody> placedTrailerBody_;
    struct TrailerBodySettings {
        float mass = 500;
        float drag = 0;
        float angularDrag = 0.05f;
        bool useGravity = true;
        engine::RigidbodyInterpolation interpolation = engine::RigidbodyInterpolation::Interpolate;
        engine::CollisionDetectionMode detection = engine::CollisionDetectionMode::Continuous;
        engine::RigidbodyConstraints constraints = engine::RigidbodyConstraints::None;
        float maxAngularVelocity = 7;
        int solverIterations = 6;
        int solverVelocityIterations = 1;

        static TrailerBodySettings Of(const engine::Rigidbody* rb);  // the fall-backs without a body
        void ApplyTo(engine::Rigidbody* rb) const;
    };
    TrailerBodySettings trailerSettings_;
};
