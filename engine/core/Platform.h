#pragma once
// Services of the device the game runs on, each behind a small interface with
// a default that tests and the program can replace.

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace engine {

enum class NetworkReachability { NotReachable, ReachableViaCarrierDataNetwork, ReachableViaLocalAreaNetwork };

// An IPv4 or IPv6 address.
struct IPAddress {
    bool v6 = false;
    std::array<std::uint8_t, 16> bytes{};  // IPv4 uses the first 4
    static IPAddress V4(std::uint8_t a, std::uint8_t b, std::uint8_t c, std::uint8_t d);
    // The IPv4 form: itself for IPv4, the last four bytes of an IPv6 address.
    IPAddress MapToIPv4() const;
    // Dotted decimal for IPv4, the standard text form for IPv6.
    std::string ToString() const;
    friend bool operator==(const IPAddress&, const IPAddress&) = default;
};

// Opens an address (a web link) in the desktop's handler.
class UrlOpener {
public:
    virtual ~UrlOpener() = default;
    virtual void Open(const std::string& url) = 0;
};

// The device's host name and name resolution.
class HostLookup {
public:
    virtual ~HostLookup() = default;
    virtual std::string HostName() = 0;
    // The addresses a name resolves to, in the order the resolver gives them; empty when it fails.
    virtual std::vector<IPAddress> Resolve(const std::string& host) = 0;
};

// The default opener: runs `xdg-open URL` directly (no shell), detached, when
// a desktop session (DISPLAY or WAYLAND_DISPLAY) and the opener on PATH exist;
// otherwise logs the address. Only addresses with a scheme ("https:", "mailto:"...)
// and without spaces or control characters are opened; others are refused with an error.
class DesktopUrlOpener : public UrlOpener {
public:
    void Open(const std::string& url) override;
    // Whether `url` is an address this opener hands on.
    static bool Acceptable(const std::string& url);
};

// The default lookup: gethostname and getaddrinfo.
class SystemHostLookup : public HostLookup {
public:
    std::string HostName() override;
    std::vector<IPAddress> Resolve(const std::string& host) override;
};

// A steady clock with sleep. Code that waits (a relay's quanta, a socket's
// time-outs, the main loop's pacing) reads and sleeps on Platform::clock(), never
// on std::chrono or std::this_thread directly, so that tests can put a
// ManualClock in its place and test waits of milliseconds or seconds at once.
class Clock {
public:
    using duration = std::chrono::nanoseconds;
    using time_point = std::chrono::steady_clock::time_point;
    virtual ~Clock() = default;
    virtual time_point Now() = 0;
    // Returns once Now() has reached `t`; at once when it already has.
    virtual void SleepUntil(time_point t) = 0;
    void SleepFor(duration d) { SleepUntil(Now() + d); }
};

// The default: std::chrono::steady_clock and a real sleep.
class SteadyClock : public Clock {
public:
    time_point Now() override;
    void SleepUntil(time_point t) override;
};

// A clock that moves only when told: Advance moves it on, and a sleep moves it
// to the sleep's end at once (it never goes back). Safe to share between threads.
class ManualClock : public Clock {
public:
    time_point Now() override;
    void SleepUntil(time_point t) override;
    void Advance(duration d);
    // How many sleeps were asked for, and the time they added in all.
    std::int64_t sleeps() const { return sleeps_.load(); }
    duration slept() const { return duration(slept_.load()); }

private:
    std::atomic<std::int64_t> now_{0};  // nanoseconds since the clock's epoch
    std::atomic<std::int64_t> sleeps_{0};
    std::atomic<std::int64_t> slept_{0};
};

// A thread started by the thread service. Move-only; joined by Join() or, at the
// latest, when the handle is destroyed or assigned over, so no thread outlives
// its handle. An empty handle (a fake service that ran the body inline) joins at once.
class Thread {
public:
    Thread() = default;
    explicit Thread(std::thread t) : t_(std::move(t)) {}
    Thread(Thread&&) noexcept = default;
    Thread& operator=(Thread&& o) noexcept;
    ~Thread() { Join(); }
    bool joinable() const { return t_.joinable(); }
    void Join();

private:
    std::thread t_;
};

// Starts threads. Services get bodies already wrapped by Platform::StartThread
// (which catches everything they throw), so a fake needs no care of its own.
class ThreadService {
public:
    virtual ~ThreadService() = default;
    virtual Thread Start(const std::string& name, std::function<void()> body) = 0;
};

// The default: a std::thread, named `name` (its first 15 bytes) for debuggers and `top`.
class SystemThreads : public ThreadService {
public:
    Thread Start(const std::string& name, std::function<void()> body) override;
};

class Platform {
public:
    // The steady clock (a SteadyClock unless replaced). Hold the pointer for the
    // length of a wait: a replacement takes effect for the next caller.
    static std::shared_ptr<Clock> clock();
    static Clock::time_point Now() { return clock()->Now(); }
    static void SleepFor(Clock::duration d) { clock()->SleepFor(d); }
    static void SleepUntil(Clock::time_point t) { clock()->SleepUntil(t); }
    // Replaces the clock (none: back to the default).
    static void SetClock(std::shared_ptr<Clock> c);

    // Starts a thread named `name` running `body` on the thread service. Whatever
    // the body throws is caught and logged as an exception naming the thread; it
    // never reaches std::terminate.
    static Thread StartThread(const std::string& name, std::function<void()> body);
    // Replaces the thread service (none: back to the default).
    static void SetThreadService(std::shared_ptr<ThreadService> s);

    // Internet reachability: a setting of the program (local network by default).
    static NetworkReachability internetReachability();
    static void SetInternetReachability(NetworkReachability r);

    static void OpenURL(const std::string& url);
    // Replaces the opener (none: back to the default).
    static void SetUrlOpener(std::shared_ptr<UrlOpener> opener);

    static std::string GetHostName();
    static std::vector<IPAddress> GetHostAddresses(const std::string& host);
    // Replaces the lookup (none: back to the default).
    static void SetHostLookup(std::shared_ptr<HostLookup> lookup);
};

}  // namespace engine
