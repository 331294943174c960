#include "game/truck/HornCar.h"

#include "engine/Engine.h"
#include "engine/audio/AudioSource.h"
#include "engine/input/Input.h"

using engine::Input;
using engine::KeyCode;

void HornCar::Update() {
    // The keys first: in a frame without an H press or release there is
    // nothing to play or stop, so the audio source is looked up only then.
    const bool down = Input::GetKeyDown(KeyCode::H), up = Input::GetKeyUp(KeyCode::H);
    if (!down && !up) return;
    auto* source = GetComponent<engine::AudioSource>();
    if (!source) return;
    if (down) source->Play();
    if (up) source->Stop();
}
