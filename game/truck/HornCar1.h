#pragma once
// The horn on the HUD button: sounds from press to release.

#include "engine/audio/AudioSource.h"
#include "engine/core/Behaviour.h"
#include "engine/core/Ref.h"

class HornCar1 : public engine::Behaviour {
public:
    engine::Ref<engine::AudioSource> aS;  // the horn on this object, found at start

    void playHorn();
    void stopHorn();

    // Called at start: takes the audio source of this object.
    void Start() override;
};
