#pragma once
// The trailer: its identity in the saved mission records, and the per-frame
// proximity check that asks the player truck's hitch to take it. After its own
// check hitched it, the trailer's interface objects and jacks go back to the
// state they had when the trailer was created.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/Engine.h"
#include "engine/core/Event.h"

class ActivateAnimator;
class TruckAttach;

class BAR : public engine::Behaviour {
public:
    int cargoID = 0;                                    // names the trailer in saved keys and logs
    engine::Ref<engine::GameObject> spawnObject;        // scene data, not read here
    float range = 0.5f;                                 // hitch distance, metres
    float r = 0;                                        // distance measured by the last check, metres
    engine::Event<> onAttached;                         // raised after this trailer's check hitched it
    engine::Ref<engine::GameObject> canvasRoot;         // root of the trailer's interface objects
    std::vector<engine::Ref<ActivateAnimator>> jackAnimators;
    // Further objects whose active state is reset with the interface (none: not set).
    std::optional<std::vector<engine::Ref<engine::GameObject>>> objectsToReset;

    // Captures the initial active states of the interface and the further objects.
    void Awake() override;
    // The hitch proximity check.
    void Update() override;

    // Marks the trailer hitched (called by the truck's hitch).
    void RestoreAttachedState();
    // Marks the trailer unhitched and resets its interface and jacks.
    void ResetAttachedState();
    // Interface objects, further objects and jacks back to their initial state.
    void ResetTrailerUIAndJacks();
    // Instantiates an active copy of `g` (a scene object or a template); nothing for none.
    void instans(engine::GameObject* g);

    bool isAttached() const { return attached; }

private:
    // Whether this frame's step would change nothing (read in line).
    bool NothingToDo() const;
    // The step: hitched or not, the restore, the repair flag, the truck's
    // check (kept out of line: a parked trailer's frame seldom gets here).
    [[gnu::noinline]] void Step();
    // The hitch check past its first tests (kept out of line: a parked
    // trailer's frame seldom gets here).
    [[gnu::noinline]] void Check(bool repairDetached, TruckAttach* published);
    [[gnu::noinline]] void DiagnoseDisarmed();
    void CacheCanvasInitialStates();
    void CacheExternalObjectInitialStates();
    // Logs "[BAR] " + the text that `message` makes, at most once every 2
    // seconds; the text is only made when it is logged.
    template <class Message>
    void LogDiagnostic(Message&& message) {
        if (DiagnosticDue()) WriteDiagnostic(message());
    }
    bool DiagnosticDue();
    void WriteDiagnostic(const std::string& message);

    // The trailer's "TrailerAttachPoint" (or none) as found under its root,
    // kept while no parent, order of children or name changed anywhere since.
    engine::Transform* TrailerPoint();

    bool attached = false;
    bool pointKnown_ = false;
    engine::Ref<engine::Transform> point_;
    std::uint64_t pointTree_ = 0, pointNames_ = 0;
    std::optional<std::vector<engine::Ref<engine::Transform>>> canvasTransforms;
    std::optional<std::vector<bool>> canvasInitialStates;
    std::optional<std::vector<bool>> externalObjectInitialStates;
    float nextDiagnosticTime = 0;
};
