/*
 * Neither handler counts the colliders inside, so the latest event alone decides the panel's
 * state.
 */
#include "game/truck/Enter1.h"

void Enter1::OnTriggerEnter(engine::Collider&) {
    if (Panel) Panel->SetActive(false);
}

void Enter1::OnTriggerExit(engine::Collider&) {
    if (Panel) Panel->SetActive(true);
}
