/*
 * Plays an advertising SDK from a script: each request or show call records itself through Begin,
 * which also picks its outcome, and then hands the matching callbacks to Send. Send runs them at
 * once, leaves them in the queue for Deliver, or wakes a worker thread that takes them one by one.
 * The settings, scripts, records, queue and live response ids sit in one State behind a single
 * mutex. That mutex is released before a callback runs, so a callback may call the SDK again. A
 * rewarded video or banner has to be requested first, since showing it needs the response id that
 * the request handed out.
 */
#include "engine/ads/Morvik.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <exception>
#include <map>
#include <mutex>
#include <set>

#include "engine/core/Debug.h"

namespace engine::ads {

namespace {

struct Task {
    // A weak hold, so a callback waiting in the queue does not keep its owner alive.
    Owner owner;
    std::function<void()> fn;
};

// What the advertiser's native banner says, in logical order (the game shapes it for display).
constexpr const char* kBannerDescription = "کامیون‌های تازه با 20 درصد تخفیف، فقط این هفته";

struct State {
    std::mutex mu;
    std::condition_variable work, idle;
    Delivery delivery = Delivery::Inline;
    std::chrono::microseconds latency{0};
    // Outcomes still to come for each kind of call, taken from the front; once they run out,
    // `defaults` decides.
    std::map<Call, std::deque<Outcome>> script;
    std::map<Call, Outcome> defaults;
    std::vector<CallRecord> records;
    // Shared by Queued and Thread delivery, first in, first out, so the callbacks of one show keep
    // their order.
    std::deque<Task> queue;
    int running = 0;
    // queue.size() + running, written under `mu` after each change of either,
    // so that a wait for idle finds it idle without taking the lock (the
    // program waits once a frame, and the SDK is nearly always idle).
    std::atomic<int> busy{0};
    // Ids handed out by the requests: showing a video removes its id, showing a banner leaves it
    // in place.
    std::set<std::string> rewardedResponses, nativeResponses;
    std::uint64_t nextId = 1;
    std::thread worker;
    bool stop = false;

    // Destroying a thread that is still joinable would end the program, so the worker is joined
    // first.
    ~State() { StopWorker(); }

    // Called with `mu` held.
    void Settle() { busy.store(static_cast<int>(queue.size()) + running, std::memory_order_release); }

