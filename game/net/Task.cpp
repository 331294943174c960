/*
 * Runs functions on threads of their own and counts those still running, in one process-wide book
 * behind a mutex. Start counts a thread and its finish step uncounts it. Adopt keeps the handles
 * of threads whose Task is gone, and later calls of Start and WaitAll join those that have ended.
 */
#include "game/net/Task.h"

#include <condition_variable>
#include <vector>

namespace varnel::tasks {

namespace {
struct Book {
    std::mutex mu;
    std::condition_variable idle;
    std::size_t running = 0;
    std::vector<Runner::Handle> orphans;
};
Book& B() {
    static auto* b = new Book();  // never destroyed: task threads may end after exit begins
    return *b;
}

// Joins the adopted threads that have ended (the book's lock held by the caller).
std::vector<Runner::Handle> TakeEnded(Book& b) {
    // Ended handles are only moved out here; the callers join them after dropping the lock, so a
    // join does not hold up other users of the book.
    std::vector<Runner::Handle> done;
    for (std::size_t i = 0; i < b.orphans.size();) {
        if (b.orphans[i].ended->load()) {
            done.push_back(std::move(b.orphans[i]));
            b.orphans.erase(b.orphans.begin() + static_cast<std::ptrdiff_t>(i));
        } else {
            ++i;
        }
    }
    return done;
}
}  // namespace

Runner::Handle Runner::Start(std::function<void()> body) {
    Book& b = B();
    std::vector<Handle> done;
    {
        std::lock_guard lock(b.mu);
        // Counted before the thread exists, so WaitAll cannot see 0 while a start is under way.
        ++b.running;
        done = TakeEnded(b);
    }
    for (auto& h : done) h.thread.Join();
    auto ended = std::make_shared<std::atomic<bool>>(false);
    auto finish = [ended] {
        Book& bk = B();
        std::lock_guard lock(bk.mu);
        --bk.running;
        ended->store(true);
        bk.idle.notify_all();
    };
    try {
        Handle h{engine::Platform::StartThread("varnel task", [body = std::move(body), finish] {
                     try {
                         body();
                     } catch (...) {
                         // The body records its own failure; nothing may end the process.
                     }
                     finish();
                 }),
                 ended};
        return h;
    } catch (...) {
        // No thread came up to run finish, so the count is taken back here.
        finish();
        throw;
    }
}

void Runner::Adopt(Handle h) {
    Book& b = B();
    std::lock_guard lock(b.mu);
    b.orphans.push_back(std::move(h));
}

std::size_t Runner::running() {
    Book& b = B();
    std::lock_guard lock(b.mu);
    return b.running;
}

bool Runner::WaitAll(std::chrono::milliseconds limit) {
    Book& b = B();
    std::vector<Handle> done;
    bool none;
    {
        std::unique_lock lock(b.mu);
        none = b.idle.wait_for(lock, limit, [&] { return b.running == 0; });
        // Adopted threads that have ended are collected even when the wait ran out.
        done = TakeEnded(b);
    }
    for (auto& h : done) h.thread.Join();
    return none;
}

}  // namespace varnel::tasks
