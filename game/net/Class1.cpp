#include "game/net/Class1.h"

#include <chrono>
#include <condition_variable>
#include <limits>

#include "engine/Engine.h"

namespace ClassLibrary1 {

using engine::android::AndroidJavaClass;

// ---------------------------------------------------------------- locks

bool Class1::Lock::TryTake() {
    if (taken_.exchange(true, std::memory_order_acquire)) return false;
    owner_.store(std::this_thread::get_id(), std::memory_order_relaxed);
    return true;
}

void Class1::Lock::Take() {
    // Spin on try-enter; yielding between tries lets the holder (often the main thread, mid-pass) finish.
    while (!TryTake()) std::this_thread::yield();
}

void Class1::Lock::Release() {
    if (!HeldByMe()) throw std::logic_error("socket bridge: releasing a lock this thread does not hold");
    owner_.store(std::thread::id(), std::memory_order_relaxed);
    taken_.store(false, std::memory_order_release);
}

namespace {
// Wakes the callers that wait for a run as soon as it has ended; they still
// sleep at most 1 ms at a time and test the counter themselves. Never destroyed,
// like the rest of the bridge's state: the library's threads are background
// threads, and one that still waits when the program exits must not find it gone
// (a condition variable destroyed under a waiter blocks the exit for ever).
struct Wake {
    std::mutex mu;
    std::condition_variable cv;
};
Wake& W() {
    static Wake* w = new Wake();
    return *w;
}
void WakeWaiters() {
    std::lock_guard lock(W().mu);
    W().cv.notify_all();
}

// Holds a lock for a scope; a thread that already holds it (the main thread
// inside a pass) neither takes nor releases it again.
class Hold {
public:
    explicit Hold(Class1::Lock& l) : l_(l), took_(!l.HeldByMe()) {
        if (took_) l_.Take();
    }
    ~Hold() {
        if (took_) l_.Release();
    }
    Hold(const Hold&) = delete;
    Hold& operator=(const Hold&) = delete;

private:
    Class1::Lock& l_;
    bool took_;
};

// Fails every record of a queue (its lock held) with the bridge's stop and releases their callers.
void FailAll(Class1::Queue& q) {
    auto batch = std::move(q.frameact);
    q.frameact.clear();
    for (auto& r : batch) r->error = [] { throw BridgeStoppedError(); };
    q.iprosses.fetch_add(1, std::memory_order_release);
    WakeWaiters();
}

std::atomic<int> g_components{0};

}  // namespace

// ---------------------------------------------------------------- static state

struct Class1::State {
    std::array<std::shared_ptr<Socket>, kSlots> sockets;  // the registry; main thread only
    Queue global;
    std::atomic<std::thread::id> thread{std::this_thread::get_id()};
    std::optional<AndroidJavaClass> classes;  // main thread only
    std::atomic<bool> stopped{false};
    std::mutex allMu;
    std::vector<std::weak_ptr<Socket>> all;  // every socket made, for the stop
    std::uint64_t slotless = 0;  // sockets that found the registry full; main thread only
};

Class1::State& Class1::S() {
    // Never destroyed: a background thread that asks at program exit finds it alive.
    static State* s = new State();
    return *s;
}

void Class1::ins() { S().thread.store(std::this_thread::get_id()); }
bool Class1::addThreadMerge() { return S().thread.load() != std::this_thread::get_id(); }
bool Class1::xloc() { return S().global.loc.HeldByMe(); }
void Class1::xloc(bool take) { take ? S().global.loc.Take() : S().global.loc.Release(); }
bool Class1::stopped() { return S().stopped.load(); }
std::uint64_t Class1::runs() { return S().global.iprosses.load(); }

AndroidJavaClass& Class1::js() {
    State& s = S();
    if (!s.classes) s.classes.emplace(kPluginClass);
    return *s.classes;
}

std::shared_ptr<Class1::Socket> Class1::slot(int i) {
    if (i < 0 || i >= kSlots) return nullptr;
    return S().sockets[static_cast<std::size_t>(i)];
}

int Class1::registeredCount() {
    int n = 0;
    for (auto& s : S().sockets) n += s != nullptr;
    return n;
}

std::size_t Class1::queuedGlobal() {
    Hold h(S().global.loc);
    return S().global.frameact.size();
}

std::size_t Class1::Socket::queued() {
    Hold h(q_.loc);
    return q_.frameact.size();
}

// ---------------------------------------------------------------- marshalling

template <class R>
R Class1::Marshal(Queue& q, std::function<R()> call, const std::function<void()>& alsoUnderLock) {
    if (!addThreadMerge()) {
        if (alsoUnderLock) {
            Hold h(q.loc);
            alsoUnderLock();
        }
        return call();
    }
    auto rec = std::make_shared<Queue::Record>();
    auto result = std::make_shared<std::conditional_t<std::is_void_v<R>, bool, std::optional<R>>>();
    rec->run = [call = std::move(call), result] {
        if constexpr (std::is_void_v<R>) call();
        else *result = call();
    };
    std::uint64_t snapshot;
    {
        Hold h(q.loc);
        if (S().stopped.load()) throw BridgeStoppedError();
        if (alsoUnderLock) alsoUnderLock();
        q.frameact.push_back(rec);
        snapshot = q.iprosses.load(std::memory_order_relaxed);
    }
    {
        // Waits for another thread, not for game time: real 1 ms naps, cut short by the run's end.
        std::unique_lock lock(W().mu);
        while (q.iprosses.load(std::memory_order_acquire) <= snapshot)
            W().cv.wait_for(lock, std::chrono::milliseconds(1));
    }
    if (rec->error) rec->error();
    if constexpr (!std::is_void_v<R>) return std::move(**result);
}

void Class1::RunQueue(Queue& q) {
    auto batch = std::move(q.frameact);
    q.frameact.clear();
    for (auto& r : batch) {
        try {
            r->run();
        } catch (const SocketClosedError&) {
            r->error = [] { throw SocketClosedError(); };
        } catch (const BridgeStoppedError&) {
            r->error = [] { throw BridgeStoppedError(); };
        } catch (const engine::android::JavaException& e) {
            r->error = [m = std::string(e.what())] { throw engine::android::JavaException(m); };
        } catch (const std::exception& e) {
            r->error = [m = std::string(e.what())] { throw std::runtime_error(m); };
        } catch (...) {
            r->error = [] { throw std::runtime_error("socket bridge: a plugin call failed"); };
        }
    }
    q.iprosses.fetch_add(1, std::memory_order_release);
    if (!batch.empty()) WakeWaiters();
}

void Class1::RunGlobal() {
    Hold h(S().global.loc);
    RunQueue(S().global);
}

void Class1::PROCCESS() { RunGlobal(); }

void Class1::Updat() {
    State& s = S();
    RunGlobal();
    std::vector<std::shared_ptr<Socket>> locked;
    locked.reserve(kSlots);
    for (auto& sock : s.sockets) {
        if (!sock) continue;
        sock->q_.loc.Take();
        locked.push_back(sock);
    }
    // Each lock taken is released exactly once, also for sockets that left the registry during the pass.
    struct ReleaseAll {
        std::vector<std::shared_ptr<Socket>>& v;
        void operator()() {
            for (auto& sock : v) sock->q_.loc.Release();
            v.clear();
        }
        ~ReleaseAll() { (*this)(); }
    } release{locked};
    RunGlobal();
    for (auto& sock : locked) RunQueue(sock->q_);
    RunGlobal();
    release();
    RunGlobal();
}

// ---------------------------------------------------------------- lifecycle

void Class1::Awake() {
    if (S().stopped.load()) ResetStatics();
    ++g_components;
    ins();
    engine::DontDestroyOnLoad(gameObject());
    InvokeRepeating("Updat", [] { Updat(); }, kPassInterval, kPassInterval);
}

void Class1::OnDestroy() {
    // The last bridge component takes the queues' runner with it.
    if (--g_components == 0) Shutdown();
}

void Class1::Shutdown() {
    State& s = S();
    {
        Hold h(s.global.loc);
        s.stopped.store(true);
        FailAll(s.global);
    }
    std::vector<std::shared_ptr<Socket>> live;
    {
        std::lock_guard lock(s.allMu);
        for (auto& w : s.all)
            if (auto p = w.lock()) live.push_back(std::move(p));
        s.all.clear();
    }
    for (auto& sock : live) {
        {
            Hold h(sock->q_.loc);
            FailAll(sock->q_);
        }
        const std::int32_t old = sock->id_.exchange(-1);
        if (old > 0) {
            try {
                js().CallStatic("Close", old);
            } catch (...) {
                // The socket goes with the bridge whatever the plugin says.
            }
        }
    }
    for (auto& slot : s.sockets) slot.reset();
}

void Class1::ResetStatics() {
    State& s = S();
    {
        Hold h(s.global.loc);
        FailAll(s.global);
        s.stopped.store(false);
    }
    std::vector<std::shared_ptr<Socket>> live;
    {
        std::lock_guard lock(s.allMu);
        for (auto& w : s.all)
            if (auto p = w.lock()) live.push_back(std::move(p));
        s.all.clear();
    }
    for (auto& sock : live) {  // records left in a socket's own queue hold the socket: let them go
        Hold h(sock->q_.loc);
        FailAll(sock->q_);
    }
    for (auto& slot : s.sockets) slot.reset();
    s.slotless = 0;
    s.classes.reset();
    ins();
}

// ---------------------------------------------------------------- server, connect, accept

bool Class1::create(const std::string& host, std::int32_t port) {
    return Marshal<bool>(S().global, [host, port] { return js().CallStatic<bool>("Initf", host, port); });
}

void Class1::destroy(const std::string& host, std::int32_t port) {
    if (!addThreadMerge()) {
        js().CallStatic("Disposef");
        return;
    }
    Marshal<void>(S().global, [host, port] {
        js().SetStatic("host", host);
        js().SetStatic("port", port);
        js().CallStatic("Disposef");
    });
}

namespace {
// The plugin's answer to connect or accept becomes the socket's id, unless the
// socket was closed meanwhile: then the new plugin socket is closed at once.
void StoreId(std::atomic<std::int32_t>& id, std::int32_t answer, AndroidJavaClass& cls) {
    std::int32_t expected = 0;
    if (!id.compare_exchange_strong(expected, answer)) cls.CallStatic("Close", answer);
}
}  // namespace

std::shared_ptr<Class1::Socket> Class1::Open(bool accepted, std::function<std::int32_t()> pluginCall) {
    auto holder = std::make_shared<std::shared_ptr<Socket>>();
    try {
        Marshal<void>(
            S().global,
            [holder, call = std::move(pluginCall)] { StoreId((*holder)->id_, call(), js()); },
            [holder, accepted] { *holder = Socket::Make(accepted); });
        while ((*holder)->getcc()) {
        }
    } catch (...) {
        if (*holder) {
            try {
                (*holder)->Close();
            } catch (...) {
                // The first error is the one the caller needs.
            }
        }
        throw;
    }
    return *holder;
}

std::shared_ptr<Class1::Socket> Class1::connect(const std::string& host, std::int32_t port) {
    return Open(false, [host, port] { return js().CallStatic<std::int32_t>("connect", host, port); });
}

std::shared_ptr<Class1::Socket> Class1::accept() {
    return Open(true, [] { return js().CallStatic<std::int32_t>("accept"); });
}

// ---------------------------------------------------------------- sockets

Class1::Socket::Socket(bool addThreadMerge2) : addThreadMerge2_(addThreadMerge2) {}
Class1::Socket::~Socket() = default;

std::shared_ptr<Class1::Socket> Class1::Socket::Make(bool addThreadMerge2) {
    std::shared_ptr<Socket> s(new Socket(addThreadMerge2));
    State& st = S();
    {
        std::lock_guard lock(st.allMu);
        std::erase_if(st.all, [](const std::weak_ptr<Socket>& w) { return w.expired(); });
        st.all.push_back(s);
    }
    auto rec = std::make_shared<Queue::Record>();
    rec->run = [s] { s->Register(); };
    Hold h(st.global.loc);  // the caller may hold it already (connect and accept off the main thread)
    st.global.frameact.push_back(std::move(rec));
    return s;
}

void Class1::Socket::Register() {
    if (idprime_.load() != -2) return;
    State& st = S();
    if (id_.load() == -1) {  // closed before it was registered
        idprime_.store(-1);
        return;
    }
    for (int i = 0; i < kSlots; ++i) {
        if (!st.sockets[static_cast<std::size_t>(i)]) {
            st.sockets[static_cast<std::size_t>(i)] = shared_from_this();
            idprime_.store(i);
            return;
        }
    }
    // Registry full: the socket has no slot, so its own queue would never run.
    // From now on its calls go through the global queue; what is already queued runs now.
    // Reported once per kSlotlessReport such sockets, so that a flood of them does not flood the log.
    idprime_.store(-1);
    if (st.slotless++ % kSlotlessReport == 0)
        engine::Debug::LogWarning("socket bridge: all " + std::to_string(kSlots) +
                                  " socket slots are taken; this socket's calls use the global queue (" +
                                  std::to_string(st.slotless) + " sockets without a slot so far)");
    Hold h(q_.loc);
    RunQueue(q_);
}

Class1::Queue& Class1::Socket::CallQueue() {
    return (addThreadMerge2_ || idprime_.load() == -1) ? S().global : q_;
}

namespace {
// Thrown under a queue's lock when a socket's calls must go through the global queue after all.
struct WrongQueue {};
}  // namespace

template <class R>
R Class1::Socket::Call(std::function<R(std::int32_t id)> plugin) {
    auto self = shared_from_this();
    std::function<R()> body = [self, plugin = std::move(plugin)]() -> R {
        const std::int32_t id = self->id_.load();
        if (id == -1) throw SocketClosedError();
        return plugin(id);
    };
    if (!addThreadMerge()) return body();
    for (;;) {
        Queue& q = CallQueue();
        try {
            // A socket that lost its own queue meanwhile (registry full) goes global.
            return Marshal<R>(q, body, [&] {
                if (&q == &q_ && idprime_.load() == -1) throw WrongQueue{};
            });
        } catch (const WrongQueue&) {
        }
    }
}

void Class1::Socket::Send(const SByteArray& data) {
    if (id() == -1) throw SocketClosedError();
    Call<void>([data](std::int32_t id) { js().CallStatic("Send", id, data); });
}

void Class1::Socket::Send(const Bytes& bs) {
    if (id() == -1) throw SocketClosedError();
    SByteArray data(bs.size());
    for (std::size_t i = 0; i < bs.size(); ++i) data[i] = static_cast<std::int8_t>(static_cast<int>(bs[i]) - 128);
    Send(data);
    while (waits()) {
    }
}

void Class1::Socket::Receivee(std::int32_t n) {
    if (id() == -1) throw SocketClosedError();
    Call<void>([n](std::int32_t id) { js().CallStatic("Resive", id, n); });
}

Class1::SByteArray Class1::Socket::Receive(std::int32_t bsl) {
    Receivee(bsl);
    for (;;) {
        if (auto r = waitr()) return std::move(*r);
    }
}

Class1::Bytes& Class1::Socket::Receive(Bytes& bs) {
    if (bs.size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()))
        throw std::length_error("socket bridge: a read of more than 2^31-1 bytes");
    SByteArray r = Receive(static_cast<std::int32_t>(bs.size()));
    if (r.size() != bs.size())
        throw std::runtime_error("socket bridge: the plugin answered " + std::to_string(r.size()) +
                                 " bytes for a read of " + std::to_string(bs.size()));
    for (std::size_t i = 0; i < r.size(); ++i) bs[i] = static_cast<std::uint8_t>(static_cast<int>(r[i]) + 128);
    return bs;
}

