/*
 * The latest event decides: with two colliders inside, the first to leave hides the panel.
 */
#include "game/truck/EnterShow.h"

void enter::OnTriggerEnter(engine::Collider&) {
    if (Panel) Panel->SetActive(true);
}

void enter::OnTriggerExit(engine::Collider&) {
    if (Panel) Panel->SetActive(false);
}
