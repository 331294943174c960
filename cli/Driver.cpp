#include "cli/Driver.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <iostream>
#include <sstream>

#include "cli/Commands.h"
#include "cli/Signals.h"
#include "engine/Engine.h"
#include "engine/core/FramePacer.h"
#include "engine/prefs/PlayerPrefs.h"

namespace tollvane::cli {

using namespace engine;

namespace {

// A static inside a function is built on first use, so hooks can be registered from static
// initialisers in other files, whatever order those run in.
std::vector<std::function<void(Driver&)>>& Hooks() {
    static std::vector<std::function<void(Driver&)>> h;
    return h;
}

// Any run of white space separates words and there is no quoting, so an argument cannot hold a
// space. A blank line gives an empty list.
std::vector<std::string> Split(const std::string& line) {
    std::vector<std::string> out;
    std::istringstream in(line);
    std::string w;
    while (in >> w) out.push_back(w);
    return out;
}

// The help's column of descriptions, and where a continued line starts.
constexpr std::size_t kHelpColumn = 20;
constexpr const char* kHelpIndent = "  ";

}  // namespace

// Hooks run in the Driver's constructor, so one registered later does not reach a Driver that
// already exists.
void RegisterCommandHook(std::function<void(Driver&)> hook) { Hooks().push_back(std::move(hook)); }

Driver::Driver(const Options& o) : fps_(o.fps > 0 ? o.fps : 60) {
    for (auto* set : {GameCommands, UiCommands, DriveCommands, StatusCommands, NetCommands, GarageCommands,
                      WorldCommands, CabCommands, ShotCommands})
        AddCommands(set(*this));
    for (auto& h : Hooks()) h(*this);
}

void Driver::AddCommands(std::vector<Command> commands) {
    for (Command& c : commands) {
        const std::string name = c.name;
        commands_.insert_or_assign(name, std::move(c));
    }
}

// The stop conditions are tested before each frame. The longest wait, 3600 s at 60 fps, is 216000
// frames, and without these tests a signal would have to sit through all of them.
void Driver::Frames(long n) {
    for (long i = 0; i < n && !Application::quitRequested() && !QuitSignal(); ++i) World::Get().Frame(frameTime());
}

int Driver::ExitStatus() const {
    // A failed save that a later one made good leaves nothing unsaved.
    return failures_ > 0 || outputFailed_ || !PlayerPrefs::Flush() ? 1 : 0;
}

// The flush makes a failed write show now and not at some later line. The failure is remembered,
// so the message appears once and later calls return false at once.
bool Driver::OutputOk() {
    if (outputFailed_) return false;
    std::cout.flush();
    if (std::cout) return true;
    outputFailed_ = true;
    std::cerr << "tollvane: cannot write to standard output; quitting" << std::endl;
    return false;
}

// Does nothing when a command has already quit the game, so quitting is not run twice. The
// signal's name is printed in its short form, such as "INT" for SIGINT.
void Driver::Finish() {
    if (Application::quitRequested()) return;
    if (const int sig = QuitSignal())
        std::cerr << "tollvane: " << sigabbrev_np(sig) << " received; quitting" << std::endl;
    Application::Quit();
}

std::string Driver::Help() const {
    // "  NAME ARGS           what it does", the description in one column
    // (or two spaces after a longer left side), continued lines under it.
    const std::string continued = "\n" + std::string(std::char_traits<char>::length(kHelpIndent) + kHelpColumn, ' ');
    std::string s;
    for (const auto& [name, c] : commands_) {
        std::string left = c.usage.empty() ? name : name + " " + c.usage;
        left.resize(std::max(kHelpColumn, left.size() + 2), ' ');
        std::string help;
        for (char ch : c.help) help += ch == '\n' ? continued : std::string(1, ch);
        s += kHelpIndent + left + help + "\n";
    }
    return s;
}

bool Driver::Execute(const std::string& raw) {
    ++line_;
    std::string line = raw.substr(0, raw.find('#'));
    auto words = Split(line);
    if (words.empty()) return !Application::quitRequested();
    auto it = commands_.find(words[0]);
    if (it == commands_.end()) {
        ++failures_;
        std::cout << "error: line " << line_ << ": unknown command '" << words[0] << "'" << std::endl;
        return OutputOk() && !QuitSignal() && !Application::quitRequested();
    }
    const Command& command = it->second;
    const std::vector<std::string> arguments(words.begin() + 1, words.end());
    std::string err;
    bool ok = false;
    try {
        Args args;
        ok = command.takes.Match(arguments, command.name, args, err) && command.run(args, err);
    } catch (const std::exception& e) {
        err = e.what();
    } catch (...) {
        err = "command failed";
    }
    if (!ok) {
        // A save that failed is answered here, but the run's status is the
        // last save's (ExitStatus): one that a later save made good leaves
        // nothing unsaved.
        if (err != SaveFailure()) ++failures_;
        std::cout << "error: line " << line_ << ": " << (err.empty() ? "command failed" : err) << std::endl;
    }
    return OutputOk() && !QuitSignal() && !Application::quitRequested();
}

int Driver::Run(std::istream& in) {
    std::string line;
    while (!QuitSignal() && std::getline(in, line))
        if (!Execute(line)) break;
    Finish();
    return ExitStatus();
}

// Reads the descriptor directly so that it can wait for input and signals together. `pending`
// holds bytes that do not yet form a whole line, and game time stands still while waiting.
int Driver::RunFd(int fd) {
    std::string pending;
    bool end = false;
    while (!Application::quitRequested() && !QuitSignal()) {
        // One read can bring several lines. They run one at a time with the loop's conditions
        // tested in between, so lines after a `quit` are not run.
        if (const auto nl = pending.find('\n'); nl != std::string::npos) {
            const std::string line = pending.substr(0, nl);
            pending.erase(0, nl + 1);
            if (!Execute(line)) break;
            continue;
        }
        if (end) {
            if (!pending.empty()) Execute(pending);  // a last line without its newline
            break;
        }
        // Waits without a time limit. When there is no signal descriptor only the first entry is
        // polled.
        pollfd p[2] = {{fd, POLLIN, 0}, {SignalFd(), POLLIN, 0}};
        if (::poll(p, SignalFd() >= 0 ? 2 : 1, -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        // Any event leads to the read, not just POLLIN: a closed pipe may report only a hang-up,
        // and the read then returns 0 and ends the input.
        if (!p[0].revents) continue;  // a signal: the loop's condition sees it
        char buf[4096];
        const ssize_t n = ::read(fd, buf, sizeof buf);
        // A line may arrive in parts: "fra" and then "mes 5\n" are joined here before it runs.
        if (n > 0) pending.append(buf, static_cast<std::size_t>(n));
        else if (n == 0) end = true;
        else if (errno != EINTR && errno != EAGAIN) {
            // Counts as a failure, so the exit status is 1 even if every command before it
            // succeeded.
            std::cerr << "tollvane: cannot read the commands: " << std::strerror(errno) << std::endl;
            ++failures_;
            end = true;
        }
    }
    Finish();
    return ExitStatus();
}

// Reads lines as RunFd does, but waits only until the next frame is due, so the game keeps moving
// while nobody types.
int Driver::RunInteractive(int fd) {
    std::string pending;
    FramePacer pacer(fps_);
    while (!Application::quitRequested() && !QuitSignal()) {
        // Lines already read are run first; then wait for input until the next frame is due.
        bool stop = false;
        for (auto nl = pending.find('\n'); nl != std::string::npos && !stop; nl = pending.find('\n')) {
            const std::string line = pending.substr(0, nl);
            pending.erase(0, nl + 1);
            stop = !Execute(line);
            pacer.Restart();  // frames a command stepped are not run again by the clock
        }
        if (stop) break;
        const auto wait = std::chrono::duration_cast<std::chrono::nanoseconds>(pacer.TimeUntilDue());
        // Splits the wait into seconds and the rest, as timespec needs its nanoseconds below one
        // billion: 1500000000 ns becomes 1 s and 500000000 ns.
        const timespec ts{static_cast<time_t>(wait.count() / 1000000000), static_cast<long>(wait.count() % 1000000000)};
        pollfd fds[2] = {{fd, POLLIN, 0}, {SignalFd(), POLLIN, 0}};
        // ppoll takes nanoseconds; whole milliseconds would be too coarse for high frame rates,
        // where 1000 fps leaves 1 ms per frame.
        const int ready = ::ppoll(fds, SignalFd() >= 0 ? 2 : 1, &ts, nullptr);
        if (QuitSignal()) break;
        pollfd& p = fds[0];
        if (ready > 0 && p.revents) {
            char buf[4096];
            const ssize_t n = ::read(fd, buf, sizeof buf);
            if (n > 0) {
                pending.append(buf, static_cast<std::size_t>(n));
                // Goes back to run the new lines before the next frame, so typed commands take
                // effect without waiting for one.
                continue;
            }
            if (n < 0 && errno == EINTR) continue;
            if (!pending.empty()) Execute(pending);  // a last line without its newline
            break;                                   // end of input
        }
        if (ready < 0 && errno != EINTR) break;
        if (pacer.TimeUntilDue() > std::chrono::nanoseconds::zero()) continue;  // woken early: not due yet
        // The wall clock: one frame for the real time that passed (long stalls are cut short).
        World::Get().Frame(std::min(0.25f, pacer.TakeFrame()));
    }
    Finish();
    return ExitStatus();
}

}  // namespace tollvane::cli
