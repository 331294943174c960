#include "cli/Signals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

namespace tollvane::cli {

namespace {
std::atomic<int> g_signal{0};
int g_pipe[2] = {-1, -1};
static_assert(std::atomic<int>::is_always_lock_free, "the signal flag must be safe to set in a handler");

extern "C" void OnQuitSignal(int sig) {
    // Only async-signal-safe work here: a lock-free store and a write to a non-blocking pipe.
    const int saved = errno;
    int expected = 0;
    g_signal.compare_exchange_strong(expected, sig);
    if (g_pipe[1] >= 0) {
        const char c = 1;
        [[maybe_unused]] ssize_t n = ::write(g_pipe[1], &c, 1);
    }
    errno = saved;
}
}  // namespace

void InstallQuitSignals() {
    if (g_pipe[0] >= 0) return;
    if (::pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0) g_pipe[0] = g_pipe[1] = -1;
    struct sigaction sa {};
    sa.sa_handler = OnQuitSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = 0;  // no SA_RESTART: a blocking read returns and the loop looks at the flag
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) ::sigaction(sig, &sa, nullptr);
    struct sigaction ign {};
    ign.sa_handler = SIG_IGN;
    sigemptyset(&ign.sa_mask);
    ::sigaction(SIGPIPE, &ign, nullptr);
}

int QuitSignal() { return g_signal.load(); }
int SignalFd() { return g_pipe[0]; }

void ClearQuitSignal() {
    g_signal = 0;
    char buf[64];
    if (g_pipe[0] >= 0)
        while (::read(g_pipe[0], buf, sizeof buf) > 0) {
        }
}

}  // namespace tollvane::cli
