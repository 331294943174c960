#pragma once
// A trigger zone that works a panel: any collider entering leaves it shown,
// any collider leaving leaves it hidden.

#include "engine/Engine.h"
#include "engine/physics/Collider.h"

class enter : public engine::Behaviour {
public:
    engine::Ref<engine::GameObject> Panel;

    void OnTriggerEnter(engine::Collider& other) override;
    void OnTriggerExit(engine::Collider& other) override;
};
