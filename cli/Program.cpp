// `tollvane play`: the options, the checks at start (the script, the profile
// folder, its preferences) and the run; `tollvane --help`.

#include "cli/Program.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>

#include "cli/Commands.h"
#include "cli/Driver.h"
#include "cli/Options.h"
#include "cli/Signals.h"
#include "content/Game.h"
#include "engine/Engine.h"
#include "engine/prefs/PlayerPrefs.h"

namespace tollvane::cli {

using namespace engine;

namespace {

// Main prints the Driver's command list straight after this text, so it has to end with the
// Commands heading and a line break. The limits named here are copies: the 1 to 1000 of --fps is
// enforced in FpsOption.
const char* kUsage =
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
    "SIGHUP quit the game as 'quit' does. A pause or quit whose save failed answers\n"
    "with its error line. Exit status: 0; 1 when a command failed, standard output\n"
    "could not be written, or the last save of the preferences failed (a later save\n"
    "that succeeds makes good an earlier one that failed); 2 when the program could\n"
    "not start (options, script, profile folder, a preferences file it cannot read,\n"
    "which is then left as it is).\n"
    "\n"
    "Numbers are plain decimal: digits, with a leading '-' for a negative value and,\n"
    "where a fraction is allowed, a '.' and digits (250, -1, 0.5); no '+', exponent\n"
    "or hexadecimal. A command refuses any argument it does not take.\n"
    "\n"
    "Commands:\n";

// Why the program cannot keep its preferences in `dir`, or empty when it can:
// the folder is made when missing, must be a folder, and a file must be creatable in it.
std::string ProfileProblem(const std::filesystem::path& dir) {
    // The error_code overloads report a failure through ec instead of throwing, so Main gets a
    // text to print and not an exception.
    std::error_code ec;
    const auto st = std::filesystem::status(dir, ec);
    if (std::filesystem::exists(st) && !std::filesystem::is_directory(st))
        return "the profile folder '" + dir.string() + "' is not a folder";
    // Missing parents are made as well: a/b/c works when only a exists.
    if (!std::filesystem::exists(st)) {
        std::filesystem::create_directories(dir, ec);
        if (ec) return "cannot make the profile folder '" + dir.string() + "': " + ec.message();
    }
    // The process id in the name keeps two programs starting on one folder from colliding on the
    // probe. O_EXCL makes open fail when the name is already taken, so the unlink below removes
    // only a file made here.
    const auto probe = dir / (".write-test-" + std::to_string(::getpid()));
    const int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) return "cannot write in the profile folder '" + dir.string() + "': " + std::strerror(errno);
    ::close(fd);
    ::unlink(probe.c_str());
    // status follows symbolic links, so a link to a regular file passes, while a folder under this
    // name is refused before the game runs. A missing file passes too, as a new profile has none
    // yet.
    const auto file = dir / PlayerPrefs::kFileName;
    const auto fst = std::filesystem::status(file, ec);
    if (std::filesystem::exists(fst) && !std::filesystem::is_regular_file(fst))
        return "'" + file.string() + "' is not a file, so the preferences cannot be saved";
    return {};
}

}  // namespace

