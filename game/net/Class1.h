#pragma once
// The socket bridge: every call of the socket plugin runs on the main thread,
// while the multiplayer library calls it from threads of its own.
//
// A call made on the bridge's thread (the main thread) goes straight to the
// plugin. A call made on any other thread becomes a small record in a queue;
// the component's repeating pass (`Updat`, every 0.001 s) runs the queues on
// the main thread, and the calling thread sleeps 1 ms at a time until the
// queue's run counter has moved past the run that took its record. To its
// callers every operation is therefore an ordinary blocking call.
//
// Queues: the global queue (server start and stop, connect, accept, and the
// calls of sockets made by `accept` or left without a registry slot) and one
// queue per socket made by `connect`. One pass runs the global queue four
// times and every registered socket's queue once, holding their locks.
//
// Errors: an error of a plugin call reaches the caller that made it, whichever
// thread it is on (the record carries it back). A socket closed by any thread
// fails its later calls, polls already in progress included, with
// SocketClosedError; `getc`/`getcc` on it answer false. Once the bridge stops
// (its component is destroyed, or Shutdown), every waiting and later call from
// another thread fails with BridgeStoppedError, so no caller waits for ever.
//
// Bytes: the library's bytes are unsigned (0..255), the plugin's signed; the
// bridge passes b - 128 out and turns every s it receives into s + 128.

#include <array>
#include <atomic>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "engine/android/AndroidJavaClass.h"
#include "engine/core/Behaviour.h"

namespace ClassLibrary1 {

// A call on a socket that is closed.
class SocketClosedError : public std::runtime_error {
public:
    SocketClosedError() : std::runtime_error("the socket is closed") {}
};

// A call from another thread after the bridge has stopped (or while it stops).
class BridgeStoppedError : public std::runtime_error {
public:
    BridgeStoppedError() : std::runtime_error("the socket bridge has stopped") {}
};

class Class1 : public engine::Behaviour {
public:
    class Socket;
    using SByteArray = engine::android::SByteArray;
    using Bytes = std::vector<std::uint8_t>;

    static constexpr int kSlots = 80;
    // A full registry is reported for the first socket without a slot and then once per this many.
    static constexpr std::uint64_t kSlotlessReport = 100;
    static constexpr const char* kPluginClass = "ir.veltrum.sorquin.ExampleInstrumentedTest";
    // The pass's first run and its interval, in seconds.
    static constexpr float kPassInterval = 0.001f;

    // A lock taken by spinning on a non-blocking try-enter, that knows its
    // holder. (A flag, not a mutex: a pass holds all 80 socket locks at once.)
    class Lock {
    public:
        void Take();
        bool TryTake();
        void Release();
        bool HeldByMe() const { return owner_.load(std::memory_order_relaxed) == std::this_thread::get_id(); }

    private:
        std::atomic<bool> taken_{false};
        std::atomic<std::thread::id> owner_{};
    };

    // A queue of call records with its lock and 64-bit run counter.
    struct Queue {
        struct Record {
            std::function<void()> run;
            // Throws, on the caller's thread, a fresh copy of what the call threw (an
            // exception object is never shared between threads).
            std::function<void()> error;
        };
        Lock loc;
        std::atomic<std::uint64_t> iprosses{0};
        std::vector<std::shared_ptr<Record>> frameact;
    };

    // Keeps the object across scene loads, makes the calling (main) thread the
    // bridge's thread and starts the repeating pass.
    void Awake() override;
    // Stops the bridge (Shutdown).
    void OnDestroy() override;

    // Starts the plugin's server ("Initf"); true when it listens there.
    static bool create(const std::string& host, std::int32_t port);
    // Stops the server ("Disposef"); from another thread the record first sets the
    // plugin's static fields "host" and "port".
    static void destroy(const std::string& host, std::int32_t port);
    // A registered socket with its own queue, returned once its connect is no
    // longer pending (whether it connected: `getc`).
    static std::shared_ptr<Socket> connect(const std::string& host, std::int32_t port);
    // A registered socket on the global queue, returned once it has taken the
    // next incoming connection (or failed).
    static std::shared_ptr<Socket> accept();

