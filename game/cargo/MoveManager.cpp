/*
 * Runs the job as a cycle: a pick-up marker is placed, StartMove swaps it for loads and a drop-off
 * marker, and EndMove clears those, pays and places the next pick-up marker. The references kept
 * in customizer and em at the start tell EndMove what to remove. Unset panels, texts and templates
 * are skipped, so a partly assigned scene still runs the job.
 */
#include "game/cargo/MoveManager.h"

#include "engine/core/Random.h"
#include "game/garage/CarCode.h"
#include "game/garage/GarageManager.h"
#include "game/garage/Wallet.h"

using namespace engine;

namespace {

void Show(const Ref<GameObject>& o, bool on) {
    if (GameObject* go = o.get()) go->SetActive(on);
}

GameObject* FirstActiveWithTag(const char* tag) {
    for (GameObject* go : GameObject::FindGameObjectsWithTag(tag))
        if (BelongsToLoadedScene(go)) return go;
    return nullptr;
}

}  // namespace

void MoveManager::Start() { RandomInstanc(); }

// A chosen entry that is unset gives null just like an empty list, so callers test the result
// before using it.
Transform* MoveManager::RandomPoint(const std::vector<Ref<Transform>>& points) {
    if (points.empty()) return nullptr;
    return points[static_cast<std::size_t>(Random::Range(0, static_cast<int>(points.size())))].get();
}

void MoveManager::RandomInstanc() {
    Transform* at = RandomPoint(StartPosition);
    if (!at || !StartModel) return;
    placedStart = Instantiate(StartModel.get(), at->position(), math::identity());
}

void MoveManager::StartMove() {
    customizer = FindObjectOfType<CarCode>();
    if (CarCode* rig = customizer.get()) {
        for (const Ref<Transform>& mount : rig->Bar)
            if (mount && ModelMove) Instantiate(ModelMove.get(), mount.get(), false);
    }
    sm = FirstActiveWithTag("StartMove");
    Show(Panel_StartMove, false);
    Show(Panel_Score, true);
    if (Text* t = ShowScore.get()) t->text = std::to_string(Price);
    if (GameObject* marker = sm.get()) Destroy(marker);
    if (Transform* at = RandomPoint(EndPositions); at && EndModel)
        em = Instantiate(EndModel.get(), at->position(), math::identity());
    jobRunning = true;
}

void MoveManager::EndMove() {
    // Ending a job that never started does nothing.
    if (!jobRunning) return;
    // Cleared before the payment, so a second press of the end control pays nothing.
    jobRunning = false;
    // Uses the rig remembered by StartMove rather than a new lookup, so the loads come off the
    // truck that received them.
    if (CarCode* rig = customizer.get()) {
        for (const Ref<Transform>& mount : rig->Bar) {
            Transform* m = mount.get();
            if (m && !m->children().empty()) Destroy(m->children().front()->gameObject());
        }
    }
    // The drop-off marker this job placed, never another object that shares its tag.
    if (GameObject* marker = em.get()) Destroy(marker);
    em = nullptr;
    RandomInstanc();
    // The label shows the balance the wallet returns, not a total kept here.
    const int balance = wallet::Change(Price);
    if (Text* t = currency.get()) t->text = std::to_string(balance);
    Show(Panel_EndMove, false);
    Show(Panel_Score, false);
}