bool Class1::Socket::waits() {
    return Call<bool>([](std::int32_t id) { return js().CallStatic<bool>("waits", id); });
}

std::optional<Class1::SByteArray> Class1::Socket::waitr() {
    return Call<std::optional<SByteArray>>(
        [](std::int32_t id) { return js().CallStatic<std::optional<SByteArray>>("waitr", id); });
}

bool Class1::Socket::getc() {
    if (id() == -1) return false;
    try {
        return Call<bool>([](std::int32_t id) { return js().CallStatic<bool>("getc", id); });
    } catch (const SocketClosedError&) {
        return false;
    }
}

bool Class1::Socket::getcc() {
    if (id() == -1) return false;
    try {
        return Call<bool>([](std::int32_t id) { return js().CallStatic<bool>("getcc", id); });
    } catch (const SocketClosedError&) {
        return false;
    }
}

void Class1::Socket::sett(std::int32_t t) {
    if (id() == -1) throw SocketClosedError();
    Call<void>([t](std::int32_t id) { js().CallStatic("sett", id, t); });
}

void Class1::Socket::setbuf(std::int32_t t) {
    if (id() == -1) throw SocketClosedError();
    Call<void>([t](std::int32_t id) { js().CallStatic("setbuf", id, t); });
}

void Class1::Socket::Close() {
    const std::int32_t old = id_.exchange(-1);
    if (old == -1) return;
    if (old != 0) {
        std::function<void()> close = [old] { js().CallStatic("Close", old); };
        try {
            if (!addThreadMerge()) close();
            else Marshal<void>(CallQueue(), close);
        } catch (const BridgeStoppedError&) {
            // The stop closes every plugin socket itself.
        } catch (...) {
            PROCCESSDis();
            throw;
        }
    }
    PROCCESSDis();
}

void Class1::Socket::PROCCESS() {
    Hold h(q_.loc);
    RunQueue(q_);
}

void Class1::Socket::PROCCESSDis() {
    auto rec = std::make_shared<Queue::Record>();
    // A weak hold: the record may sit in the socket's own queue, which the socket owns.
    rec->run = [weak = weak_from_this()] {
        auto self = weak.lock();
        if (!self) return;
        const int i = self->idprime_.load();
        if (i >= 0 && i < kSlots && S().sockets[static_cast<std::size_t>(i)] == self)
            S().sockets[static_cast<std::size_t>(i)].reset();
    };
    Queue& q = CallQueue();
    Hold h(q.loc);
    q.frameact.push_back(std::move(rec));
}

}  // namespace ClassLibrary1
