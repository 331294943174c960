#pragma once
// A behaviour that writes down what the triggers tell its object.

#include <string>
#include <vector>

#include "engine/Engine.h"
#include "engine/physics/Collider.h"

namespace physics_tests {

class TriggerLog : public engine::Behaviour {
public:
    std::vector<std::string> events;  // "enter NAME" and "exit NAME", in order
    int stays = 0;
    void OnTriggerEnter(engine::Collider& c) override { events.push_back("enter " + c.gameObject()->name()); }
    void OnTriggerStay(engine::Collider&) override { ++stays; }
    void OnTriggerExit(engine::Collider& c) override { events.push_back("exit " + c.gameObject()->name()); }
};

}  // namespace physics_tests
