#pragma once
// The multiplayer library's task runner: one function run once on a new
// background thread, whose result and completion the owner polls.
//
//   varnel::GameManager::Task<int> t([] { return 42; });
//   t.Start();
//   while (!t.IsCompleted() && !t.IsFaulted()) { ... }
//   if (t.IsCompleted()) use(t.Result());
//
// `Result` is stored before `IsCompleted` turns true (release), and a thread
// that sees `IsCompleted` true (acquire) sees that `Result`. A function that
// throws ends its thread without a result: the task never completes, and
// `IsFaulted` (with `error()`) tells the owner to give up on it. A task runs its
// function once: a second `Start` is refused. `Task<>` runs an action and its
// `Result` is true once the action has returned.
//
// The threads are background threads: nothing waits for them at exit. The
// owner keeps what the function uses alive until the task has ended (the
// relay's connections, the room client's sessions); Task<>::WaitAll lets a
// stopping program wait, bounded, until every task has ended. Destroying a
// Task that still runs leaves its thread running on its own state only.

#include <atomic>
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>

#include "engine/core/Platform.h"

namespace varnel {

namespace tasks {

// Threads of tasks still running, and the handles of those whose Task went away.
class Runner {
public:
    struct Handle {
        engine::Thread thread;
        std::shared_ptr<std::atomic<bool>> ended;  // the body has returned
    };
    // Starts `body` (which must not throw) on a new thread of the engine's thread service.
    static Handle Start(std::function<void()> body);
    // Takes over the handle of a thread whose Task was destroyed before it ended;
    // it is joined once it has ended.
    static void Adopt(Handle h);
    // Tasks whose function has not returned or thrown yet.
    static std::size_t running();
    // Waits until no task runs, at most `limit`; true when none runs.
    static bool WaitAll(std::chrono::milliseconds limit);
};

template <class T = bool>
class Task {
public:
    explicit Task(std::function<T()> p) : s_(std::make_shared<State>()) { s_->p = std::move(p); }

    // Task<> over an action.
    template <class F, class U = T,
              std::enable_if_t<std::is_same_v<U, bool> && std::is_void_v<std::invoke_result_t<F&>>, int> = 0>
    explicit Task(F action) : s_(std::make_shared<State>()) {
        s_->p = [a = std::move(action)]() mutable {
            a();
            return true;
        };
    }

    Task(const Task&) = delete;
    Task& operator=(const Task&) = delete;

    ~Task() {
        if (!thread_.thread.joinable()) return;
        if (thread_.ended->load()) thread_.thread.Join();
        else Runner::Adopt(std::move(thread_));
    }

    // Starts the thread; false (and nothing happens) when it was started before.
    bool Start() {
        bool expected = false;
        if (!s_->started.compare_exchange_strong(expected, true)) return false;
        s_->completed.store(false, std::memory_order_release);
        thread_ = Runner::Start([s = s_] {
            // The function (and what it holds, often its own owner) goes once it has run.
            auto p = std::move(s->p);
            s->p = nullptr;
            try {
                T r = p();
                p = nullptr;
                {
                    std::lock_guard lock(s->mu);
                    s->result.emplace(std::move(r));
                }
                s->completed.store(true, std::memory_order_release);
            } catch (const std::exception& e) {
                std::lock_guard lock(s->mu);
                s->error = e.what();
                s->faulted.store(true, std::memory_order_release);
            } catch (...) {
                std::lock_guard lock(s->mu);
                s->error = "unknown error";
                s->faulted.store(true, std::memory_order_release);
            }
        });
        return true;
    }

    bool started() const { return s_->started.load(); }
    bool IsCompleted() const { return s_->completed.load(std::memory_order_acquire); }
    // The function threw: the task will never complete.
    bool IsFaulted() const { return s_->faulted.load(std::memory_order_acquire); }
    std::string error() const {
        std::lock_guard lock(s_->mu);
        return s_->error;
    }
    // The function's value; read it only once IsCompleted is true.
    const T& Result() const {
        if (!IsCompleted()) throw std::logic_error("task: Result read before the task completed");
        return *s_->result;
    }
    // Waits (bounded) for the thread to end, after completion or failure.
    void Join() { thread_.thread.Join(); }

    static bool WaitAll(std::chrono::milliseconds limit) { return Runner::WaitAll(limit); }

private:
    struct State {
        std::function<T()> p;
        std::atomic<bool> started{false};
        std::atomic<bool> completed{false};
        std::atomic<bool> faulted{false};
        mutable std::mutex mu;
        std::optional<T> result;
        std::string error;
    };
    std::shared_ptr<State> s_;
    Runner::Handle thread_;
};

}  // namespace tasks

}  // namespace varnel
