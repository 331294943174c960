#pragma once
// Plays an animator state from a button.

#include <string>

#include "engine/Engine.h"

namespace engine {
class Animator;
}

class PlayAnimationOnClick : public engine::Behaviour {
public:
    engine::Ref<engine::Animator> animator;
    std::string animationName = "OpenJack";

    // Button: enables the animator and plays `animationName` on layer 0 from its start.
    void PlayAnimation();
};
