#pragma once
// The `tollvane` program: `tollvane play`, `tollvane host` and the help.

#include <string>
#include <vector>

namespace tollvane::cli {

int Main(int argc, char** argv);
// `tollvane host ...`: hosts multiplayer rooms headless (args[0] is "host").
int HostMain(const std::vector<std::string>& args);

}  // namespace tollvane::cli
