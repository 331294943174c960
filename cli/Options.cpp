/*
 * Matches the arguments after a command against a list of options and hands each value to its
 * option's reader, which stores it through what it captured, so values read before a refusal stay
 * stored.
 */
#include "cli/Options.h"

#include "cli/Numbers.h"

namespace tollvane::cli {

OptionsRead ReadOptions(const std::vector<std::string>& args, std::size_t from, const std::vector<Option>& options,
                        const std::string& hint, std::string& error) {
    // Runs before any reader does, so help wins over a bad option given earlier. Values are looked
    // at too: --script -h gives Help.
    for (std::size_t i = from; i < args.size(); ++i)
        if (args[i] == "--help" || args[i] == "-h") return OptionsRead::Help;
    for (std::size_t i = from; i < args.size(); ++i) {
        const Option* option = nullptr;
        for (const Option& o : options)
            if (o.name == args[i]) option = &o;
        if (!option) {
            error = "unknown option '" + args[i] + "' (try " + hint + ")";
            return OptionsRead::Refused;
        }
        if (i + 1 >= args.size()) {
            error = args[i] + " needs a value (try " + hint + ")";
            return OptionsRead::Refused;
        }
        // The ++i consumes the value: for play --fps 30, i goes from 1 to 2 here and the loop ends
        // at 3.
        if (!option->read(args[++i], error)) return OptionsRead::Refused;
    }
    return OptionsRead::Ok;
}

Option FpsOption(int& fps) {
    return {"--fps", [&fps](const std::string& v, std::string& error) {
                if (ParseInt(v, fps, 1, 1000)) return true;
                error = "--fps takes a whole number from 1 to 1000";
                return false;
            }};
}

}  // namespace tollvane::cli
