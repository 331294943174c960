#include "cli/Driver.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>

#include "cli/Commands.h"
#include "content/Game.h"
#include "engine/Engine.h"
#include "engine/input/Input.h"
#include "engine/prefs/PlayerPrefs.h"

namespace tollvane::cli {

using namespace engine;

namespace {
std::vector<std::function<void(Driver&)>>& Hooks() {
    static std::vector<std::function<void(Driver&)>> h;
    return h;
}

std::vector<std::string> Split(const std::string& line) {
    std::vector<std::string> out;
    std::istringstream in(line);
    std::string w;
    while (in >> w) out.push_back(w);
    return out;
}

}  // namespace

bool ParseInt(const std::string& s, int& out, long lo, long hi) {
    try {
        std::size_t pos = 0;
        const long v = std::stol(s, &pos);
        if (pos != s.size() || v < lo || v > hi) return false;
        out = static_cast<int>(v);
        return true;
    } catch (...) {
        return false;
    }
}

bool ParseFloat(const std::string& s, float& out, float lo, float hi) {
    try {
        std::size_t pos = 0;
        const float v = std::stof(s, &pos);
        if (pos != s.size() || !std::isfinite(v) || v < lo || v > hi) return false;
        out = v;
        return true;
    } catch (...) {
        return false;
    }
}

void RegisterCommandHook(std::function<void(Driver&)> hook) { Hooks().push_back(std::move(hook)); }

Driver::Driver(const Options& o) : fps_(o.fps > 0 ? o.fps : 60) {
    AddCommand("frames", "frames N            step N frames", [this](const auto& a, std::string& err) {
        int n = 0;
        if (a.size() != 1 || !ParseInt(a[0], n) || n < 0) { err = "frames takes one whole number"; return false; }
        Frames(n);
        return true;
    });
    AddCommand("wait", "wait S              step S seconds of game time", [this](const auto& a, std::string& err) {
        float s = 0;
        if (a.size() != 1 || !ParseFloat(a[0], s) || s < 0) { err = "wait takes a number of seconds"; return false; }
        Frames(static_cast<int>(std::ceil(s * static_cast<float>(fps_) - 1e-4f)));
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
    AddCommand("pause", "pause               pause the application", [](const auto&, std::string&) {
        Application::Pause(true);
        return true;
    });
    AddCommand("resume", "resume              resume the application", [](const auto&, std::string&) {
        Application::Pause(false);
        return true;
    });
    AddCommand("quit", "quit                quit (saves the preferences)", [](const auto&, std::string&) {
        Application::Quit();
        return true;
    });
    AddCommand("coins", "coins               print the coin balance", [](const auto&, std::string&) {
        std::cout << "coins " << content::CoinBalance() << std::endl;
        return true;
    });
    AddUiCommands(*this);
    AddDriveCommands(*this);
    for (auto& h : Hooks()) h(*this);
}

void Driver::AddCommand(const std::string& name, const std::string& usage, Handler h) {
    commands_[name] = Command{usage, std::move(h)};
}

void Driver::Frames(int n) {
    for (int i = 0; i < n && !Application::quitRequested(); ++i) World::Get().Frame(frameTime());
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
        std::cout << "error: line " << line_ << ": unknown command '" << words[0] << "'" << std::endl;
        return true;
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
    if (!ok) std::cout << "error: line " << line_ << ": " << (err.empty() ? "command failed" : err) << std::endl;
    return !Application::quitRequested();
}

int Driver::Run(std::istream& in) {
    std::string line;
    while (std::getline(in, line))
        if (!Execute(line)) return 0;
    if (!Application::quitRequested()) Application::Quit();
    return 0;
}

int Driver::RunInteractive(int fd) {
    using Clock = std::chrono::steady_clock;
    std::string pending;
    auto last = Clock::now();
    const auto period = std::chrono::duration<double>(frameTime());
    while (!Application::quitRequested()) {
        // Lines already read are run first; then wait for input until the next frame is due.
        for (auto nl = pending.find('\n'); nl != std::string::npos; nl = pending.find('\n')) {
            const std::string line = pending.substr(0, nl);
            pending.erase(0, nl + 1);
            if (!Execute(line)) return 0;
            last = Clock::now();  // frames a command stepped are not run again by the clock
        }
        const auto due = last + std::chrono::duration_cast<Clock::duration>(period);
        const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(due - Clock::now()).count();
        pollfd p{fd, POLLIN, 0};
        const int ready = ::poll(&p, 1, static_cast<int>(std::max<long long>(0, wait)));
        if (ready > 0) {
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
        // The wall clock: one frame for the real time that passed (long stalls are cut short).
        const auto now = Clock::now();
        const float dt = std::min(0.25f, std::chrono::duration<float>(now - last).count());
        last = now;
        World::Get().Frame(dt);
    }
    if (!Application::quitRequested()) Application::Quit();
    return 0;
}

static const char* kUsage =
    "usage: tollvane play [--profile DIR] [--script FILE] [--fps N]\n"
    "       tollvane --help\n"
    "\n"
    "Runs the game headless from its first scene. Commands come from the script\n"
    "or from standard input, one a line; '#' starts a comment. The end of the\n"
    "input quits the game (which saves the preferences). A script or piped input\n"
    "moves the game only by its frames and wait commands; typed at a terminal, the\n"
    "game also runs on the wall clock between commands.\n"
    "\n"
    "  --profile DIR   folder of the saved preferences (default: $XDG_DATA_HOME/tollvane\n"
    "                  or ~/.local/share/tollvane)\n"
    "  --script FILE   read the commands from FILE instead of standard input\n"
    "  --fps N         frames per second of game time (default 60)\n"
    "\n"
    "Commands:\n";

int Main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    Options o;
    if (args.empty() || args[0] == "--help" || args[0] == "-h" || args[0] == "help") {
        content::RegisterGame();
        Driver d(o);
        std::cout << kUsage << d.Help();
        return args.empty() ? 2 : 0;
    }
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
        } else {
            std::cerr << "tollvane: unknown option '" << args[i] << "' (try tollvane --help)\n";
            return 2;
        }
    }
    std::ifstream file;
    if (!o.script.empty()) {
        file.open(o.script);
        if (!file) {
            std::cerr << "tollvane: cannot read script '" << o.script << "'\n";
            return 2;
        }
    }
    PlayerPrefs::Open(o.profile.empty() ? PlayerPrefs::DefaultProfileDir() : std::filesystem::path(o.profile));
    content::RegisterGame();
    Driver d(o);
    SceneManager::LoadSceneNow(0);
    // At a terminal the game runs on the wall clock; a script or piped input steps frames only by its commands.
    if (o.script.empty() && ::isatty(STDIN_FILENO)) return d.RunInteractive(STDIN_FILENO);
    return d.Run(o.script.empty() ? std::cin : static_cast<std::istream&>(file));
}

}  // namespace tollvane::cli
