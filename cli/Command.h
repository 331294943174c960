#pragma once
// A command of the `tollvane` driver as data: its name, the arguments it takes
// (a pattern the driver checks before the command runs, writing the error line
// itself), its help text and its handler. The command sets (cli/*Commands.cpp)
// are tables of these.

#include <cstddef>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

class Rovan_CarControllerV3;

namespace tollvane::cli {

// One place in an argument pattern.
struct Slot {
    enum class Kind {
        Word,    // any one word
        OneOf,   // one of `words`
        Whole,   // a whole number within [lo, hi]
        Float,   // a number within [lo, hi], read as a float
        Double,  // a number within [lo, hi], read as a double
        Text,    // the words left over (at least `least`), joined by single spaces
    };
    Kind kind = Kind::Word;
    std::vector<std::string> words;
    double lo = 0, hi = 0;
    long long wholeLo = 0, wholeHi = 0;
    std::size_t least = 0;

    static Slot Word() { return {}; }
    static Slot OneOf(std::initializer_list<const char*> words);
    static Slot Whole(long long lo, long long hi);
    static Slot Float(float lo = -1e30f, float hi = 1e30f);
    static Slot Double(double lo, double hi);
    static Slot Text(std::size_t least);

private:
    static Slot Range(Kind kind, double lo, double hi);
};

// The arguments as a pattern read them: which form matched, and each slot's value.
class Args {
public:
    // Every argument as typed.
    const std::vector<std::string>& words() const { return words_; }
    // The form that matched (0 for a pattern of one form).
    int form() const { return form_; }
    // Slot i's words (a Text slot's joined), and its value for the number slots.
    const std::string& text(std::size_t i) const { return texts_.at(i); }
    long long whole(std::size_t i) const { return wholes_.at(i); }
    float single(std::size_t i) const { return static_cast<float>(values_.at(i)); }
    double number(std::size_t i) const { return values_.at(i); }

private:
    friend class Pattern;
    std::vector<std::string> words_;
    int form_ = -1;
    std::vector<std::string> texts_;
    std::vector<long long> wholes_;
    std::vector<double> values_;
};

// The arguments a command takes: one or more forms (lists of slots, at most one
// Text slot in each), tried in order, and what the command takes in words for
// the error line "NAME takes ...". The empty pattern takes no arguments.
class Pattern {
public:
    Pattern() = default;
    Pattern(std::vector<Slot> form, std::string takes);
    static Pattern Forms(std::vector<std::vector<Slot>> forms, std::string takes);
    // The handler reads the arguments itself (their check needs what the game holds).
    static Pattern Free();

    // True with `out` filled when `words` fit a form; otherwise false with the error line.
    bool Match(const std::vector<std::string>& words, const std::string& name, Args& out, std::string& error) const;

private:
    bool free_ = false;
    std::vector<std::vector<Slot>> forms_{{}};
    std::string takes_;
};

using Run = std::function<bool(const Args& args, std::string& error)>;

struct Command {
    std::string name;
    Pattern takes;      // checked before `run`
    std::string usage;  // the arguments in the help ("N", "T B S | off"); empty when none
    std::string help;   // what it does; a line break continues it under the first line
    Run run;
};

// The player's truck, or null when the scene has none.
Rovan_CarControllerV3* PlayerTruck();
// The answer of a command that needs the player's truck when there is none.
extern const char* const kNoPlayerTruck;
// A handler that runs only with the player's truck, and is handed it.
using TruckRun = std::function<bool(Rovan_CarControllerV3& truck, const Args& args, std::string& error)>;
Run OnPlayerTruck(TruckRun run);

}  // namespace tollvane::cli
