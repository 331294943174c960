/*
 * Turns trigger contacts into a scrub position between 0 and 1. The handlers keep the set of
 * vehicle colliders inside; the first entry and the last exit start Scrub in opposite directions,
 * replacing any run in progress. Scrub moves currentTime every frame and poses the animator at it
 * with speed 0, so this position drives playback and not the animator's own clock.
 */
#include "game/truck/PlayAnimationOnTrigger.h"

#include <algorithm>

using namespace engine;

void PlayAnimationOnTrigger::Awake() {
    if (!targetAnimator) targetAnimator = GetComponentInChildren<Animator>(true);
    Animator* a = targetAnimator.get();
    if (!a) {
        Debug::LogError("Animator پیدا نشد!", this);
        return;
    }
    stateHash = Animator::StringToHash(animationName);
    a->SetEnabled(false);
}

void PlayAnimationOnTrigger::OnTriggerEnter(Collider& other) {
    const std::string& tag = other.transform()->root()->gameObject()->tag();
    if (tag != requiredTag && tag != secondRequiredTag) return;
    carColliders.insert(&other);
    // A vehicle with two colliders brings the size to 1 and then 2, so its second entry leaves the
    // scrub alone.
    if (carColliders.size() == 1) StartScrub(true);
}

void PlayAnimationOnTrigger::OnTriggerExit(Collider& other) {
    // Only the pointer's identity is used: the collider may be on its way out.
    if (carColliders.erase(&other) == 0) return;
    if (carColliders.empty()) StartScrub(false);
}

void PlayAnimationOnTrigger::StartScrub(bool forward) {
    if (!targetAnimator) return;
    if (animationRoutine) StopCoroutine(animationRoutine);
    animationRoutine = StartCoroutine(Scrub(forward));
}

Routine PlayAnimationOnTrigger::Scrub(bool forward) {
    if (Animator* a = targetAnimator.get()) {
        a->SetEnabled(true);
        a->speed = 0;
    }
    co_await NextFrame{};
    while (forward ? currentTime < 1.0f : currentTime > 0.0f) {
        Animator* a = targetAnimator.get();
        if (!a) co_return;
        // With the default 2 s, a frame of 0.02 s moves the position by 0.01. The floor keeps a
        // zero duration from dividing by zero.
        const float step = Time::deltaTime / std::max(animationDuration, 0.01f);
        currentTime = std::clamp(currentTime + (forward ? step : -step), 0.0f, 1.0f);
        a->Play(stateHash, layerIndex, currentTime);
        // A zero-length update evaluates the pose without advancing it.
        a->Update(0);
        co_await NextFrame{};
    }
    if (Animator* a = targetAnimator.get()) {
        a->Play(stateHash, layerIndex, currentTime);
        a->Update(0);
        // After a backward run the animator is off again, as Awake left it; after a forward run it
        // stays on, held at the end.
        if (!forward) a->SetEnabled(false);
    }
    animationRoutine = Coroutine{};
}
