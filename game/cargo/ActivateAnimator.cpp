/*
 * Keeps a jack's animator disabled in its default pose until the button enables it and starts the
 * state; a reset rests it again.
 */
#include "game/cargo/ActivateAnimator.h"

#include "engine/anim/Animator.h"

using namespace engine;

void ActivateAnimator::Awake() {
    if (!animator) animator = GetComponentInChildren<Animator>(true);
    if (Animator* a = animator.get()) {
        // The jack rests in its default pose until played.
        a->Rebind();
        // A zero-length update applies the default pose now, because a disabled animator no longer
        // evaluates.
        a->Update(0);
        a->SetEnabled(false);
    }
}

void ActivateAnimator::ActivateAndPlay() {
    Animator* a = animator.get();
    if (!a) {
        Debug::LogError("Animator به اسکریپت وصل نشده است!", this);
        return;
    }
    if (!a->hasController()) {
        Debug::LogError("Animator Controller تعیین نشده است!", a);
        return;
    }
    a->SetEnabled(true);
    // The state is looked up by its full path, layer name included: "OpenJack" becomes "Base
    // Layer.OpenJack", hashed and sought in layer 0.
    const std::string state = "Base Layer." + animationName;
    const int hash = Animator::StringToHash(state);
    if (a->HasState(0, hash)) {
        a->Play(hash, 0, 0.0f);
        a->Update(0);
        Debug::Log("انیمیشن جک اجرا شد: " + state);
    } else {
        Debug::LogError("State پیدا نشد: " + state, a);
    }
}

void ActivateAnimator::ResetToInitialState() {
    if (Animator* a = animator.get()) {
        a->SetEnabled(true);
        a->Rebind();
        a->Update(0);
        a->SetEnabled(false);
    }
}
