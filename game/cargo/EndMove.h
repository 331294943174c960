#pragma once
// The trigger on a drop-off marker of the pick-up job: any collider entering opens
// the job's end panel; leaving does nothing.

#include "engine/Engine.h"
#include "engine/physics/Collider.h"

class MoveManager;

class EndMove : public engine::Behaviour {
public:
    engine::Ref<MoveManager> mv;

    // Finds the scene's job.
    void Start() override;
    void OnTriggerEnter(engine::Collider& other) override;

};
