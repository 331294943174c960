#pragma once
// Scrubs an animation forwards while a player vehicle stands in the trigger and
// back when the last of its colliders has left (a barrier that lifts for the
// truck, say). The scrub resumes from wherever the previous one stopped.

#include <set>
#include <string>

#include "engine/Engine.h"
#include "engine/anim/Animator.h"
#include "engine/physics/Collider.h"

class PlayAnimationOnTrigger : public engine::Behaviour {
public:
    engine::Ref<engine::Animator> targetAnimator;
    std::string animationName;
    int layerIndex = 0;
    float animationDuration = 2.0f;  // seconds for a full run
    std::string requiredTag = "CarPlayer";
    std::string secondRequiredTag = "TruckPlayer";

    // Finds the animator and holds it still until a vehicle comes.
    void Awake() override;
    void OnTriggerEnter(engine::Collider& other) override;
    void OnTriggerExit(engine::Collider& other) override;

    float scrubPosition() const { return currentTime; }

private:
    void StartScrub(bool forward);
    engine::Routine Scrub(bool forward);

    engine::Coroutine animationRoutine;
    std::set<engine::Collider*> carColliders;
    int stateHash = 0;
    float currentTime = 0;
};
