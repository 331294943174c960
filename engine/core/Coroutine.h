#pragma once
// Routines: C++20 coroutines that the engine resumes on later frames.
//
//   engine::Routine Blink() {
//       for (;;) { light->SetEnabled(!light->enabled()); co_await engine::WaitForSeconds{0.5f}; }
//   }
//   StartCoroutine(Blink());

#include <coroutine>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>

#include "engine/core/Object.h"

namespace engine {

class Behaviour;
class AsyncOperation;
struct RoutineState;

// What a suspended routine waits for.
struct RoutineWait {
    enum class Kind { None, NextFrame, Seconds, RealSeconds, FixedStep, EndOfFrame, Until, Routine, Async };
    RoutineWait() = default;
    RoutineWait(Kind k) : kind(k) {}  // NOLINT: implicit on purpose
    Kind kind = Kind::None;
    double until = 0;                        // Seconds / RealSeconds: time to resume at
    std::function<bool()> predicate;         // Until: resume once true
    std::shared_ptr<RoutineState> child;     // Routine: resume once finished
    bool nested = false;                     // Routine: the child runs as part of this routine (stops with it)
    std::shared_ptr<AsyncOperation> op;      // Async: resume once done
};

struct WaitForSeconds { float seconds; };
struct WaitForSecondsRealtime { float seconds; };
struct WaitForFixedUpdate {};
struct WaitForEndOfFrame {};
struct NextFrame {};
struct WaitUntil { std::function<bool()> predicate; };
struct WaitWhile { std::function<bool()> predicate; };

class Coroutine;

// The return type of a routine body.
class Routine {
public:
    struct promise_type;
    using Handle = std::coroutine_handle<promise_type>;

    struct promise_type {
        RoutineWait wait;
        std::exception_ptr error;
        RoutineState* state = nullptr;  // set once started

        Routine get_return_object() { return Routine(Handle::from_promise(*this)); }
        std::suspend_always initial_suspend() noexcept { return {}; }
        std::suspend_always final_suspend() noexcept { return {}; }
        void return_void() {}
        void unhandled_exception() { error = std::current_exception(); }

        struct WaitAwaiter {
            promise_type* p;
            RoutineWait w;
            bool ready = false;
            bool await_ready() const noexcept { return ready; }
            void await_suspend(Handle) { p->wait = std::move(w); }
            void await_resume() const noexcept {}
        };
        WaitAwaiter await_transform(NextFrame);
        WaitAwaiter await_transform(WaitForSeconds w);
        WaitAwaiter await_transform(WaitForSecondsRealtime w);
        WaitAwaiter await_transform(WaitForFixedUpdate);
        WaitAwaiter await_transform(WaitForEndOfFrame);
        WaitAwaiter await_transform(WaitUntil w);
        WaitAwaiter await_transform(WaitWhile w);
        WaitAwaiter await_transform(Routine child);       // runs the routine nested, waits for its end
        WaitAwaiter await_transform(const Coroutine& c);  // waits for a started routine's end
        WaitAwaiter await_transform(std::shared_ptr<AsyncOperation> op);
    };

    Routine() = default;
    Routine(Routine&& o) noexcept : h_(o.h_) { o.h_ = {}; }
    Routine& operator=(Routine&& o) noexcept;
    Routine(const Routine&) = delete;
    ~Routine();

    Handle release() { auto h = h_; h_ = {}; return h; }
    bool valid() const { return static_cast<bool>(h_); }

private:
    explicit Routine(Handle h) : h_(h) {}
    Handle h_{};
};

// A running routine, as returned by StartCoroutine.
struct RoutineState {
    Routine::Handle handle{};
    Behaviour* owner = nullptr;
    std::shared_ptr<AliveMask> ownerAlive;
    std::int64_t startFrame = 0;
    bool running = false;
    bool finished = false;
    bool stopRequested = false;
    std::uint64_t resumePass = 0;  // the engine's pass of routines in which it last ran
    ~RoutineState();
};

class Coroutine {
public:
    Coroutine() = default;
    explicit Coroutine(std::shared_ptr<RoutineState> s) : s_(std::move(s)) {}
    bool finished() const { return !s_ || s_->finished; }
    explicit operator bool() const { return static_cast<bool>(s_); }
    const std::shared_ptr<RoutineState>& state() const { return s_; }

private:
    std::shared_ptr<RoutineState> s_;
};

}  // namespace engine
