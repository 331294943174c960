#pragma once
// Behaviours: components that the engine calls every frame and on events.

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <typeinfo>

#include "engine/core/Component.h"
#include "engine/core/Coroutine.h"

namespace engine {

class Collider;

class Behaviour : public Component {
public:
    bool enabled() const { return enabled_; }
    void SetEnabled(bool on);
    bool isActiveAndEnabled() const;
    // Counts every change of any behaviour's enabled flag: a caller that
    // remembers it knows that no behaviour was switched on or off since.
    static std::uint64_t EnabledChanges() { return enabledChanges_.load(std::memory_order_relaxed); }

    // Called once, when the component first becomes part of an active object
    // (after all objects of a scene load or instantiation exist).
    virtual void Awake() {}
    // Called each time the component becomes enabled and active.
    virtual void OnEnable() {}
    // Called once, before the first Update or FixedUpdate.
    virtual void Start() {}
    // Called once per physics step, before the step.
    virtual void FixedUpdate() {}
    // Called once per frame.
    virtual void Update() {}
    // Called once per frame after every Update, routine and timed call.
    virtual void LateUpdate() {}
    // Called once per frame in the immediate-mode interface pass.
    virtual void OnGUI() {}
    // Called when a collider of this object starts, keeps or stops touching a trigger (or is one).
    virtual void OnTriggerEnter(Collider& /*other*/) {}
    virtual void OnTriggerStay(Collider& /*other*/) {}
    virtual void OnTriggerExit(Collider& /*other*/) {}
    // Called when the application is paused (true) or resumed (false).
    virtual void OnApplicationPause(bool /*paused*/) {}
    // Called when the application quits, before the preferences are saved.
    virtual void OnApplicationQuit() {}
    // Called each time the component stops being enabled and active.
    virtual void OnDisable() {}
    // Called once, when the component or its object is destroyed.
    virtual void OnDestroy() {}

    // Routines: the first segment runs inside the call.
    Coroutine StartCoroutine(Routine r);
    void StopCoroutine(const Coroutine& c);
    void StopAllCoroutines();

    // Timed calls on scaled time, named so that they can be cancelled. They run in
    // the frame's timed-calls phase (World.h), on an active object, while the
    // behaviour lives.
    // Invoke: once, in the first frame whose time has reached now + delay.
    // InvokeRepeating: first at now + delay, then every `rate` seconds on that
    // schedule. A rate shorter than a frame runs the call once for every interval
    // that has elapsed by the frame's time, within the frame, up to
    // kMaxRepeatsPerFrame calls; intervals past the cap are dropped and the next
    // call is due one rate after the frame's time (a stall is not made up later).
    // A rate that is not above zero is refused with an error.
    static constexpr int kMaxRepeatsPerFrame = 64;
    void Invoke(const std::string& name, std::function<void()> fn, float delay);
    void InvokeRepeating(const std::string& name, std::function<void()> fn, float delay, float rate);
    void CancelInvoke();
    void CancelInvoke(const std::string& name);
    bool IsInvoking(const std::string& name) const;

    bool started() const { return started_; }
    int executionOrder() const { return order_; }

protected:
    Behaviour() = default;

private:
    friend class World;
    friend class GameObject;
    bool enabled_ = true;
    bool awoken_ = false;
    bool started_ = false;
    bool enableCalled_ = false;  // OnEnable delivered, OnDisable pending
    bool startQueued_ = false;
    std::uint32_t callbacks_ = 0;
    int order_ = 0;
    std::int64_t seq_ = 0;
    const std::type_info* type_ = nullptr;  // the class whose execution order applies
    static inline std::atomic<std::uint64_t> enabledChanges_{0};
};

// Bits of the per-frame callbacks a class overrides.
namespace callbacks {
inline constexpr std::uint32_t FixedUpdate = 1, Update = 2, LateUpdate = 4, OnGUI = 8;
template <class T>
constexpr std::uint32_t Of() {
    std::uint32_t m = 0;
    if constexpr (!std::is_same_v<decltype(&T::FixedUpdate), void (Behaviour::*)()>) m |= FixedUpdate;
    if constexpr (!std::is_same_v<decltype(&T::Update), void (Behaviour::*)()>) m |= Update;
    if constexpr (!std::is_same_v<decltype(&T::LateUpdate), void (Behaviour::*)()>) m |= LateUpdate;
    if constexpr (!std::is_same_v<decltype(&T::OnGUI), void (Behaviour::*)()>) m |= OnGUI;
    return m;
}
}  // namespace callbacks

}  // namespace engine
