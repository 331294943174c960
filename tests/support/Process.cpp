/*
 * Runs a child process with its standard streams on pipes, so that a test can feed it, wait for
 * its output, signal it and collect its exit. Start spawns the child in a process group of its own
 * and starts a thread that gathers both outputs under mu_ and announces changes through changed_;
 * callers read the gathered text, not the pipes. Reap stores the exit status once, and from then
 * on Signal sends nothing. Wait reaps the child, lets the thread drain the pipes, then stops it
 * and builds the Exit.
 */
#include "tests/support/Process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

extern char** environ;

namespace testing_support {

namespace {
// Resetting to -1 makes a second call harmless; otherwise it could close an unrelated file that
// has since been given the same number.
void CloseFd(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

// Starts from this process's own variables, then applies the options: a value sets or replaces,
// nullopt removes. The split is at the first '=', so "A=b=c" gives A the value "b=c".
std::vector<std::string> Environment(const ProcessOptions& o) {
    std::map<std::string, std::string> vars;
    for (char** e = environ; e && *e; ++e) {
        const std::string kv = *e;
        const auto eq = kv.find('=');
        if (eq != std::string::npos) vars[kv.substr(0, eq)] = kv.substr(eq + 1);
    }
    for (const auto& [k, v] : o.env) {
        if (v) vars[k] = *v;
        else vars.erase(k);
    }
    std::vector<std::string> out;
    for (const auto& [k, v] : vars) out.push_back(k + "=" + v);
    return out;
}
}  // namespace

std::unique_ptr<Process> Process::Start(const std::vector<std::string>& argv, const ProcessOptions& options) {
    if (argv.empty()) throw std::runtime_error("Process::Start: no program");
    // -1 marks an end not opened yet, so fail can close all six whichever step went wrong.
    int in[2] = {-1, -1}, out[2] = {-1, -1}, err[2] = {-1, -1};
    std::unique_ptr<Process> p(new Process());
    auto fail = [&](const std::string& what, int e) {
        for (int* fd : {&in[0], &in[1], &out[0], &out[1], &err[0], &err[1]}) CloseFd(*fd);
        throw std::runtime_error("Process::Start " + argv[0] + ": " + what + ": " + std::strerror(e));
    };
    // Every end is close-on-exec, so that a child started later never holds another child's pipes open.
    if ((options.pipeInput && ::pipe2(in, O_CLOEXEC) != 0) || ::pipe2(out, O_CLOEXEC) != 0 ||
        ::pipe2(err, O_CLOEXEC) != 0 || ::pipe2(p->wake_, O_CLOEXEC) != 0)
        fail("pipe", errno);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (options.pipeInput) posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    else posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    // The duplicates on 1 and 2 don't carry the close-on-exec flag, so they survive the exec while
    // the original ends close.
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err[1], 2);
    if (!options.cwd.empty()) posix_spawn_file_actions_addchdir_np(&actions, options.cwd.c_str());

    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t all, none;
    sigfillset(&all);
    sigemptyset(&none);
    // Ignored signals and the blocked mask would pass through exec, so both are reset and the
    // child doesn't depend on how this process handles signals.
    posix_spawnattr_setsigdefault(&attr, &all);
    posix_spawnattr_setsigmask(&attr, &none);
    // Group 0 makes the child leader of a new group whose id is its pid, which is why Signal can
    // address -pid_.
    posix_spawnattr_setpgroup(&attr, 0);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETPGROUP);

    std::vector<std::string> envText = Environment(options);
    std::vector<char*> args, envp;
    // The pointers lead into argv and envText, which must stay unchanged until posix_spawn
    // returns.
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    for (auto& e : envText) envp.push_back(e.data());
    envp.push_back(nullptr);

