/*
 * Hides the panel on entering and on leaving alike; an unset panel is skipped.
 */
#include "game/truck/Enter.h"

void Enter::OnTriggerEnter(engine::Collider&) {
    if (Panel) Panel->SetActive(false);
}

void Enter::OnTriggerExit(engine::Collider&) {
    if (Panel) Panel->SetActive(false);
}
