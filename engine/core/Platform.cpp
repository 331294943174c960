/*
 * Implements the device services: opening links, host lookup, the clock and threads, plus a
 * reachability setting. Each service has a slot guarded by one shared mutex, filled with its
 * default on first use and again after it is set to null. Callers copy the shared_ptr under the
 * lock and use the service after releasing it, so a slow lookup does not hold up the others, and a
 * replaced service lives until its running calls end. Thread bodies are wrapped to catch
 * exceptions before the thread service gets them.
 */
#include "engine/core/Platform.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <pthread.h>
#include <netdb.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "engine/core/Debug.h"

namespace engine {
namespace {

std::atomic<NetworkReachability> g_reachability{NetworkReachability::ReachableViaLocalAreaNetwork};

struct Services {
    std::mutex mu;
    std::shared_ptr<UrlOpener> opener;
    std::shared_ptr<HostLookup> lookup;
    std::shared_ptr<Clock> clock;
    std::shared_ptr<ThreadService> threads;
};
Services& Svc() {
    // Allocated once and never freed, so threads still running while the process exits can use it.
    static Services* s = new Services();
    return *s;
}

std::shared_ptr<UrlOpener> Opener() {
    std::lock_guard lock(Svc().mu);
    if (!Svc().opener) Svc().opener = std::make_shared<DesktopUrlOpener>();
    return Svc().opener;
}
std::shared_ptr<HostLookup> Lookup() {
    std::lock_guard lock(Svc().mu);
    if (!Svc().lookup) Svc().lookup = std::make_shared<SystemHostLookup>();
    return Svc().lookup;
}

std::shared_ptr<ThreadService> Threads() {
    std::lock_guard lock(Svc().mu);
    if (!Svc().threads) Svc().threads = std::make_shared<SystemThreads>();
    return Svc().threads;
}

bool HasEnv(const char* name) {
    const char* v = std::getenv(name);
    // A variable set to an empty string counts as unset.
    return v && *v;
}

// The opener's full path from PATH, or empty.
std::string FindOnPath(const std::string& program) {
    const char* path = std::getenv("PATH");
    if (!path) return {};
    std::string p = path;
    std::size_t start = 0;
    // For "/usr/bin:/bin" the entries span 0 to 8 and 9 to 13; start then becomes 14, past the
    // size, and the loop ends.
    while (start <= p.size()) {
        std::size_t end = p.find(':', start);
        if (end == std::string::npos) end = p.size();
        std::string dir = p.substr(start, end - start);
        // Empty and relative entries depend on the current directory, so they are skipped.
        if (!dir.empty() && dir.front() == '/') {
            std::string full = dir + "/" + program;
            struct stat st{};
            // X_OK alone would also accept a directory that can be searched, hence the test for a
            // regular file.
            if (::stat(full.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(full.c_str(), X_OK) == 0)
                return full;
        }
        start = end + 1;
    }
    return {};
}

// Runs `path url` detached: a child forks the opener and exits at once, so the
// opener is never left as a zombie and the game never waits for it. Between
// fork and exec only async-signal-safe calls are made.
bool Spawn(const std::string& path, const std::string& url, std::string& error) {
    // The argument strings are built before the fork, since allocating memory in the child would
    // not be async-signal-safe.
    std::string arg0 = "xdg-open";
    std::string arg1 = url;
    char* argv[] = {arg0.data(), arg1.data(), nullptr};
    const pid_t child = ::fork();
    if (child < 0) {
        error = std::string("fork failed: ") + std::strerror(errno);
        return false;
    }
    if (child == 0) {
        ::setsid();
        const pid_t grandchild = ::fork();
        // The exit code tells the parent whether the second fork worked. A failed exec shows up
        // later, as 127 in the grandchild, which is not waited for here. _exit skips the exit
        // handlers and stdio buffers copied from the game.
        if (grandchild != 0) ::_exit(grandchild < 0 ? 1 : 0);
        const int devnull = ::open("/dev/null", O_RDWR);
        if (devnull >= 0) {
            // The game's standard output is its own; the opener's chatter goes nowhere.
            ::dup2(devnull, 0);
            ::dup2(devnull, 1);
            ::dup2(devnull, 2);
            // If descriptor 0, 1 or 2 was closed in the game, open may return that number, and it
            // must then stay open.
            if (devnull > 2) ::close(devnull);
        }
        ::execv(path.c_str(), argv);
        ::_exit(127);
    }
    int status = 0;
    // The child exits right after forking, so this wait is short; it is repeated when a signal
    // interrupts it.
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        error = "could not start the opener";
        return false;
    }
    return true;
}

}  // namespace

IPAddress IPAddress::V4(std::uint8_t a, std::uint8_t b, std::uint8_t c, std::uint8_t d) {
    IPAddress ip;
    ip.bytes[0] = a;
    ip.bytes[1] = b;
    ip.bytes[2] = c;
    ip.bytes[3] = d;
    return ip;
}

IPAddress IPAddress::MapToIPv4() const {
    if (!v6) return *this;
    // For an IPv4-mapped address these are the IPv4 bytes; the first twelve are not checked.
    return V4(bytes[12], bytes[13], bytes[14], bytes[15]);
}

std::string IPAddress::ToString() const {
    // INET6_ADDRSTRLEN includes the terminating zero and is long enough for both families.
    char buf[INET6_ADDRSTRLEN] = {};
    if (!::inet_ntop(v6 ? AF_INET6 : AF_INET, bytes.data(), buf, sizeof buf)) return {};
    return buf;
}

bool DesktopUrlOpener::Acceptable(const std::string& url) {
    // A scheme: a letter, then letters, digits, '+', '-' or '.', then ':'.
    std::size_t i = 0;
    auto alpha = [](unsigned char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
    // A first letter also keeps the opener from reading the URL as a command-line option.
    if (url.empty() || !alpha(static_cast<unsigned char>(url[0]))) return false;
    while (i < url.size() && (alpha(static_cast<unsigned char>(url[i])) ||
                              (url[i] >= '0' && url[i] <= '9') || url[i] == '+' || url[i] == '-' || url[i] == '.'))
        ++i;
    // The scan must stop at a colon with something after it: "mailto:a" passes, while "https:" and
    // "page.html" fail.
    if (i == url.size() || url[i] != ':' || i + 1 == url.size()) return false;
    // As unsigned char, bytes of 128 and above are not negative, so UTF-8 text is not taken for
    // control characters.
    for (unsigned char c : url)
        if (c <= 0x20 || c == 0x7f) return false;
    return true;
}

void DesktopUrlOpener::Open(const std::string& url) {
    if (!Acceptable(url)) {
        Debug::LogError("OpenURL: refused to open '" + url + "' (not a URL with a scheme)");
        return;
    }
    const std::string opener = (HasEnv("DISPLAY") || HasEnv("WAYLAND_DISPLAY")) ? FindOnPath("xdg-open") : "";
    if (opener.empty()) {
        Debug::Log("OpenURL: " + url);
        return;
    }
    std::string error;
    if (!Spawn(opener, url, error)) Debug::LogError("OpenURL: " + url + ": " + error);
}

std::string SystemHostLookup::HostName() {
    // gethostname may leave a truncated name without its terminator; the zeroed last byte, kept
    // out of the size passed on, supplies it.
    char buf[HOST_NAME_MAX + 1] = {};
    if (::gethostname(buf, sizeof buf - 1) != 0) return "localhost";
    return buf;
}

std::vector<IPAddress> SystemHostLookup::Resolve(const std::string& host) {
    std::vector<IPAddress> out;
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;  // one entry per address, not one per socket type
    addrinfo* res = nullptr;
    const int rc = ::getaddrinfo(host.c_str(), nullptr, &hints, &res);
    // On failure there is no list to free, so returning here leaks nothing.
    if (rc != 0) {
        Debug::LogWarning("host lookup of '" + host + "' failed: " + ::gai_strerror(rc));
        return out;
    }
    for (addrinfo* a = res; a; a = a->ai_next) {
        IPAddress ip;
        // The length is checked before the cast. Both families arrive in network byte order, which
        // is how IPAddress keeps them; IPv4 leaves the other twelve bytes zero, so the defaulted
        // comparison works.
        if (a->ai_family == AF_INET && a->ai_addrlen >= sizeof(sockaddr_in)) {
            const auto* sa = reinterpret_cast<const sockaddr_in*>(a->ai_addr);
            std::memcpy(ip.bytes.data(), &sa->sin_addr, 4);
        } else if (a->ai_family == AF_INET6 && a->ai_addrlen >= sizeof(sockaddr_in6)) {
            const auto* sa = reinterpret_cast<const sockaddr_in6*>(a->ai_addr);
            ip.v6 = true;
            std::memcpy(ip.bytes.data(), &sa->sin6_addr, 16);
        } else {
            continue;
        }
        out.push_back(ip);
    }
    ::freeaddrinfo(res);
    return out;
}

NetworkReachability Platform::internetReachability() { return g_reachability.load(); }
void Platform::SetInternetReachability(NetworkReachability r) { g_reachability.store(r); }

void Platform::OpenURL(const std::string& url) { Opener()->Open(url); }
void Platform::SetUrlOpener(std::shared_ptr<UrlOpener> opener) {
    std::lock_guard lock(Svc().mu);
    Svc().opener = std::move(opener);
}

std::string Platform::GetHostName() { return Lookup()->HostName(); }
std::vector<IPAddress> Platform::GetHostAddresses(const std::string& host) { return Lookup()->Resolve(host); }
void Platform::SetHostLookup(std::shared_ptr<HostLookup> lookup) {
    std::lock_guard lock(Svc().mu);
    Svc().lookup = std::move(lookup);
}

// ---------------------------------------------------------------- clock

Clock::time_point SteadyClock::Now() { return std::chrono::steady_clock::now(); }
void SteadyClock::SleepUntil(time_point t) { std::this_thread::sleep_until(t); }

Clock::time_point ManualClock::Now() { return time_point(duration(now_.load())); }

void ManualClock::SleepUntil(time_point t) {
    const std::int64_t target = t.time_since_epoch().count();
    std::int64_t seen = now_.load();
    // A failed exchange reloads seen, so the loop stops as soon as another thread has moved the
    // clock to the target or beyond.
    while (seen < target && !now_.compare_exchange_weak(seen, target)) {
    }
    ++sleeps_;
    // After a successful exchange seen still holds the earlier value, so a sleep from 100 to 250
    // adds 150. If another thread got there first, nothing is added, and overlapping sleeps are
    // not counted twice.
    if (seen < target) slept_ += target - seen;
}

void ManualClock::Advance(duration d) {
    // Zero and negative durations are ignored, which keeps the clock from going back.
    if (d.count() > 0) now_ += d.count();
}

std::shared_ptr<Clock> Platform::clock() {
    std::lock_guard lock(Svc().mu);
    if (!Svc().clock) Svc().clock = std::make_shared<SteadyClock>();
    return Svc().clock;
}
void Platform::SetClock(std::shared_ptr<Clock> c) {
    std::lock_guard lock(Svc().mu);
    Svc().clock = std::move(c);
}

// ---------------------------------------------------------------- threads

Thread& Thread::operator=(Thread&& o) noexcept {
    if (this != &o) {
        // The old thread must be joined first: assigning over a joinable std::thread ends the
        // program.
        Join();
        t_ = std::move(o.t_);
    }
    return *this;
}

void Thread::Join() {
    // Empty, moved-from and already joined handles return here, so Join can be repeated.
    if (!t_.joinable()) return;
    // Joining itself would throw; detaching empties the handle, so its std::thread can be
    // destroyed while the body is still running.
    if (t_.get_id() == std::this_thread::get_id()) t_.detach();  // a thread cannot wait for itself
    else t_.join();
}

// The name is cut because pthread_setname_np rejects a longer one and would set nothing.
Thread SystemThreads::Start(const std::string& name, std::function<void()> body) {
    // Named from inside, so that the name is there before the body runs.
    // The kernel keeps 15 bytes of a thread's name.
    return Thread(std::thread([short_name = name.substr(0, 15), body = std::move(body)] {
        ::pthread_setname_np(::pthread_self(), short_name.c_str());
        body();
    }));
}

Thread Platform::StartThread(const std::string& name, std::function<void()> body) {
    // The name is captured by value because the thread may run after the caller's string is gone.
    auto guarded = [name, body = std::move(body)]() noexcept {
        try {
            body();
        } catch (const std::exception& e) {
            Debug::Write(LogType::Exception, "thread '" + name + "': " + e.what(), nullptr);
        } catch (...) {
            Debug::Write(LogType::Exception, "thread '" + name + "': unknown error", nullptr);
        }
    };
    return Threads()->Start(name, std::move(guarded));
}

void Platform::SetThreadService(std::shared_ptr<ThreadService> s) {
    std::lock_guard lock(Svc().mu);
    Svc().threads = std::move(s);
}

}  // namespace engine
