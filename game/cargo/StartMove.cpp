/*
 * Shows the MoveManager's start panel while something is in the trigger; with no manager or no
 * panel, both handlers do nothing.
 */
#include "game/cargo/StartMove.h"

#include "game/cargo/MoveManager.h"

void StartMove::Start() { mv = engine::FindObjectOfType<MoveManager>(); }

void StartMove::OnTriggerEnter(engine::Collider&) {
    if (MoveManager* m = mv.get(); m && m->Panel_StartMove) m->Panel_StartMove->SetActive(true);
}

void StartMove::OnTriggerExit(engine::Collider&) {
    if (MoveManager* m = mv.get(); m && m->Panel_StartMove) m->Panel_StartMove->SetActive(false);
}