    // Makes the calling thread the bridge's thread.
    static void ins();
    // True when the calling thread is not the bridge's thread.
    static bool addThreadMerge();
    // Whether the calling thread holds the global lock; take (true) or release (false) it.
    static bool xloc();
    static void xloc(bool take);
    // The plugin class, looked up on first use and kept.
    static engine::android::AndroidJavaClass& js();
    // One run of the global queue (main thread).
    static void PROCCESS();
    // One pass: the global queue four times, every registered socket's queue once.
    static void Updat();

    // Stops the bridge: records still queued fail with BridgeStoppedError, every
    // socket is closed, and later calls from other threads fail at once.
    static void Shutdown();
    // Back to the state of a fresh program (no sockets, no records, running);
    // also forgets the cached plugin class. Main thread, with no other thread
    // using the bridge.
    static void ResetStatics();
    static bool stopped();

    // Inspection.
    static std::uint64_t runs();  // the global run counter
    static std::shared_ptr<Socket> slot(int i);
    static int registeredCount();
    static std::size_t queuedGlobal();  // records waiting in the global queue

private:
    friend class Socket;
    struct State;
    static State& S();
    template <class R>
    static R Marshal(Queue& q, std::function<R()> call, const std::function<void()>& alsoUnderLock = {});
    static void RunQueue(Queue& q);
    static void RunGlobal();
    // A socket made through the global queue by `pluginCall` (the plugin's
    // connect or accept, whose answer is the id), once its connect is no longer
    // pending; closed again when any step fails.
    static std::shared_ptr<Socket> Open(bool accepted, std::function<std::int32_t()> pluginCall);
};

class Class1::Socket : public std::enable_shared_from_this<Socket> {
public:
    ~Socket();
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;

    // The plugin's id: 0 until the plugin's connect or accept answered, -1 once closed.
    std::int32_t id() const { return id_.load(); }
    // The registry slot; -1 when the socket got none, -2 before registration ran.
    int idprime() const { return idprime_.load(); }
    // True: calls from other threads use the global queue (sockets made by accept).
    bool addThreadMerge2() const { return addThreadMerge2_; }

    // Sends all the bytes (each as b - 128) and returns once the plugin has sent them.
    void Send(const Bytes& bs);
    // Starts sending signed values as they are.
    void Send(const SByteArray& data);
    // Fills the whole buffer with the next bytes (each s + 128) and returns it.
    Bytes& Receive(Bytes& bs);
    // The next `bsl` values as the plugin gives them.
    SByteArray Receive(std::int32_t bsl);
    // Starts a read of exactly `n` values.
    void Receivee(std::int32_t n);
    bool waits();
    std::optional<SByteArray> waitr();
    // Connected: false at once, with no plugin call, when closed.
    bool getc();
    // Connect or accept pending: false at once, with no plugin call, when closed.
    bool getcc();
    bool Connected() { return getc(); }
    void sett(std::int32_t t);
    void setbuf(std::int32_t t);
    // Closes the socket (once) and queues its unregistration.
    void Close();
    void Dispose() { Close(); }
    // One run of the socket's own queue (main thread).
    void PROCCESS();
    // Queues the emptying of the socket's registry slot, without waiting.
    void PROCCESSDis();
    bool xloc() const { return q_.loc.HeldByMe(); }
    void xloc(bool take) { take ? q_.loc.Take() : q_.loc.Release(); }

    std::uint64_t runs() const { return q_.iprosses.load(); }
    std::size_t queued();  // records waiting in the socket's own queue

private:
    friend class Class1;
    explicit Socket(bool addThreadMerge2);
    static std::shared_ptr<Socket> Make(bool addThreadMerge2);
    // The queue this socket's calls use off the main thread.
    Queue& CallQueue();
    template <class R>
    R Call(std::function<R(std::int32_t id)> plugin);
    void Register();

    std::atomic<std::int32_t> id_{0};
    std::atomic<int> idprime_{-2};
    const bool addThreadMerge2_;
    Queue q_;
};

}  // namespace ClassLibrary1
