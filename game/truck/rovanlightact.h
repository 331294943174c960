#pragma once
// A lamp of a group switched on and off together from one HUD button. Every
// lamp hides itself at start and joins the group.

#include <vector>

#include "engine/core/Behaviour.h"
#include "engine/core/Ref.h"

class rovanlightact : public engine::Behaviour {
public:
    bool ison = false;  // the group state as this lamp last switched it

    // Every lamp that ever joined (destroyed ones read as none), kept for the whole run.
    static std::vector<engine::Ref<rovanlightact>>& mylamps();

    // HUD button: switches the group to the other state.
    void onofff();
    // Shows (true) or hides (false) every lamp of the group.
    static void onoff(bool x);

    // Called at start: joins the group and hides its object.
    void Start() override;
};
