#pragma once
// A headlight projector that belongs to one or more beams; the headlight mode
// switches all live projectors at once.

#include <vector>

#include "engine/core/Behaviour.h"
#include "engine/core/Ref.h"
#include "engine/render/Projector.h"

class ProjectorControler : public engine::Behaviour {
public:
    enum class Typeofp : int { non = 0, frontHigh = 1, frontLow = 2, others = 4, all = 7 };

    Typeofp Light = Typeofp::non;  // the beams this projector belongs to

    // The live projectors, in the order they started (kept for the whole run).
    static std::vector<engine::Ref<ProjectorControler>>& all();

    // Every live projector is enabled exactly when its beams share a bit with `x`.
    static void setactive(Typeofp x);
    // This projector on or off.
    void turnon(bool x);
    engine::Projector* projector() const { return o_.get(); }

    // Called when created: the projector on this object is required (added when missing).
    void Awake() override;
    // Called at start: the projector is switched off and this one registered.
    void Start() override;
    // Called when destroyed: leaves the registry.
    void OnDestroy() override;

private:
    engine::Ref<engine::Projector> o_;
};
