#pragma once
// The options of `tollvane play` and `tollvane host`: "--name VALUE" pairs,
// each handed to its option's reader, and --help (or -h) anywhere among them.

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace tollvane::cli {

struct Option {
    std::string name;  // "--fps"
    // Takes the value; false with `error` (the whole line after "tollvane: ") refuses it.
    std::function<bool(const std::string& value, std::string& error)> read;
};

enum class OptionsRead { Ok, Help, Refused };

// Reads args[from...] against `options`. Help when --help or -h is among them
// (nothing else is read then); Refused with `error` for an unknown option, a
// missing value or a value its reader refused. `hint` names the help to try.
OptionsRead ReadOptions(const std::vector<std::string>& args, std::size_t from, const std::vector<Option>& options,
                        const std::string& hint, std::string& error);

// --fps N, 1 to 1000: the frame rate of both programs.
Option FpsOption(int& fps);

}  // namespace tollvane::cli
