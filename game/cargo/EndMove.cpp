/*
 * Looks up the job once at start; without one, entering the trigger does nothing.
 */
#include "game/cargo/EndMove.h"

#include "game/cargo/MoveManager.h"

void EndMove::Start() { mv = engine::FindObjectOfType<MoveManager>(); }

void EndMove::OnTriggerEnter(engine::Collider&) {
    if (MoveManager* m = mv.get(); m && m->Panel_EndMove) m->Panel_EndMove->SetActive(true);
}
