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
    // Most sources are silent in most frames: they are only read, not written.
    if (!playing_) return;
    if (!clip) {
        playing_ = false;
        return;
    }
    time_ += Time::unscaledDeltaTime;
    if (time_ < clip->length) return;
    if (loop && clip->length > 0) time_ = std::fmod(time_, clip->length);
    else Stop();
}

void AudioSource::OnDisable() { Stop(); }

}  // namespace engine
