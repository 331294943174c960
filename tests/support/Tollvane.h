#pragma once
// Runs the built `tollvane` program on a profile folder and a script file, to its end.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "tests/support/Process.h"

namespace testing_support {

struct PlayRun {
    int status = -1;  // exit status (-1 when a signal or the time-out ended it)
    std::string out;  // standard output
    std::string err;  // the log (standard error)
};

inline std::filesystem::path TollvaneBinary() { return std::filesystem::path(TOLLVANE_BINARY_DIR) / "tollvane"; }

// `tollvane host --bind 127.0.0.1 --port 0`, waited for until it listens: `port` is the port it
// took, 0 when it did not say within 10 s that it listens (its output tells why).
inline std::unique_ptr<Process> StartHost(std::uint16_t& port) {
    auto host = Process::Start({TollvaneBinary().string(), "host", "--bind", "127.0.0.1", "--port", "0"});
    port = 0;
    const std::string prefix = "listening on 127.0.0.1:";
    if (host->WaitFor("\n", std::chrono::seconds(10)) && host->Out().rfind(prefix, 0) == 0)
        port = static_cast<std::uint16_t>(std::stoi(host->Out().substr(prefix.size())));
    return host;
}

// `tollvane play --profile PROFILE --script SCRIPT`; the log is also kept in LOG (next to the profile when empty).
inline PlayRun RunTollvane(const std::filesystem::path& profile, const std::filesystem::path& script,
                           std::filesystem::path log = {}) {
    if (log.empty()) log = profile.parent_path() / (profile.filename().string() + ".log");
    ProcessOptions o;
    o.pipeInput = false;
    auto p = StartTollvane(profile, {"--script", script.string()}, o);
    const Exit e = p->Wait(std::chrono::minutes(4));
    std::ofstream(log, std::ios::binary) << e.err;
    return PlayRun{e.code, e.out, e.err};
}

// The same with the script given as text, written next to the profile as NAME.txt.
inline PlayRun RunTollvaneScript(const std::filesystem::path& profile, const std::string& name,
                                 const std::string& script) {
    const auto file = profile.parent_path() / (name + ".txt");
    std::ofstream(file) << script;
    return RunTollvane(profile, file, profile.parent_path() / (name + ".log"));
}

}  // namespace testing_support
