#pragma once
// Runs the built `tollvane` program on a profile folder and a script file.

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace testing_support {

struct PlayRun {
    int status = -1;
    std::string out;  // standard output
    std::string err;  // the log (standard error)
};

inline std::filesystem::path TollvaneBinary() { return std::filesystem::path(TOLLVANE_BINARY_DIR) / "tollvane"; }

// `tollvane play --profile PROFILE --script SCRIPT`; the log goes to LOG (next to the profile when empty).
inline PlayRun RunTollvane(const std::filesystem::path& profile, const std::filesystem::path& script,
                           std::filesystem::path log = {}) {
    if (log.empty()) log = profile.parent_path() / (profile.filename().string() + ".log");
    const std::string cmd = "'" + TollvaneBinary().string() + "' play --profile '" + profile.string() +
                            "' --script '" + script.string() + "' 2>'" + log.string() + "'";
    PlayRun r;
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return r;
    std::array<char, 4096> buf{};
    std::size_t n = 0;
    while ((n = fread(buf.data(), 1, buf.size(), p)) > 0) r.out.append(buf.data(), n);
    r.status = pclose(p);
    std::stringstream ss;
    ss << std::ifstream(log).rdbuf();
    r.err = ss.str();
    return r;
}

// The same with the script given as text, written next to the profile as NAME.txt.
inline PlayRun RunTollvaneScript(const std::filesystem::path& profile, const std::string& name,
                                 const std::string& script) {
    const auto file = profile.parent_path() / (name + ".txt");
    std::ofstream(file) << script;
    return RunTollvane(profile, file, profile.parent_path() / (name + ".log"));
}

}  // namespace testing_support
