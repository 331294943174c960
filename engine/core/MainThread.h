#pragma once
// The main thread: which thread it is, the checks that keep the world's
// mutators on it, and the dispatcher through which other threads reach objects.
//
// Every object of the world is touched on the main thread only. A thread of its
// own (a socket's reader, a task, an advertising callback) hands work to the main
// thread with Post: the call is queued and runs during the next frame, at the
// frame's "main-thread calls" point (see the frame order in World.h).
//
//   MainThread::Post(Ref<Class1>(this), [this] { ... });   // from any thread
//
// Rules of the queue:
// - It is bounded (capacity(), 4096 calls unless set): a call posted to a full
//   queue is refused (Post returns false) and the refusals are logged, once per
//   frame, with their count. It never grows without limit.
// - A call whose target has been destroyed when its turn comes is dropped; the
//   check is made on the main thread, just before the call.
// - Calls run in the order they were posted. A call posted while the queue is
//   being drained (by a queued call or from another thread meanwhile) runs in
//   the next frame, so one drain always ends.
// - An exception escaping a call is logged and the next call runs.
// - A world reset drops every call still queued.
//
// The target is a Ref made on the main thread (a Ref's copy is safe on any
// thread; making one from a raw pointer reads the object and is not).

#include <atomic>
#include <cstddef>
#include <functional>
#include <thread>

#include "engine/core/Ref.h"

namespace engine {

class MainThread {
public:
    // Makes the calling thread the main thread. The world does it when it is
    // created and on every reset; a program does it before its first frame.
    static void Capture();
    // True on the main thread.
    static bool IsCurrent() { return std::this_thread::get_id() == id_.load(std::memory_order_relaxed); }

    // Called by the world's mutators (object and component creation, destruction,
    // activation, scene loads, routines, timed calls, the frame). When the calling
    // thread is not the main thread, the violation handler gets `what`. On unless
    // the build turns TOLLVANE_THREAD_CHECKS off.
    static void Check(const char* what) {
#ifndef TOLLVANE_NO_THREAD_CHECKS
        if (!IsCurrent()) Violation(what);
#else
        (void)what;
#endif
    }
    // What happens on a call from another thread: by default the message goes to
    // standard error and the program aborts; tests put a recorder in its place.
    // nullptr: back to the default.
    using ViolationHandler = void (*)(const char* what);
    static void SetViolationHandler(ViolationHandler h);

    // Queues `fn` to run on the main thread while `target` is alive (see above).
    // False when the queue is full.
    template <class T>
    static bool Post(const Ref<T>& target, std::function<void()> fn) {
        return Enqueue([target] { return target.get() != nullptr; }, std::move(fn));
    }
    // Queues a call that depends on no object (it is still dropped by a world reset).
    static bool Post(std::function<void()> fn) { return Enqueue({}, std::move(fn)); }

    // The queue's bound; calls already queued stay when it is lowered.
    static void SetCapacity(std::size_t n);
    static std::size_t capacity();
    // Calls waiting for the next drain.
    static std::size_t pending();

    // Runs the calls queued before this drain began (the world does it once per frame).
    static void Drain();
    // Drops every queued call (the world does it on reset).
    static void Clear();

private:
    static bool Enqueue(std::function<bool()> alive, std::function<void()> fn);
    [[noreturn]] static void DefaultViolation(const char* what);
    static void Violation(const char* what);
    static inline std::atomic<std::thread::id> id_{};
};

}  // namespace engine
