/*
 * Keeps a playback clock for one clip: Play starts it, and Update either wraps it or stops at the
 * end.
 */
#include "engine/audio/AudioSource.h"

#include <cmath>

#include "engine/core/GameObject.h"
#include "engine/core/Time.h"

namespace engine {

void AudioSource::Play() {
    if (!clip || !isActiveAndEnabled()) return;
    playing_ = true;
    time_ = 0;
}

void AudioSource::Stop() {
    playing_ = false;
    time_ = 0;
}

void AudioSource::Update() {
    if (!playing_ || !clip) {
        playing_ = playing_ && clip != nullptr;
        return;
    }
    time_ += Time::unscaledDeltaTime;
    if (time_ < clip->length) return;
    // Keeps the overshoot: 5.5 s into a 2 s loop becomes 1.5.
    if (loop && clip->length > 0) time_ = std::fmod(time_, clip->length);
    else Stop();
}

void AudioSource::OnDisable() { Stop(); }

}  // namespace engine