// Works in stages: arguments, advertising mode, signals, script, profile folder, preferences, then
// the scenes and the run. A stage that fails writes its reason to standard error and returns 2
// before a scene is loaded. argc must be at least 1, since the arguments are copied from argv + 1
// on.
int Main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty() || args[0] == "--help" || args[0] == "-h" || args[0] == "help") {
        // The command list comes from a Driver, so one is made with default options after the game
        // is registered, as for a run; no scene is loaded here.
        content::RegisterGame();
        Driver d(Options{});
        std::cout << kUsage << d.Help();
        // The same text serves as answer and as refusal: tollvane --help returns 0, a bare
        // tollvane returns 2.
        return args.empty() ? 2 : 0;
    }
    if (args[0] == "host") return HostMain(args);
    if (args[0] != "play") {
        std::cerr << "tollvane: unknown command '" << args[0] << "' (try tollvane --help)\n";
        return 2;
    }
    Options o;
    std::string ads;  // scripted advertising outcomes; empty: $TOLLVANE_ADS, else "ok"
    // The readers write into o and ads by reference, so both must live until ReadOptions returns.
    // Each reader overwrites what was there, so an option given twice keeps its last value.
    const std::vector<Option> options{
        {"--profile",
         [&](const std::string& v, std::string& error) {
             // Most often an unset variable: playing on the default profile instead would save over it.
             if (v.empty()) {
                 error = "--profile needs a folder, not an empty name";
                 return false;
             }
             o.profile = v;
             return true;
         }},
        {"--script",
         [&](const std::string& v, std::string& error) {
             // An unset variable would read the commands from standard input instead.
             if (v.empty()) {
                 error = "--script needs a file, not an empty name";
                 return false;
             }
             o.script = v;
             return true;
         }},
        FpsOption(o.fps),
        {"--ads",
         [&](const std::string& v, std::string& error) {
             // An unset variable would fall back to $TOLLVANE_ADS or "ok" unseen.
             if (v.empty()) {
                 error = "--ads needs a mode, not an empty name";
                 return false;
             }
             ads = v;
             return true;
         }},
    };
    std::string error;
    switch (ReadOptions(args, 1, options, "tollvane --help", error)) {
        case OptionsRead::Help: {
            // Enters Main again as if --help had been the only argument, which prints the help and
            // returns 0. The array is needed because argv holds char*, and a string literal does
            // not convert to that.
            char help[] = "--help";
            char* helpArgs[] = {argv[0], help};
            return Main(2, helpArgs);
        }
        case OptionsRead::Refused:
            std::cerr << "tollvane: " << error << "\n";
            return 2;
        case OptionsRead::Ok:
            break;
    }
    // The option outranks the variable: --ads ok gives ok even with TOLLVANE_ADS=no-fill.
    if (ads.empty())
        if (const char* e = std::getenv("TOLLVANE_ADS")) ads = e;
    // True only for commands typed at a terminal: --script makes it false even there, and so does
    // standard input from a pipe or a file. It settles both what ConfigureAds is told and which
    // loop runs below.
    const bool interactive = o.script.empty() && ::isatty(STDIN_FILENO);
    if (std::string err; !ConfigureAds(ads, !interactive, err)) {
        std::cerr << "tollvane: " << err << "\n";
        return 2;
    }
    // From here on SIGINT, SIGTERM and SIGHUP are recorded and no longer end the process at once,
    // so one that arrives while the scene loads waits in QuitSignal.
    InstallQuitSignals();
    int scriptFd = STDIN_FILENO;
    if (!o.script.empty()) {
        // fstat looks at the descriptor already open and not at the path again, so the file that
        // is checked is the file RunFd reads.
        scriptFd = ::open(o.script.c_str(), O_RDONLY | O_CLOEXEC);
        struct stat st {};
        if (scriptFd < 0 || ::fstat(scriptFd, &st) != 0) {
            std::cerr << "tollvane: cannot read script '" << o.script << "': " << std::strerror(errno) << "\n";
            return 2;
        }
        // A folder can be opened read-only without an error, so the type has to be tested;
        // terminals and other devices are refused here as well.
        if (!S_ISREG(st.st_mode) && !S_ISFIFO(st.st_mode)) {
            std::cerr << "tollvane: the script '" << o.script << "' is not a regular file or a pipe\n";
            return 2;
        }
    }
    const std::filesystem::path profile =
        o.profile.empty() ? PlayerPrefs::DefaultProfileDir() : std::filesystem::path(o.profile);
    // Checked before the game starts, so that a folder that cannot be written to is reported now
    // and not at the first save.
    if (const std::string problem = ProfileProblem(profile); !problem.empty()) {
        std::cerr << "tollvane: " << problem << "\n";
        return 2;
    }
    // A preferences file that cannot be read stops the program here, before a scene or the Flush
    // at the end could write over it.
    if (std::string err; !PlayerPrefs::Open(profile, &err)) {
        std::cerr << "tollvane: " << err << "\n";
        return 2;
    }
    // Registration has to come before LoadSceneNow: index 0 is the first scene that RegisterGame
    // registers.
    content::RegisterGame();
    Driver d(o);
    SceneManager::LoadSceneNow(0);
    // At a terminal the game runs on the wall clock; a script or piped input steps frames only by its commands.
    const int status = interactive ? d.RunInteractive(STDIN_FILENO) : d.RunFd(scriptFd);
    if (!PlayerPrefs::Flush()) std::cerr << "tollvane: " << SaveFailure() << "\n";
    return status;
}

}  // namespace tollvane::cli
