#pragma once
// The trigger on a pick-up marker of the pick-up job: any collider entering opens
// the job's start panel; leaving closes it again.

#include "engine/Engine.h"
#include "engine/physics/Collider.h"

class MoveManager;

class StartMove : public engine::Behaviour {
public:
    engine::Ref<MoveManager> mv;

    // Finds the scene's job.
    void Start() override;
    void OnTriggerEnter(engine::Collider& other) override;
    void OnTriggerExit(engine::Collider& other) override;
};
