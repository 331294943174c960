#pragma once
// A trigger zone that works a panel: any collider entering leaves it hidden,
// any collider leaving leaves it shown.

#include "engine/Engine.h"
#include "engine/physics/Collider.h"

class Enter1 : public engine::Behaviour {
public:
    engine::Ref<engine::GameObject> Panel;

    void OnTriggerEnter(engine::Collider& other) override;
    void OnTriggerExit(engine::Collider& other) override;
};
