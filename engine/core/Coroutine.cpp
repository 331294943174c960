/*
 * Turns each operand a routine can co_await into a WaitAwaiter carrying a RoutineWait record. If
 * the awaiter isn't ready, await_suspend moves the record into the promise, and the wait ends when
 * its condition is met. A coroutine frame has one owner at a time, Routine until release() and
 * RoutineState while it holds the handle, and the owner's destructor destroys it.
 */
#include "engine/core/Coroutine.h"

#include "engine/core/Time.h"
#include "engine/core/World.h"

namespace engine {

using PT = Routine::promise_type;

Routine& Routine::operator=(Routine&& o) noexcept {
    if (this != &o) {
        if (h_) h_.destroy();
        h_ = o.h_;
        o.h_ = {};
    }
    return *this;
}
Routine::~Routine() {
    if (h_) h_.destroy();
}

RoutineState::~RoutineState() {
    if (handle) handle.destroy();
}

PT::WaitAwaiter PT::await_transform(NextFrame) { return {this, {RoutineWait::Kind::NextFrame}}; }
PT::WaitAwaiter PT::await_transform(WaitForSeconds w) {
    RoutineWait r{RoutineWait::Kind::Seconds};
    // The deadline is fixed when co_await is evaluated: at time 10, a wait of 0.5 gives 10.5.
    r.until = Time::time + w.seconds;
    return {this, std::move(r)};
}
PT::WaitAwaiter PT::await_transform(WaitForSecondsRealtime w) {
    RoutineWait r{RoutineWait::Kind::RealSeconds};
    r.until = Time::unscaledTime + w.seconds;
    return {this, std::move(r)};
}
PT::WaitAwaiter PT::await_transform(WaitForFixedUpdate) { return {this, {RoutineWait::Kind::FixedStep}}; }
PT::WaitAwaiter PT::await_transform(WaitForEndOfFrame) { return {this, {RoutineWait::Kind::EndOfFrame}}; }
PT::WaitAwaiter PT::await_transform(WaitUntil w) {
    RoutineWait r{RoutineWait::Kind::Until};
    r.predicate = std::move(w.predicate);
    return {this, std::move(r)};
}
PT::WaitAwaiter PT::await_transform(WaitWhile w) {
    RoutineWait r{RoutineWait::Kind::Until};
    // Negating the predicate lets WaitWhile share the Until kind.
    r.predicate = [p = std::move(w.predicate)] { return !p(); };
    return {this, std::move(r)};
}
PT::WaitAwaiter PT::await_transform(Routine child) {
    auto s = World::Get().StartNested(state, std::move(child));
    WaitAwaiter a{this, {RoutineWait::Kind::Routine}};
    // Tested before s is moved from; a child already finished lets the parent continue without
    // suspending.
    if (!s || s->finished) a.ready = true;
    a.w.child = std::move(s);
    a.w.nested = true;
    return a;
}
PT::WaitAwaiter PT::await_transform(const Coroutine& c) {
    WaitAwaiter a{this, {RoutineWait::Kind::Routine}};
    // An empty Coroutine counts as finished, so awaiting it doesn't suspend.
    if (c.finished()) a.ready = true;
    a.w.child = c.state();
    return a;
}
PT::WaitAwaiter PT::await_transform(std::shared_ptr<AsyncOperation> op) {
    WaitAwaiter a{this, {RoutineWait::Kind::Async}};
    if (!op || op->isDone) a.ready = true;
    a.w.op = std::move(op);
    return a;
}

}  // namespace engine
