/*
 * Both button calls go through the reference that Start fills and do nothing while it is empty.
 */
#include "game/truck/HornCar1.h"

#include "engine/Engine.h"

void HornCar1::Start() { aS = GetComponent<engine::AudioSource>(); }

void HornCar1::playHorn() {
    if (engine::AudioSource* s = aS.get()) s->Play();
}

void HornCar1::stopHorn() {
    if (engine::AudioSource* s = aS.get()) s->Stop();
}
