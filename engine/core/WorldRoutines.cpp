// Routines (coroutines owned by behaviours) and timed calls.
#include "engine/core/World.h"

#include <algorithm>

#include "engine/core/Debug.h"
#include "engine/core/Guarded.h"
#include "engine/core/Time.h"

namespace engine {

namespace {
// Runs routines and timed calls in step with the frame. A started routine runs at once up to its
// first suspension, then stays in routines_ until a ResumeRoutines pass finds its wait met. Resume
// runs one segment of a routine, and Finish destroys its handle. Ended routines and cancelled
// calls are only marked, because the code being run may add to or stop entries in the same lists;
// ResumeRoutines and RunInvokes erase the marked ones at the end of their passes.
constexpr int kMaxInvokesPerFrame = Behaviour::kMaxRepeatsPerFrame;
}  // namespace

// ---------------------------------------------------------------- routines

Coroutine World::StartRoutine(Behaviour* owner, Routine r) {
    MainThread::Check("StartCoroutine");
    if (!r.valid()) return {};
    if (IsNone(owner) || !owner->gameObject()->activeInHierarchy_ || owner->gameObject()->sceneHandle_ == 0) {
        Debug::LogError("Coroutine couldn't be started because the the game object '" +
                            (owner ? owner->gameObject()->name() : std::string()) + "' is inactive!",
                        owner);
        return {};
    }
    auto s = std::make_shared<RoutineState>();
    s->handle = r.release();
    s->owner = owner;
    s->ownerAlive = owner->aliveToken();
    s->handle.promise().state = s.get();
    // Listed before the first Resume, so that StopRoutines called from the first segment already
    // finds this routine.
    routines_.push_back(s);
    Resume(s);
    return Coroutine(s);
}

// The child takes over its parent's owner and alive token, so StopRoutines on that owner reaches
// it too, and it is dropped when the owner dies.
std::shared_ptr<RoutineState> World::StartNested(RoutineState* parent, Routine r) {
    if (!r.valid() || !parent) return {};
    auto s = std::make_shared<RoutineState>();
    s->handle = r.release();
    s->owner = parent->owner;
    s->ownerAlive = parent->ownerAlive;
    s->handle.promise().state = s.get();
    routines_.push_back(s);
    Resume(s);
    return s;
}

// Returns true when a segment ran, even if the routine ended in it, and false when there was
// nothing left to run.
bool World::Resume(const std::shared_ptr<RoutineState>& s) {
    if (s->finished || !s->handle) return false;
    auto& p = s->handle.promise();
    p.wait = RoutineWait{};
    // While this is set StopRoutine only records the request, since a coroutine's frame must not
    // be destroyed while it executes. The request is honoured below, once the segment has
    // returned.
    s->running = true;
    // Keeps the ResumeRoutines pass under way from running this routine a second time, for
    // instance after it went on early as the waiter of a child.
    s->resumePass = resumePass_;
    s->handle.resume();
    s->running = false;
    // A routine resumed in frame 7, even by a fixed step, that then waits for the next frame is
    // not ready before frame 8.
    s->startFrame = frame_;
    if (p.error) {
        // The owner may be gone (a routine's segment can destroy it): named only while alive.
        CallGuarded(*s->ownerAlive ? s->owner : nullptr, "Routine", [&] { std::rethrow_exception(p.error); });
        s->finished = true;
    }
    // Read before Finish destroys the handle. A routine that ended by an exception counts as
    // completed too; the waiters of a stopped one go on in a later pass, which sees the child
    // finished.
    const bool completed = s->handle.done() && !s->stopRequested;
    if (s->handle.done() || s->stopRequested) s->finished = true;
    if (s->finished) Finish(*s);
    // A routine waiting for this one goes on in the same pass, not a frame later.
    if (completed) ResumeWaitersOf(s.get());
    return true;
}

void World::Finish(RoutineState& s) {
    s.finished = true;
    if (!s.handle) return;
    // A nested routine is part of the one that awaits it and ends with it.
    std::shared_ptr<RoutineState> nested;
    // The wait lives in the coroutine's frame, so the child is copied out before destroy(). A
    // child that is awaited but not nested keeps running.
    const RoutineWait& w = s.handle.promise().wait;
    if (w.kind == RoutineWait::Kind::Routine && w.nested) nested = w.child;
    s.handle.destroy();
    s.handle = {};
    if (nested) StopRoutine(Coroutine(nested));
}

// Chains unwind here: if A waits for B and B for C, the end of C resumes B, and if B ends in that
// segment its own Resume comes back here for A. The size is read each time because a resumed
// routine may start others.
void World::ResumeWaitersOf(const RoutineState* child) {
    for (std::size_t i = 0; i < routines_.size(); ++i) {
        auto w = routines_[i];
        if (w->finished || w->running || !w->handle || !*w->ownerAlive) continue;
        const RoutineWait& wait = w->handle.promise().wait;
        if (wait.kind == RoutineWait::Kind::Routine && wait.child.get() == child) Resume(w);
    }
}

void World::ResumeRoutines(RoutineWait::Kind phase) {
    ++resumePass_;
    // Routines started during the pass lie beyond n and are left for a later one. The second test
    // covers a list that was emptied meanwhile.
    const std::size_t n = routines_.size();
    for (std::size_t i = 0; i < n && i < routines_.size(); ++i) {
        // Read in place: a routine is held (copied) only where code runs that
        // may start, stop or clear routines before it is done with.
        RoutineState* const s = routines_[i].get();
        if (s->finished || s->resumePass == resumePass_) continue;
        if (!*s->ownerAlive) {
            StopRoutine(Coroutine(routines_[i]));
            continue;
        }
        const RoutineWait& w = s->handle.promise().wait;
        bool ready = false;
        using K = RoutineWait::Kind;
        if (phase == K::FixedStep) {
            ready = w.kind == K::FixedStep;
        } else if (phase == K::EndOfFrame) {
            ready = w.kind == K::EndOfFrame;
        } else if (s->startFrame < frame_) {
            switch (w.kind) {
                case K::NextFrame: case K::None: ready = true; break;
                case K::Seconds: ready = Time::time >= w.until; break;
                case K::RealSeconds: ready = Time::unscaledTime >= w.until; break;
                case K::Until: {
                    const std::shared_ptr<RoutineState> held = routines_[i];  // the condition may even reset the world
                    bool ok = false;
                    // Cleared only after the predicate has returned, so one that throws stops its
                    // routine instead of being asked again each frame.
                    bool failed = true;
                    CallGuarded(held->owner, "Routine condition", [&] {
                        ok = w.predicate ? w.predicate() : true;
                        failed = false;
                    });
                    if (failed) StopRoutine(Coroutine(held));
                    if (ok && !held->finished) Resume(held);
                    break;
                }
                // A missing child counts as finished, as a missing operation below counts as done,
                // so the routine does not wait forever.
                case K::Routine: ready = !w.child || w.child->finished; break;
                case K::Async: ready = !w.op || w.op->isDone; break;
                default: break;
            }
        }
        if (ready) {
            const std::shared_ptr<RoutineState> held = routines_[i];
            Resume(held);
        }
    }
    routines_.erase(std::remove_if(routines_.begin(), routines_.end(),
                                   [](const std::shared_ptr<RoutineState>& s) { return s->finished; }),
                    routines_.end());
}

void World::StopRoutine(const Coroutine& c) {
    MainThread::Check("StopCoroutine");
    auto& s = c.state();
    if (!s || s->finished) return;
    s->stopRequested = true;
    if (!s->running) Finish(*s);
}

void World::StopRoutines(Behaviour* owner) {
    for (std::size_t i = 0; i < routines_.size(); ++i)
        if (routines_[i]->owner == owner) StopRoutine(Coroutine(routines_[i]));
}

void World::AddInvoke(Behaviour* owner, const std::string& name, std::function<void()> fn, float delay, float rate) {
    MainThread::Check("Invoke");
    if (IsNone(owner)) return;
    // Due times are in scaled game time. A negative delay counts as 0, and a rate of 0 or less
    // makes a single call.
    invokes_.push_back(InvokeEntry{owner, owner->aliveToken(), name, std::move(fn), Time::time + std::max(0.0f, delay),
                                   rate});
}

// A null name cancels all calls of the owner. Entries are only marked, as this may run inside
// RunInvokes, which walks the vector by index.
void World::CancelInvokes(const Behaviour* owner, const std::string* name) {
    MainThread::Check("CancelInvoke");
    for (auto& e : invokes_)
        if (e.owner == owner && (!name || e.name == *name)) e.cancelled = true;
}

bool World::IsInvoking(const Behaviour* owner, const std::string& name) const {
    for (auto& e : invokes_)
        if (!e.cancelled && e.owner == owner && e.name == name && *e.alive) return true;
    return false;
}

// Repeats catch up within one frame: with next at 1.0, rate 0.5 and the time at 2.2, the call runs
// for 1.0, 1.5 and 2.0, if the cap allows three, and next becomes 2.5.
void World::RunInvokes() {
    const std::size_t n = invokes_.size();
    for (std::size_t i = 0; i < n && i < invokes_.size(); ++i) {
        int calls = 0;
        while (!invokes_[i].cancelled && *invokes_[i].alive && Time::time >= invokes_[i].next &&
               calls < kMaxInvokesPerFrame) {
            Behaviour* owner = invokes_[i].owner;
            auto fn = invokes_[i].fn;  // the call may add invokes and move the vector
            // Settled before the call, so inside it a single call no longer shows in IsInvoking,
            // and a repeating one that cancels itself stays cancelled.
            if (invokes_[i].rate > 0) invokes_[i].next += invokes_[i].rate;
            else invokes_[i].cancelled = true;
            ++calls;
            // On an inactive object the turn is used up without a call: a single call is lost, a
            // repeating one moves on.
            if (owner->gameObject()->activeInHierarchy_)
                CallGuarded(owner, "Invoke", [&] { fn(); });
        }
        if (invokes_[i].rate > 0 && calls == kMaxInvokesPerFrame && Time::time >= invokes_[i].next)
            invokes_[i].next = Time::time + invokes_[i].rate;  // drop what the cap left over
    }
    invokes_.erase(std::remove_if(invokes_.begin(), invokes_.end(),
                                  [](const InvokeEntry& e) { return e.cancelled || !*e.alive; }),
                   invokes_.end());
}

}  // namespace engine
