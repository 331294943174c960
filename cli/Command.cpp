/*
 * Checks typed arguments against patterns and wraps the handlers that need the player's truck.
 * Pattern::Match tries its forms in order through MatchForm, which tests the words with Fits and
 * writes texts and values straight into the caller's Args. A handler can then read a slot by its
 * index without parsing the word again.
 */
#include "cli/Command.h"

#include <utility>

#include "cli/Numbers.h"
#include "engine/vehicle/Rovan_CarControllerV3.h"
#include "engine/vehicle/Rovan_SceneManager.h"

namespace tollvane::cli {

namespace {

// Whether `word` fits a slot that is not Text; a number slot's value goes to `whole` or `value`.
bool Fits(const Slot& slot, const std::string& word, long long& whole, double& value) {
    switch (slot.kind) {
        case Slot::Kind::Word:
        case Slot::Kind::Text:
            return true;
        case Slot::Kind::OneOf:
            for (const auto& w : slot.words)
                if (w == word) return true;
            return false;
        case Slot::Kind::Whole:
            return ParseWhole(word, whole, slot.wholeLo, slot.wholeHi);
        case Slot::Kind::Float: {
            // ParseFloat writes a float; widening it to double loses nothing, so Args::single
            // gives the same float back.
            float v = 0;
            if (!ParseFloat(word, v, static_cast<float>(slot.lo), static_cast<float>(slot.hi))) return false;
            value = v;
            return true;
        }
        case Slot::Kind::Double:
            return ParseDouble(word, value, slot.lo, slot.hi);
    }
    return false;
}

// Fills the slots' texts and values when `words` fit `form`: the slots before a Text slot take the
// first words, the slots after it the last ones, and the Text slot what is left.
bool MatchForm(const std::vector<Slot>& form, const std::vector<std::string>& words, std::vector<std::string>& texts,
               std::vector<long long>& wholes, std::vector<double>& values) {
    // An index of form.size() means that the form has no Text slot.
    std::size_t text = form.size();
    for (std::size_t i = 0; i < form.size(); ++i)
        if (form[i].kind == Slot::Kind::Text) text = i;
    const std::size_t fixed = form.size() - (text < form.size() ? 1 : 0);
    // This length check keeps words[at] in range below. For a form of one Whole slot and Text(1),
    // the words "3 a b" give fixed 1 and textWords 2, so the texts become "3" and "a b". The word
    // "3" alone is refused, as two are needed.
    if (text == form.size() ? words.size() != fixed : words.size() < fixed + form[text].least) return false;
    const std::size_t textWords = words.size() - fixed;
    // An earlier form of the same pattern may have left values here before it failed, so each try
    // starts from cleared entries, one for each slot.
    texts.assign(form.size(), {});
    wholes.assign(form.size(), 0);
    values.assign(form.size(), 0.0);
    std::size_t at = 0;
    for (std::size_t i = 0; i < form.size(); ++i) {
        if (i == text) {
            for (std::size_t k = 0; k < textWords; ++k) texts[i] += (k ? " " : "") + words[at + k];
            at += textWords;
            continue;
        }
        if (!Fits(form[i], words[at], wholes[i], values[i])) return false;
        texts[i] = words[at++];
    }
    return true;
}

}  // namespace

Slot Slot::OneOf(std::initializer_list<const char*> words) {
    Slot s;
    s.kind = Kind::OneOf;
    for (const char* w : words) s.words.emplace_back(w);
    return s;
}

// The bounds have long long fields of their own because a double cannot hold every whole number
// beyond 2 to the power 53.
Slot Slot::Whole(long long lo, long long hi) {
    Slot s;
    s.kind = Kind::Whole;
    s.wholeLo = lo;
    s.wholeHi = hi;
    return s;
}

Slot Slot::Float(float lo, float hi) { return Range(Kind::Float, lo, hi); }
Slot Slot::Double(double lo, double hi) { return Range(Kind::Double, lo, hi); }

Slot Slot::Range(Kind kind, double lo, double hi) {
    Slot s;
    s.kind = kind;
    s.lo = lo;
    s.hi = hi;
    return s;
}

// With a least of 0 the slot may take no words, and its text is then empty.
Slot Slot::Text(std::size_t least) {
    Slot s;
    s.kind = Kind::Text;
    s.least = least;
    return s;
}

Pattern::Pattern(std::vector<Slot> form, std::string takes) : forms_{std::move(form)}, takes_(std::move(takes)) {}

// The order of the forms matters to handlers, which see it as Args::form(): Drive relies on "off"
// being form 1.
Pattern Pattern::Forms(std::vector<std::vector<Slot>> forms, std::string takes) {
    Pattern p;
    p.forms_ = std::move(forms);
    p.takes_ = std::move(takes);
    return p;
}

// Match fills only the words and the form number for such a pattern, so its handler must read
// words() and not text(i) or the number slots.
Pattern Pattern::Free() {
    Pattern p;
    p.free_ = true;
    return p;
}

// After a false return `out` may be partly filled and must not be used.
bool Pattern::Match(const std::vector<std::string>& words, const std::string& name, Args& out,
                    std::string& error) const {
    out.words_ = words;
    if (free_) {
        out.form_ = 0;
        return true;
    }
    for (std::size_t f = 0; f < forms_.size(); ++f)
        if (MatchForm(forms_[f], words, out.texts_, out.wholes_, out.values_)) {
            out.form_ = static_cast<int>(f);
            return true;
        }
    error = name + " takes " + (takes_.empty() ? "no arguments" : takes_);
    return false;
}

const char* const kNoPlayerTruck = "no player truck";

Rovan_CarControllerV3* PlayerTruck() {
    Rovan_SceneManager* m = Rovan_SceneManager::Instance();
    return m ? m->activePlayerVehicle.get() : nullptr;
}

// The truck is looked up on each run, not when the command table is built, so a change of vehicle
// between two commands is followed.
Run OnPlayerTruck(TruckRun run) {
    return [run = std::move(run)](const Args& args, std::string& error) {
        Rovan_CarControllerV3* truck = PlayerTruck();
        if (!truck) {
            error = kNoPlayerTruck;
            return false;
        }
        return run(*truck, args, error);
    };
}

}  // namespace tollvane::cli
