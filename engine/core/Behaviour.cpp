/*
 * Holds a behaviour's enabled switch and hands its routines and timed calls to the World, passing
 * `this` as their owner.
 */
#include "engine/core/Behaviour.h"

#include <atomic>

#include "engine/core/Debug.h"
#include "engine/core/GameObject.h"
#include "engine/core/World.h"

namespace engine {

void Behaviour::SetEnabled(bool on) {
    // Setting the current value again neither counts nor notifies; on a real change the world is
    // told after the flag is updated.
    if (enabled_ == on) return;
    enabled_ = on;
    enabledChanges_.fetch_add(1, std::memory_order_relaxed);
    World::Get().OnBehaviourEnabledChanged(this);
}

bool Behaviour::isActiveAndEnabled() const { return enabled_ && gameObject()->activeInHierarchy() && awoken_; }

Coroutine Behaviour::StartCoroutine(Routine r) { return World::Get().StartRoutine(this, std::move(r)); }
void Behaviour::StopCoroutine(const Coroutine& c) { World::Get().StopRoutine(c); }
void Behaviour::StopAllCoroutines() { World::Get().StopRoutines(this); }

void Behaviour::Invoke(const std::string& name, std::function<void()> fn, float delay) {
    World::Get().AddInvoke(this, name, std::move(fn), delay, 0);
}
void Behaviour::InvokeRepeating(const std::string& name, std::function<void()> fn, float delay, float rate) {
    // Written as a negation so that NaN, for which `rate > 0` is false, is refused along with 0
    // and negatives.
    if (!(rate > 0)) {
        Debug::LogError("InvokeRepeating '" + name + "': the repeat rate must be above 0", this);
        return;
    }
    World::Get().AddInvoke(this, name, std::move(fn), delay, rate);
}
// A null name selects this behaviour's timed calls whatever their name.
void Behaviour::CancelInvoke() { World::Get().CancelInvokes(this, nullptr); }
void Behaviour::CancelInvoke(const std::string& name) { World::Get().CancelInvokes(this, &name); }
bool Behaviour::IsInvoking(const std::string& name) const { return World::Get().IsInvoking(this, name); }

}  // namespace engine
