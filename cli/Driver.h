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

    explicit Driver(const Options& o);
    // Adds a command (later parts of the game add theirs).
    void AddCommand(const std::string& name, const std::string& usage, Handler h);
    // Executes one line; returns false once the game has quit.
    bool Execute(const std::string& line);
    int Run(std::istream& in);
    // Interactive play: the game runs on the wall clock while commands are read
    // from `fd` (a terminal) as they come; the end of the input quits.
    int RunInteractive(int fd);
    void Frames(int n);
    float frameTime() const { return 1.0f / static_cast<float>(fps_); }
    std::string Help() const;

private:
    struct Command {
        std::string usage;
        Handler run;
    };
    std::map<std::string, Command> commands_;
    int fps_;
    int line_ = 0;
};

// Command arguments: the whole text must be the number, finite and within [lo, hi].
bool ParseInt(const std::string& s, int& out, long lo = -1000000000L, long hi = 1000000000L);
bool ParseFloat(const std::string& s, float& out, float lo = -1e30f, float hi = 1e30f);

// Hooks that game modules use to add commands to every driver.
void RegisterCommandHook(std::function<void(Driver&)> hook);

int Main(int argc, char** argv);

}  // namespace tollvane::cli
