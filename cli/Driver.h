#pragma once
// The `tollvane` program: runs the game headless from scripted input.

#include <functional>
#include <iosfwd>
#include <map>
#include <string>
#include <vector>

namespace tollvane::cli {

struct Options {
    std::string profile;  // empty: the default profile folder
    std::string script;   // empty: standard input
    int fps = 60;
};

// Runs script commands one line at a time against the running game.
class Driver {
public:
    using Handler = std::function<bool(const std::vector<std::string>& args, std::string& error)>;

    // The largest `frames` and `wait` the driver steps in one command.
    static constexpr long kMaxFrames = 1000000;
    static constexpr double kMaxWaitSeconds = 3600.0;

    explicit Driver(const Options& o);
    // Adds a command (later parts of the game add theirs).
    void AddCommand(const std::string& name, const std::string& usage, Handler h);
    // Executes one line; returns false once the game has quit (by `quit`, a
    // quit signal, or standard output that can no longer be written).
    bool Execute(const std::string& line);
    // Runs every line, quits at the end of the input, and returns the exit status.
    int Run(std::istream& in);
    // The same reading a descriptor (a script file, a pipe, standard input);
    // a quit signal is seen even while the read waits.
    int RunFd(int fd);
    // Interactive play: the game runs on the wall clock while commands are read
    // from `fd` (a terminal) as they come; the end of the input quits.
    int RunInteractive(int fd);
    // Steps up to n frames; stops early once the game quits or a quit signal came.
    void Frames(long n);
    // 0, or 1 when a command failed, standard output failed, or a save of the preferences failed.
    int ExitStatus() const;
    int failures() const { return failures_; }
    float frameTime() const { return 1.0f / static_cast<float>(fps_); }
    std::string Help() const;

private:
    struct Command {
        std::string usage;
        Handler run;
    };
    // Quits the game when it has not quit yet, saying why when a signal asked for it.
    void Finish();
    bool OutputOk();
    std::map<std::string, Command> commands_;
    int fps_;
    int line_ = 0;
    int failures_ = 0;
    bool outputFailed_ = false;
};

// Numbers in command arguments and options: the whole text must be a plain
// decimal number within [lo, hi]. Whole numbers are digits with an optional
// leading '-' (-3, 0, 250); the others may add a fraction, a '.' and digits
// (0.5, -1.25). No '+', exponent, hexadecimal, "inf" or "nan" is a number.
bool ParseWhole(const std::string& s, long long& out, long long lo, long long hi);
bool ParseInt(const std::string& s, int& out, long lo = -1000000000L, long hi = 1000000000L);
bool ParseFloat(const std::string& s, float& out, float lo = -1e30f, float hi = 1e30f);
bool ParseDouble(const std::string& s, double& out, double lo, double hi);

// Hooks that game modules use to add commands to every driver.
void RegisterCommandHook(std::function<void(Driver&)> hook);

int Main(int argc, char** argv);

}  // namespace tollvane::cli
