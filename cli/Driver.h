#pragma once
// The `tollvane` driver: runs the game headless from scripted input, one
// command a line, against its table of commands.

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "cli/Command.h"

namespace tollvane::cli {

struct Options {
    std::string profile;  // empty: the default profile folder
    std::string script;   // empty: standard input
    int fps = 60;
};

class Driver {
public:
    // The largest `frames` and `wait` the driver steps in one command.
    static constexpr long kMaxFrames = 1000000;
    static constexpr double kMaxWaitSeconds = 3600.0;

    explicit Driver(const Options& o);
    // Adds commands to the table; one of a name already there replaces it.
    void AddCommands(std::vector<Command> commands);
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
    // 0, or 1 when a command failed, standard output failed, or the last save of
    // the preferences failed (a pause's failed save does not count as a failed
    // command: a later save that succeeds makes it good).
    int ExitStatus() const;
    int failures() const { return failures_; }
    int fps() const { return fps_; }
    float frameTime() const { return 1.0f / static_cast<float>(fps_); }
    // Every command, one a line (continued lines indented under it), by name.
    std::string Help() const;

private:
    // Quits the game when it has not quit yet, saying why when a signal asked for it.
    void Finish();
    bool OutputOk();
    std::map<std::string, Command> commands_;
    int fps_;
    int line_ = 0;
    int failures_ = 0;
    bool outputFailed_ = false;
};

// Hooks that game modules use to add commands to every driver.
void RegisterCommandHook(std::function<void(Driver&)> hook);

}  // namespace tollvane::cli
