#pragma once
// Sound sources: which clip plays, looped or once. Nothing is heard headless.

#include <memory>
#include <string>

#include "engine/core/Behaviour.h"
#include "engine/core/Object.h"

namespace engine {

class AudioClip : public Object {
public:
    AudioClip(std::string name, float length) : Object(std::move(name)), length(length) {}
    float length;  // seconds
};

using AudioClipPtr = std::shared_ptr<AudioClip>;

class AudioSource : public Behaviour {
public:
    AudioClipPtr clip;
    bool loop = false;

    // Starts the clip from its beginning; nothing without a clip or while the
    // source is disabled or its object inactive.
    void Play();
    void Stop();
    bool isPlaying() const { return playing_; }
    // Seconds into the clip.
    float time() const { return time_; }

    // Advances the playing clip on real time; a clip that is not looped stops at its end.
    void Update() override;
    // A disabled source falls silent.
    void OnDisable() override;

private:
    bool playing_ = false;
    float time_ = 0;
};

}  // namespace engine
