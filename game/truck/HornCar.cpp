/*
 * Acts on the key's down and up edges, so Play is called once per press. The source is fetched
 * anew each frame, and an object without one does nothing.
 */
#include "game/truck/HornCar.h"

#include "engine/Engine.h"
#include "engine/audio/AudioSource.h"
#include "engine/input/Input.h"

using engine::Input;
using engine::KeyCode;

void HornCar::Update() {
    auto* source = GetComponent<engine::AudioSource>();
    if (!source) return;
    if (Input::GetKeyDown(KeyCode::H)) source->Play();
    if (Input::GetKeyUp(KeyCode::H)) source->Stop();
}