    pid_t pid = -1;
    const int rc = ::posix_spawn(&pid, argv[0].c_str(), &actions, &attr, args.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    // posix_spawn returns its error number instead of setting errno.
    if (rc != 0) fail("spawn", rc);

    p->pid_ = pid;
    // The child's ends must be closed here: while this process held a write end, Pump would never
    // see the end of that output.
    CloseFd(in[0]);
    CloseFd(out[1]);
    CloseFd(err[1]);
    p->in_ = in[1];
    p->out_ = out[0];
    p->err_ = err[0];
    // With no reader left, the child's writes to standard output fail with SIGPIPE or EPIPE. The
    // flag is set before the thread starts, so it needs no lock.
    if (options.unreadOutput) {
        CloseFd(p->out_);
        p->outClosed_ = true;
    }
    p->pump_ = std::thread([raw = p.get()] { raw->Pump(); });
    return p;
}

Process::~Process() {
    if (!status_) {
        Kill();
        Reap(true);
    }
    // The thread must be joined before wake_ is closed, since Pump polls it.
    StopPump();
    CloseFd(in_);
    CloseFd(wake_[0]);
    CloseFd(wake_[1]);
}

void Process::Pump() {
    char buf[8192];
    for (;;) {
        // poll skips negative descriptors, so a stream that has closed stays in its slot as -1 and
        // the indexes keep their meaning.
        pollfd fds[3] = {{-1, POLLIN, 0}, {err_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
        {
            std::lock_guard l(mu_);
            if (!outClosed_) fds[0].fd = out_;
            if (errClosed_) fds[1].fd = -1;
            if (outClosed_ && errClosed_) break;
        }
        if (::poll(fds, 3, -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        // A wake-up ends the loop at once, leaving unread whatever is still in the pipes.
        if (fds[2].revents) break;
        for (int i = 0; i < 2; ++i) {
            if (!fds[i].revents) continue;
            const ssize_t n = ::read(fds[i].fd, buf, sizeof buf);
            if (n < 0 && errno == EINTR) continue;
            std::lock_guard l(mu_);
            // A read of 0 is the end of the stream; an error other than EINTR closes it too.
            if (n > 0) (i == 0 ? outText_ : errText_).append(buf, static_cast<std::size_t>(n));
            else (i == 0 ? outClosed_ : errClosed_) = true;
            changed_.notify_all();
        }
    }
    std::lock_guard l(mu_);
    // Set on every way out of the loop, so that nobody in WaitFor or Wait goes on waiting for a
    // thread that has ended.
    outClosed_ = errClosed_ = true;
    changed_.notify_all();
}

// Can be called again: after the join pump_ is no longer joinable and the descriptors are -1. They
// are closed only after the join, because the thread reads from them.
void Process::StopPump() {
    if (pump_.joinable()) {
        const char c = 0;
        [[maybe_unused]] ssize_t n = ::write(wake_[1], &c, 1);
        pump_.join();
    }
    CloseFd(out_);
    CloseFd(err_);
}

// Returns false when there is no open input or the child has closed its end. A pipe may take only
// part of the text, so the loop drops what was written and goes on with the rest.
bool Process::Write(std::string_view text) {
    if (in_ < 0) return false;
    while (!text.empty()) {
        // MSG_NOSIGNAL is for sockets only; a pipe's SIGPIPE is blocked for this thread instead.
        sigset_t pipeSet, old;
        sigemptyset(&pipeSet);
        sigaddset(&pipeSet, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &pipeSet, &old);
        const ssize_t n = ::write(in_, text.data(), text.size());
        // Saved at once, since the signal calls below may change errno.
        const int e = errno;
        if (n < 0 && e == EPIPE) {
            // Take the pending SIGPIPE away before unblocking, so it is never delivered.
            const timespec zero{0, 0};
            sigtimedwait(&pipeSet, nullptr, &zero);
        }
        pthread_sigmask(SIG_SETMASK, &old, nullptr);
        if (n < 0) {
            if (e == EINTR) continue;
            return false;
        }
        text.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

void Process::CloseInput() { CloseFd(in_); }

// Counts overlapping matches, so "aa" is seen twice in "aaa". The wait also ends when the stream
// closes, as no more text can come; the check after it then decides the result.
bool Process::WaitFor(std::string_view text, std::chrono::milliseconds timeout, Stream stream, std::size_t times) {
    auto seen = [&](const std::string& s) {
        std::size_t n = 0;
        for (std::size_t at = s.find(text); at != std::string::npos && n < times; at = s.find(text, at + 1)) ++n;
        return n >= times;
    };
    std::unique_lock l(mu_);
    return changed_.wait_for(l, timeout, [&] {
        const std::string& s = stream == Stream::Out ? outText_ : errText_;
        return seen(s) || (stream == Stream::Out ? outClosed_ : errClosed_);
    }) && seen(stream == Stream::Out ? outText_ : errText_);
}

std::string Process::Out() const {
    std::lock_guard l(mu_);
    return outText_;
}
std::string Process::Err() const {
    std::lock_guard l(mu_);
    return errText_;
}

void Process::Signal(int sig) {
    // Once reaped, the pid may belong to another process, so nothing is sent. The negative id
    // reaches the whole group, including what the child started.
    if (!status_ && pid_ > 0) ::kill(-pid_, sig);
}

// Tells whether the child has ended. waitpid hands out a status only once, so later calls answer
// from status_; without block, a running child gives 0 and thus false.
bool Process::Reap(bool block) {
    if (status_) return true;
    int st = 0;
    for (;;) {
        const pid_t r = ::waitpid(pid_, &st, block ? 0 : WNOHANG);
        if (r == pid_) {
            status_ = st;
            return true;
        }
        if (r < 0 && errno == EINTR) continue;
        return false;
    }
}

bool Process::Running() { return !Reap(false); }

Exit Process::Wait(std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!Reap(false)) {
        if (std::chrono::steady_clock::now() >= deadline) {
            Kill();
            Reap(true);
            // Kept in the object, so a later Wait reports the timeout as well.
            timedOut_ = true;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // The child is gone; what it wrote is read to the end unless something it
    // started still holds the pipes, which the group kill below ends.
    {
        std::unique_lock l(mu_);
        if (!changed_.wait_for(l, std::chrono::seconds(5), [&] { return outClosed_ && errClosed_; })) {
            l.unlock();
            ::kill(-pid_, SIGKILL);
        }
    }
    StopPump();
    CloseInput();
    Exit e;
    e.timedOut = timedOut_;
    // A child either exits or dies by a signal, so just one of the two fields is filled in and the
    // other keeps its default.
    if (WIFEXITED(*status_)) e.code = WEXITSTATUS(*status_);
    if (WIFSIGNALED(*status_)) e.signal = WTERMSIG(*status_);
    std::lock_guard l(mu_);
    e.out = outText_;
    e.err = errText_;
    return e;
}

// All share one deadline: with 1000 ms, if the first takes 700, the second has 300 left. Past the
// deadline the rest get 0, which still lets a child that has already ended report its own exit.
std::vector<Exit> WaitAll(const std::vector<Process*>& processes, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    std::vector<Exit> out;
    for (Process* p : processes) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        out.push_back(p->Wait(std::max(left, std::chrono::milliseconds(0))));
    }
    return out;
}

std::unique_ptr<Process> StartTollvane(const std::filesystem::path& profile, const std::vector<std::string>& extra,
                                       ProcessOptions options) {
    std::vector<std::string> argv = {(std::filesystem::path(TOLLVANE_BINARY_DIR) / "tollvane").string(), "play",
                                     "--profile", profile.string()};
    argv.insert(argv.end(), extra.begin(), extra.end());
    // Only a name the caller left out gets a default; an entry holding nullopt counts as given and
    // leaves HOME unset. XDG_DATA_HOME is removed so that the value of this process doesn't reach
    // the child.
    if (!options.env.count("HOME")) options.env["HOME"] = profile.parent_path().string();
    if (!options.env.count("XDG_DATA_HOME")) options.env["XDG_DATA_HOME"] = std::nullopt;
    return Process::Start(argv, options);
}

}  // namespace testing_support
