#include "engine/core/MainThread.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <optional>
#include <string>

#include "engine/core/Debug.h"

namespace engine {

namespace {
struct Call {
    std::function<bool()> alive;  // empty: no target
    std::function<void()> fn;
};
struct Queue {
    std::mutex mu;
    std::deque<Call> calls;
    std::size_t capacity = 4096;
    std::size_t refused = 0;  // since the last drain
    // Whether a call or a refusal waits, written under `mu`: the drain, once
    // a frame, looks at it first and takes the lock only when one does.
    std::atomic<bool> waiting{false};
};
Queue& Q() {
    static Queue* q = new Queue();  // threads may post while the process exits
    return *q;
}
std::atomic<MainThread::ViolationHandler> g_handler{nullptr};
}  // namespace

void MainThread::Capture() { id_.store(std::this_thread::get_id(), std::memory_order_relaxed); }

void MainThread::SetViolationHandler(ViolationHandler h) { g_handler.store(h); }

void MainThread::DefaultViolation(const char* what) {
    std::fprintf(stderr, "fatal: %s called from a thread other than the main thread\n", what);
    std::fflush(stderr);
    std::abort();
}

void MainThread::Violation(const char* what) {
    if (ViolationHandler h = g_handler.load()) h(what);
    else DefaultViolation(what);
}

bool MainThread::Enqueue(std::function<bool()> alive, std::function<void()> fn) {
    if (!fn) return false;
    Queue& q = Q();
    std::lock_guard lock(q.mu);
    if (q.calls.size() >= q.capacity) {
        ++q.refused;
        q.waiting.store(true, std::memory_order_release);
        return false;
    }
    q.calls.push_back(Call{std::move(alive), std::move(fn)});
    q.waiting.store(true, std::memory_order_release);
    return true;
}

void MainThread::SetCapacity(std::size_t n) {
    std::lock_guard lock(Q().mu);
    Q().capacity = n;
}
std::size_t MainThread::capacity() {
    std::lock_guard lock(Q().mu);
    return Q().capacity;
}
std::size_t MainThread::pending() {
    std::lock_guard lock(Q().mu);
    return Q().calls.size();
}

void MainThread::Drain() {
    Check("MainThread::Drain");
    // Made only when there is something to run: most frames have nothing, and
    // an empty queue of calls still takes storage.
    if (!Q().waiting.load(std::memory_order_acquire)) return;
    std::optional<std::deque<Call>> batch;
    std::size_t refused = 0;
    {
        std::lock_guard lock(Q().mu);
        if (!Q().calls.empty()) batch.emplace().swap(Q().calls);  // what is posted from now on waits for the next drain
        std::swap(refused, Q().refused);
        Q().waiting.store(false, std::memory_order_relaxed);
    }
    if (refused > 0)
        Debug::LogWarning("main-thread queue full: " + std::to_string(refused) + " call(s) refused");
    if (!batch) return;
    for (Call& c : *batch) {
        try {
            if (c.alive && !c.alive()) continue;  // the target is gone
            c.fn();
        } catch (const std::exception& e) {
            Debug::Write(LogType::Exception, std::string("main-thread call: ") + e.what(), nullptr);
        } catch (...) {
            Debug::Write(LogType::Exception, "main-thread call: unknown error", nullptr);
        }
    }
}

void MainThread::Clear() {
    std::deque<Call> dropped;
    {
        std::lock_guard lock(Q().mu);
        dropped.swap(Q().calls);
        Q().refused = 0;
        Q().waiting.store(false, std::memory_order_relaxed);
    }
    // Destroyed outside the lock: a call's captures may post or log.
}

}  // namespace engine
