/*
 * Switches the referenced animator on before playing, so one kept disabled until the click works
 * too.
 */
#include "game/cargo/PlayAnimationOnClick.h"

#include "engine/anim/Animator.h"

using namespace engine;

void PlayAnimationOnClick::PlayAnimation() {
    Animator* a = animator.get();
    if (!a) return;  // an unset animator plays nothing
    a->SetEnabled(true);
    a->Play(animationName, 0, 0.0f);
}