    // Callbacks still queued are dropped unrun, while one already taken by the worker finishes
    // before the join returns. The lock is let go before joining because the worker needs it to
    // see `stop` and leave its loop.
    void StopWorker() {
        {
            std::lock_guard lk(mu);
            stop = true;
            queue.clear();
            Settle();
        }
        work.notify_all();
        // A thread cannot join itself, hence the id check for a call made from a callback on the
        // worker.
        if (worker.joinable() && worker.get_id() != std::this_thread::get_id()) worker.join();
        std::lock_guard lk(mu);
        // Lowered again so that a later Send in Thread delivery can start a fresh worker.
        stop = false;
        running = 0;
        Settle();
        idle.notify_all();
    }
};

State& S() {
    static State s;
    return s;
}

// A callback runs only while its owner lives, and keeps it alive meanwhile.
// Nothing a callback throws leaves the SDK.
void Run(const Task& t) {
    // Locking the weak owner tests that it lives and holds it until the function returns, in one
    // step.
    auto keep = t.owner.lock();
    if (!keep) return;
    try {
        t.fn();
    } catch (const std::exception& e) {
        Debug::LogError(std::string("Morvik: a callback failed: ") + e.what());
    } catch (...) {
        Debug::LogError("Morvik: a callback failed");
    }
}

void WorkerLoop() {
    State& s = S();
    std::unique_lock lk(s.mu);
    while (true) {
        // The condition is tested before sleeping, so work queued before the thread got here is
        // not missed.
        s.work.wait(lk, [&] { return s.stop || !s.queue.empty(); });
        if (s.stop) break;
        Task t = std::move(s.queue.front());
        s.queue.pop_front();
        // The task moves from queued to running under one hold of the lock: with one task, 1 + 0
        // becomes 0 + 1, so `busy` stays at 1 and WaitIdle cannot take the gap for idleness.
        ++s.running;
        s.Settle();
        // Copied under the lock so the sleep can happen without it; a new latency applies from the
        // next task taken.
        const auto latency = s.latency;
        lk.unlock();
        if (latency.count() > 0) std::this_thread::sleep_for(latency);
        Run(t);
        t = Task{};  // the owner's last hold goes here, outside the lock
        lk.lock();
        --s.running;
        s.Settle();
        if (s.queue.empty() && s.running == 0) s.idle.notify_all();
    }
}

// Hands one callback to the delivery in force. Called without the lock.
void Send(const Owner& owner, std::function<void()> fn) {
    State& s = S();
    std::unique_lock lk(s.mu);
    switch (s.delivery) {
        case Delivery::Inline:
            // The mutex is not recursive, so it must be free before the callback runs, as that may
            // call the SDK again.
            lk.unlock();
            Run(Task{owner, std::move(fn)});
            return;
        case Delivery::Queued:
            s.queue.push_back(Task{owner, std::move(fn)});
            s.Settle();
            return;
        case Delivery::Thread:
            s.queue.push_back(Task{owner, std::move(fn)});
            s.Settle();
            // Started on first need and under the lock, so two callers cannot both start one.
            if (!s.worker.joinable()) s.worker = std::thread(WorkerLoop);
            lk.unlock();
            s.work.notify_one();
            return;
    }
}

// Records the call and takes its scripted outcome.
Outcome Begin(Call c, const std::string& argument, const std::string& caller = {}) {
    State& s = S();
    std::lock_guard lk(s.mu);
    s.records.push_back(CallRecord{c, argument, caller, std::this_thread::get_id()});
    auto& q = s.script[c];
    if (!q.empty()) {
        const Outcome o = q.front();
        q.pop_front();
        return o;
    }
    auto d = s.defaults.find(c);
    return d == s.defaults.end() ? Outcome::Success : d->second;
}

// Both kinds draw on one counter, so a video request followed by a banner request gives
// "morvik-rv-1" and "morvik-nb-2". It takes the lock itself, so the caller must not hold it.
std::string NewResponse(std::set<std::string>& live, const char* kind) {
    State& s = S();
    std::lock_guard lk(s.mu);
    std::string id = std::string("morvik-") + kind + "-" + std::to_string(s.nextId++);
    live.insert(id);
    return id;
}

// Takes a response id for a show: false when the SDK never answered with it or it was shown already.
bool TakeResponse(std::set<std::string>& live, const std::string& id) {
    State& s = S();
    std::lock_guard lk(s.mu);
    // Erasing checks and uses up the id in one step, so two shows with the same id cannot both
    // succeed.
    return live.erase(id) > 0;
}

}  // namespace

std::string AdError::ToString() const { return "AdError(" + std::to_string(code) + "): " + message; }

void Morvik::SetDelivery(Delivery d) {
    std::lock_guard lk(S().mu);
    S().delivery = d;
}

Delivery Morvik::delivery() {
    std::lock_guard lk(S().mu);
    return S().delivery;
}

void Morvik::SetLatency(std::chrono::microseconds latency) {
    std::lock_guard lk(S().mu);
    // A negative latency counts as none.
    S().latency = latency.count() > 0 ? latency : std::chrono::microseconds(0);
}

void Morvik::Script(Call c, std::vector<Outcome> outcomes) {
    std::lock_guard lk(S().mu);
    // Replaces whatever was left of an earlier script for this call.
    S().script[c] = std::deque<Outcome>(outcomes.begin(), outcomes.end());
}

void Morvik::SetDefault(Call c, Outcome o) {
    std::lock_guard lk(S().mu);
    S().defaults[c] = o;
}

const std::vector<std::string>& Morvik::PresetNames() {
    static const std::vector<std::string> names{"ok", "init-fail", "no-fill", "no-reward"};
    return names;
}

// A preset adds to the settings in force and clears none of them; "ok" changes nothing and relies
// on Success being the fallback.
bool Morvik::UsePreset(const std::string& name) {
    if (name == "ok") return true;
    if (name == "init-fail") {
        Script(Call::Initialize, {Outcome::Fail, Outcome::Fail, Outcome::Fail});
        return true;
    }
    if (name == "no-fill") {
        // Set as defaults, so these outcomes last until changed or Reset, unlike a script, which
        // runs out.
        SetDefault(Call::RequestRewarded, Outcome::NoFill);
        SetDefault(Call::RequestNative, Outcome::NoFill);
        return true;
    }
    if (name == "no-reward") {
        SetDefault(Call::ShowRewarded, Outcome::ClosedWithoutReward);
        return true;
    }
    return false;
}

void Morvik::Reset() {
    State& s = S();
    // Must come before the lock is taken, since StopWorker locks the same mutex.
    s.StopWorker();
    std::lock_guard lk(s.mu);
    s.delivery = Delivery::Inline;
    s.latency = std::chrono::microseconds(0);
    s.script.clear();
    s.defaults.clear();
    s.records.clear();
    s.queue.clear();
    s.Settle();
    s.rewardedResponses.clear();
    s.nativeResponses.clear();
    // Numbering restarts along with the emptied id sets, so each run after a Reset hands out the
    // same ids.
    s.nextId = 1;
}

void Morvik::Initialize(const std::string& appKey, Owner owner, std::function<void(std::string)> onSuccess,
                        std::function<void(AdNetworkError)> onFailure) {
    const Outcome o = Begin(Call::Initialize, appKey);
    if (o == Outcome::Success) {
        Send(owner, [onSuccess] {
            if (onSuccess) onSuccess("Morvik is ready");
        });
    } else {
        // Any outcome other than Success ends here, NoFill included.
        Send(owner, [onFailure] {
            if (onFailure) onFailure(AdNetworkError{"Morvik: initialisation failed, no answer from the ad network", 2});
        });
    }
}

void Morvik::RequestRewardedVideo(const std::string& zoneId, Owner owner,
                                  std::function<void(std::string)> onResponse,
                                  std::function<void(std::string)> onError) {
    const Outcome o = Begin(Call::RequestRewarded, zoneId);
    if (o == Outcome::NoFill || o == Outcome::Fail) {
        const std::string message = o == Outcome::NoFill ? "no fill" : "rewarded video request failed";
        Send(owner, [onError, message] {
            if (onError) onError(message);
        });
        return;
    }
    // The id is registered before the answer is sent, because with inline delivery the callback
    // may show the video straight away.
    const std::string id = NewResponse(S().rewardedResponses, "rv");
    Send(owner, [onResponse, id] {
        if (onResponse) onResponse(id);
    });
}

void Morvik::ShowRewardedVideo(const std::string& responseId, Owner owner, std::function<void()> onOpened,
                               std::function<void()> onRewarded, std::function<void()> onClosed,
                               std::function<void(std::string)> onError) {
    const Outcome o = Begin(Call::ShowRewarded, responseId);
    // Fail is tested first, so a scripted failure leaves the id unused and the same video can be
    // shown later.
    if (o == Outcome::Fail || !TakeResponse(S().rewardedResponses, responseId)) {
        const std::string message =
            o == Outcome::Fail ? "rewarded video could not be shown" : "no rewarded video with that response id";
        Send(owner, [onError, message] {
            if (onError) onError(message);
        });
        return;
    }
    Send(owner, [onOpened] {
        if (onOpened) onOpened();
    });
    // ClosedWithoutReward gives 0 rewards, RewardedTwice 2 and any other outcome that gets this
    // far 1; they are sent between opened and closed.
    const int rewards = o == Outcome::ClosedWithoutReward ? 0 : o == Outcome::RewardedTwice ? 2 : 1;
    for (int i = 0; i < rewards; ++i)
        Send(owner, [onRewarded] {
            if (onRewarded) onRewarded();
        });
    Send(owner, [onClosed] {
        if (onClosed) onClosed();
    });
}

void Morvik::RequestNativeBanner(const std::string& zoneId, Owner owner, std::function<void(NativeResponse)> onResponse,
                                 std::function<void(std::string)> onError) {
    const Outcome o = Begin(Call::RequestNative, zoneId);
    if (o == Outcome::NoFill || o == Outcome::Fail) {
        const std::string message = o == Outcome::NoFill ? "no fill" : "native banner request failed";
        Send(owner, [onError, message] {
            if (onError) onError(message);
        });
        return;
    }
    NativeResponse r{NewResponse(S().nativeResponses, "nb")};
    Send(owner, [onResponse, r] {
        if (onResponse) onResponse(r);
    });
}

void Morvik::ShowNativeBanner(const std::string& responseId, const Component* caller, Owner owner,
                              std::function<void(NativeAdPtr)> onOpened, std::function<void(const AdError*)> onError) {
    // The caller's name is copied now and its pointer is not kept, so the component may go before
    // the callback runs.
    const Outcome o = Begin(Call::ShowNative, responseId, caller ? caller->name() : std::string());
    bool known = false;
    {
        std::lock_guard lk(S().mu);
        known = S().nativeResponses.count(responseId) > 0;  // a banner response may be shown again
    }
    if (o == Outcome::Fail || !known) {
        AdError e{o == Outcome::Fail ? "native banner could not be shown" : "no native banner with that response id",
                  o == Outcome::Fail ? 3 : 4};
        Send(owner, [onError, e] {
            // Points at the callback's own copy of the error, valid only during the call; a
            // receiver that needs it later must copy it.
            if (onError) onError(&e);
        });
        return;
    }
    Send(owner, [onOpened] {
        // Built when the callback runs, so each show opens a new advertisement, and none is made
        // if the owner has gone.
        auto ad = std::make_shared<NativeAd>();
        ad->description = kBannerDescription;
        ad->landscapeBannerImage = std::make_shared<Texture2D>(1200, 628, "MorvikBannerImage");
        ad->iconImage = std::make_shared<Texture2D>(128, 128, "MorvikBannerIcon");
        if (onOpened) onOpened(ad);
    });
}

// Takes one callback at a time and looks again after each, so callbacks queued by a callback run
// in the same call. The count includes those dropped because their owner had gone. Outside Queued
// delivery it returns 0 and leaves the queue alone.
int Morvik::Deliver() {
    State& s = S();
    int n = 0;
    while (true) {
        Task t;
        {
            std::lock_guard lk(s.mu);
            if (s.delivery != Delivery::Queued || s.queue.empty()) break;
            t = std::move(s.queue.front());
            s.queue.pop_front();
            s.Settle();
        }
        Run(t);
        ++n;
    }
    return n;
}

int Morvik::Pending() {
    std::lock_guard lk(S().mu);
    return static_cast<int>(S().queue.size()) + S().running;
}

bool Morvik::WaitIdle(std::chrono::milliseconds timeout) {
    State& s = S();
    // The acquire pairs with the release in Settle, so a caller that reads 0 here also sees what
    // the finished callbacks wrote.
    if (s.busy.load(std::memory_order_acquire) == 0) return true;
    std::unique_lock lk(s.mu);
    // This only waits and runs nothing itself; the result is false if work remains when the
    // timeout passes.
    return s.idle.wait_for(lk, timeout, [&] { return s.queue.empty() && s.running == 0; });
}

std::vector<CallRecord> Morvik::Records() {
    std::lock_guard lk(S().mu);
    // Returns a copy made under the lock, so the caller can read it while other threads go on
    // recording.
    return S().records;
}

int Morvik::CountOf(Call c) {
    std::lock_guard lk(S().mu);
    int n = 0;
    for (const auto& r : S().records) n += r.call == c;
    return n;
}

}  // namespace engine::ads
