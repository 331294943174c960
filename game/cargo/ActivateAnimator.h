#pragma once
// A trailer jack's animation: played from a button, and put back to the rest
// pose when the trailer is hitched or marked unhitched.

#include <string>

#include "engine/Engine.h"

namespace engine {
class Animator;
}

class ActivateAnimator : public engine::Behaviour {
public:
    engine::Ref<engine::Animator> animator;  // looked up on this object or its children when empty
    std::string animationName = "OpenJack";

    // Finds the animator and rests it in its default pose.
    void Awake() override;

    // Button: plays "Base Layer." + animationName from its start.
    void ActivateAndPlay();
    // Back to the default pose, the animator disabled.
    void ResetToInitialState();
};
