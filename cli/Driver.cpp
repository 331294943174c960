#include "cli/Driver.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string_view>
#include <system_error>

#include "cli/Commands.h"
#include "cli/Signals.h"
#include "content/Game.h"
#include "engine/Engine.h"
#include "engine/core/FramePacer.h"
#include "engine/input/Input.h"
#include "engine/prefs/PlayerPrefs.h"

namespace tollvane::cli {

using namespace engine;

namespace {
std::vector<std::function<void(Driver&)>>& Hooks() {
    static std::vector<std::function<void(Driver&)>> h;
    return h;
}

std::string SaveFailure() {
    const auto file = PlayerPrefs::filePath();
    return "the preferences could not be saved to " + (file ? file->string() : std::string("memory"));
}

// Whether the last save of the preferences reached the disk; when not, `err` says where it failed.
bool SavedToDisk(std::string& err) {
    if (PlayerPrefs::Flush()) return true;
    err = SaveFailure();
    return false;
}

std::vector<std::string> Split(const std::string& line) {
    std::vector<std::string> out;
    std::istringstream in(line);
    std::string w;
    while (in >> w) out.push_back(w);
    return out;
}

}  // namespace

namespace {

// The text of a plain decimal number: an optional '-', digits, and when
// `fraction` a '.' followed by digits may come after them.
bool IsDecimal(std::string_view s, bool fraction) {
    std::size_t i = s.empty() || s[0] != '-' ? 0 : 1;
    const auto digits = [&] {
        const std::size_t from = i;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
        return i > from;
    };
    if (!digits()) return false;
    if (fraction && i < s.size() && s[i] == '.') {
        ++i;
        if (!digits()) return false;
    }
    return i == s.size();
}

}  // namespace

bool ParseWhole(const std::string& s, long long& out, long long lo, long long hi) {
    long long v = 0;
    if (!IsDecimal(s, false)) return false;
    const auto r = std::from_chars(s.data(), s.data() + s.size(), v);
    if (r.ec != std::errc() || r.ptr != s.data() + s.size() || v < lo || v > hi) return false;
    out = v;
    return true;
}

bool ParseInt(const std::string& s, int& out, long lo, long hi) {
    long long v = 0;
    if (!ParseWhole(s, v, lo, hi)) return false;
    out = static_cast<int>(v);
    return true;
}

namespace {
template <typename T>
bool ParseFraction(const std::string& s, T& out, T lo, T hi) {
    T v = 0;
    if (!IsDecimal(s, true)) return false;
    const auto r = std::from_chars(s.data(), s.data() + s.size(), v, std::chars_format::fixed);
    if (r.ec != std::errc() || r.ptr != s.data() + s.size() || !std::isfinite(v) || v < lo || v > hi) return false;
    out = v;
    return true;
}
}  // namespace

bool ParseFloat(const std::string& s, float& out, float lo, float hi) { return ParseFraction(s, out, lo, hi); }
bool ParseDouble(const std::string& s, double& out, double lo, double hi) { return ParseFraction(s, out, lo, hi); }

void RegisterCommandHook(std::function<void(Driver&)> hook) { Hooks().push_back(std::move(hook)); }

Driver::Driver(const Options& o) : fps_(o.fps > 0 ? o.fps : 60) {
    AddCommand("frames", "frames N            step N frames (a whole number from 0 to " +
                             std::to_string(kMaxFrames) + ")",
               [this](const auto& a, std::string& err) {
                   int n = 0;
                   if (a.size() != 1 || !ParseInt(a[0], n, 0, kMaxFrames)) {
                       err = "frames takes one whole number from 0 to " + std::to_string(kMaxFrames);
                       return false;
                   }
                   Frames(n);
                   return true;
               });
    AddCommand("wait", "wait S              step S seconds of game time (0 to 3600; a part of a frame is a whole frame)",
               [this](const auto& a, std::string& err) {
                   double s = 0;
                   if (a.size() != 1 || !ParseDouble(a[0], s, 0.0, kMaxWaitSeconds)) {
                       err = "wait takes a number of seconds from 0 to 3600";
                       return false;
                   }
                   Frames(static_cast<long>(std::ceil(s * static_cast<double>(fps_) - 1e-4)));
                   return true;
               });
    AddCommand("key", "key down|up|tap K   press, release or tap a key (H, L, F11 ...)",
               [](const auto& a, std::string& err) {
                   if (a.size() != 2) { err = "key takes down, up or tap and a key name"; return false; }
                   auto k = Input::KeyFromName(a[1]);
                   if (!k) { err = "unknown key '" + a[1] + "'"; return false; }
                   if (a[0] == "down") Input::PressKey(*k);
                   else if (a[0] == "up") Input::ReleaseKey(*k);
                   else if (a[0] == "tap") Input::TapKey(*k);
                   else { err = "key takes down, up or tap"; return false; }
                   return true;
               });
    AddCommand("scene", "scene NAME|INDEX    load a scene", [this](const auto& a, std::string& err) {
        if (a.size() != 1) { err = "scene takes a name or a build index"; return false; }
        try {
            int idx = 0;
            if (ParseInt(a[0], idx)) SceneManager::LoadScene(idx);
            else SceneManager::LoadScene(a[0]);
        } catch (const std::exception& e) {
            err = e.what();
            return false;
        }
        Frames(1);
        return true;
    });
    AddCommand("pause", "pause               pause the application (saves the preferences and waits until they are on disk)",
               [](const auto& a, std::string& err) {
                   if (!a.empty()) { err = "pause takes no arguments"; return false; }
                   Application::Pause(true);
                   return SavedToDisk(err);
               });
    AddCommand("resume", "resume              resume the application", [](const auto& a, std::string& err) {
        if (!a.empty()) { err = "resume takes no arguments"; return false; }
        Application::Pause(false);
        return true;
    });
    AddCommand("quit", "quit                quit (saves the preferences and waits until they are on disk)",
               [](const auto& a, std::string& err) {
                   if (!a.empty()) { err = "quit takes no arguments"; return false; }
                   Application::Quit();
                   return SavedToDisk(err);
               });
    AddCommand("coins", "coins               print the coin balance", [](const auto& a, std::string& err) {
        if (!a.empty()) { err = "coins takes no arguments"; return false; }
        std::cout << "coins " << content::CoinBalance() << std::endl;
        return true;
    });
    AddUiCommands(*this);
    AddDriveCommands(*this);
    AddStatusCommands(*this);
    AddNetCommands(*this);
    AddGarageCommands(*this);
    AddWorldCommands(*this);
    AddCabCommands(*this);
    AddShotCommands(*this);
    for (auto& h : Hooks()) h(*this);
}

void Driver::AddCommand(const std::string& name, const std::string& usage, Handler h) {
    commands_[name] = Command{usage, std::move(h)};
}

void Driver::Frames(long n) {
    for (long i = 0; i < n && !Application::quitRequested() && !QuitSignal(); ++i) World::Get().Frame(frameTime());
}

int Driver::ExitStatus() const {
    // A failed save that a later one made good leaves nothing unsaved.
    return failures_ > 0 || outputFailed_ || !PlayerPrefs::Flush() ? 1 : 0;
}

bool Driver::OutputOk() {
    if (outputFailed_) return false;
    std::cout.flush();
    if (std::cout) return true;
    outputFailed_ = true;
    std::cerr << "tollvane: cannot write to standard output; quitting" << std::endl;
    return false;
}

void Driver::Finish() {
    if (Application::quitRequested()) return;
    if (const int sig = QuitSignal())
        std::cerr << "tollvane: " << sigabbrev_np(sig) << " received; quitting" << std::endl;
    Application::Quit();
}

std::string Driver::Help() const {
    std::string s;
    for (auto& [name, c] : commands_) s += "  " + c.usage + "\n";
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
    std::vector<std::string> args(words.begin() + 1, words.end());
    std::string err;
    bool ok = false;
    try {
        ok = it->second.run(args, err);
    } catch (const std::exception& e) {
        err = e.what();
    } catch (...) {
        err = "command failed";
    }
    if (!ok) {
        ++failures_;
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

int Driver::RunFd(int fd) {
    std::string pending;
    bool end = false;
    while (!Application::quitRequested() && !QuitSignal()) {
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
        pollfd p[2] = {{fd, POLLIN, 0}, {SignalFd(), POLLIN, 0}};
        if (::poll(p, SignalFd() >= 0 ? 2 : 1, -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        if (!p[0].revents) continue;  // a signal: the loop's condition sees it
        char buf[4096];
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n > 0) pending.append(buf, static_cast<std::size_t>(n));
        else if (n == 0) end = true;
        else if (errno != EINTR && errno != EAGAIN) {
            std::cerr << "tollvane: cannot read the commands: " << std::strerror(errno) << std::endl;
            ++failures_;
            end = true;
        }
    }
    Finish();
    return ExitStatus();
}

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
        const timespec ts{static_cast<time_t>(wait.count() / 1000000000), static_cast<long>(wait.count() % 1000000000)};
        pollfd fds[2] = {{fd, POLLIN, 0}, {SignalFd(), POLLIN, 0}};
        const int ready = ::ppoll(fds, SignalFd() >= 0 ? 2 : 1, &ts, nullptr);
        if (QuitSignal()) break;
        pollfd& p = fds[0];
        if (ready > 0 && p.revents) {
            char buf[4096];
            const ssize_t n = ::read(fd, buf, sizeof buf);
            if (n > 0) {
                pending.append(buf, static_cast<std::size_t>(n));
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

static const char* kUsage =
    "usage: tollvane play [--profile DIR] [--script FILE] [--fps N] [--ads MODE]\n"
    "       tollvane host [--bind ADDR] [--port N] [--fps N]   (see tollvane host --help)\n"
    "       tollvane --help\n"
    "\n"
    "Runs the game headless from its first scene. Commands come from the script\n"
    "or from standard input, one a line; '#' starts a comment. The end of the\n"
    "input quits the game (which saves the preferences). A script or piped input\n"
    "moves the game only by its frames and wait commands; typed at a terminal, the\n"
    "game also runs on the wall clock between commands.\n"
    "\n"
    "  --profile DIR   folder of the saved preferences (default: $XDG_DATA_HOME/tollvane\n"
    "                  or ~/.local/share/tollvane); created when missing, and it must be\n"
    "                  a folder the program can write in (an empty DIR is refused)\n"
    "  --script FILE   read the commands from FILE (a regular file or a pipe) instead of\n"
    "                  standard input\n"
    "  --fps N         frames per second of game time, 1 to 1000 (default 60)\n"
    "  --ads MODE      what the advertising network answers: ok (default), init-fail,\n"
    "                  no-fill or no-reward (also $TOLLVANE_ADS)\n"
    "\n"
    "Standard output carries the answers of the commands (and their 'error: line N:'\n"
    "lines); every log line of the game goes to standard error. SIGINT, SIGTERM and\n"
    "SIGHUP quit the game as 'quit' does. Exit status: 0; 1 when a command failed\n"
    "(a pause or quit whose save failed among them), standard output could not be\n"
    "written, or the last save of the preferences failed (a later save that\n"
    "succeeds makes good an earlier one that failed); 2 when the program could not\n"
    "start (options, script, profile folder, a preferences file it cannot read,\n"
    "which is then left as it is).\n"
    "\n"
    "Numbers are plain decimal: digits, with a leading '-' for a negative value and,\n"
    "where a fraction is allowed, a '.' and digits (250, -1, 0.5); no '+', exponent\n"
    "or hexadecimal. A command refuses any argument it does not take.\n"
    "\n"
    "Commands:\n";

// Why the program cannot keep its preferences in `dir`, or empty when it can:
// the folder is made when missing, must be a folder, and a file must be creatable in it.
static std::string ProfileProblem(const std::filesystem::path& dir) {
    std::error_code ec;
    const auto st = std::filesystem::status(dir, ec);
    if (std::filesystem::exists(st) && !std::filesystem::is_directory(st))
        return "the profile folder '" + dir.string() + "' is not a folder";
    if (!std::filesystem::exists(st)) {
        std::filesystem::create_directories(dir, ec);
        if (ec) return "cannot make the profile folder '" + dir.string() + "': " + ec.message();
    }
    const auto probe = dir / (".write-test-" + std::to_string(::getpid()));
    const int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) return "cannot write in the profile folder '" + dir.string() + "': " + std::strerror(errno);
    ::close(fd);
    ::unlink(probe.c_str());
    const auto file = dir / PlayerPrefs::kFileName;
    const auto fst = std::filesystem::status(file, ec);
    if (std::filesystem::exists(fst) && !std::filesystem::is_regular_file(fst))
        return "'" + file.string() + "' is not a file, so the preferences cannot be saved";
    return {};
}

int Main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    Options o;
    std::string ads;  // scripted advertising outcomes; empty: $TOLLVANE_ADS, else "ok"
    if (args.empty() || args[0] == "--help" || args[0] == "-h" || args[0] == "help") {
        content::RegisterGame();
        Driver d(o);
        std::cout << kUsage << d.Help();
        return args.empty() ? 2 : 0;
    }
    if (args[0] == "host") return HostMain(args);
    if (args[0] != "play") {
        std::cerr << "tollvane: unknown command '" << args[0] << "' (try tollvane --help)\n";
        return 2;
    }
    for (std::size_t i = 1; i < args.size(); ++i)
        if (args[i] == "--help" || args[i] == "-h") return Main(2, std::array<char*, 2>{argv[0], args[i].data()}.data());
    for (std::size_t i = 1; i < args.size(); ++i) {
        auto need = [&](const char* what) -> const std::string* {
            if (i + 1 >= args.size()) {
                std::cerr << "tollvane: " << what << " needs a value\n";
                return nullptr;
            }
            return &args[++i];
        };
        if (args[i] == "--profile") {
            auto v = need("--profile");
            if (!v) return 2;
            if (v->empty()) {
                // Most often an unset variable: playing on the default profile instead would save over it.
                std::cerr << "tollvane: --profile needs a folder, not an empty name\n";
                return 2;
            }
            o.profile = *v;
        } else if (args[i] == "--script") {
            auto v = need("--script");
            if (!v) return 2;
            o.script = *v;
        } else if (args[i] == "--fps") {
            auto v = need("--fps");
            if (!v) return 2;
            if (!ParseInt(*v, o.fps) || o.fps < 1 || o.fps > 1000) {
                std::cerr << "tollvane: --fps takes a whole number from 1 to 1000\n";
                return 2;
            }
        } else if (args[i] == "--ads") {
            auto v = need("--ads");
            if (!v) return 2;
            ads = *v;
        } else {
            std::cerr << "tollvane: unknown option '" << args[i] << "' (try tollvane --help)\n";
            return 2;
        }
    }
    if (ads.empty())
        if (const char* e = std::getenv("TOLLVANE_ADS")) ads = e;
    const bool interactive = o.script.empty() && ::isatty(STDIN_FILENO);
    if (std::string err; !ConfigureAds(ads, !interactive, err)) {
        std::cerr << "tollvane: " << err << "\n";
        return 2;
    }
    InstallQuitSignals();
    int scriptFd = STDIN_FILENO;
    if (!o.script.empty()) {
        scriptFd = ::open(o.script.c_str(), O_RDONLY | O_CLOEXEC);
        struct stat st {};
        if (scriptFd < 0 || ::fstat(scriptFd, &st) != 0) {
            std::cerr << "tollvane: cannot read script '" << o.script << "': " << std::strerror(errno) << "\n";
            return 2;
        }
        if (!S_ISREG(st.st_mode) && !S_ISFIFO(st.st_mode)) {
            std::cerr << "tollvane: the script '" << o.script << "' is not a regular file or a pipe\n";
            return 2;
        }
    }
    const std::filesystem::path profile =
        o.profile.empty() ? PlayerPrefs::DefaultProfileDir() : std::filesystem::path(o.profile);
    if (const std::string problem = ProfileProblem(profile); !problem.empty()) {
        std::cerr << "tollvane: " << problem << "\n";
        return 2;
    }
    if (std::string err; !PlayerPrefs::Open(profile, &err)) {
        std::cerr << "tollvane: " << err << "\n";
        return 2;
    }
    content::RegisterGame();
    Driver d(o);
    SceneManager::LoadSceneNow(0);
    // At a terminal the game runs on the wall clock; a script or piped input steps frames only by its commands.
    const int status = interactive ? d.RunInteractive(STDIN_FILENO) : d.RunFd(scriptFd);
    if (!PlayerPrefs::Flush()) std::cerr << "tollvane: " << SaveFailure() << "\n";
    return status;
}

}  // namespace tollvane::cli
