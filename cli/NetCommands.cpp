// net: the multiplayer session (hosting, connected, in a room, its slot) and
// the remote copies; net wait: play on in real time until the session reaches
// a state, so that scripts on several machines (or processes) meet.

#include <chrono>
#include <iostream>
#include <string>
#include <vector>

#include "cli/Commands.h"
#include "cli/Driver.h"
#include "cli/Numbers.h"
#include "engine/Engine.h"
#include "engine/core/Platform.h"
#include "engine/render/Light.h"
#include "game/garage/CarCode.h"
#include "game/net/AccessorySlots.h"
#include "game/net/localhost.h"

namespace tollvane::cli {

using namespace engine;

namespace {

// Looked up afresh on each call, since the session belongs to the scene and can be gone after a
// frame.
varnel::localhost* Session() { return FindObjectOfType<varnel::localhost>(); }

// The model fitted on a mount, without the copy suffix; "-" for none.
std::string ModelOn(Transform* mount) {
    if (!mount) return "-";
    for (Transform* c : mount->children()) {
        // A child marked for destruction may still hang on the mount, so it is skipped in favour
        // of the next one.
        if (c->gameObject()->markedForDestroy()) continue;
        std::string name = c->gameObject()->name();
        const std::string suffix = "(Clone)";
        if (name.size() > suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0)
            name.erase(name.size() - suffix.size());
        return name;
    }
    return "-";
}

// "Kind:Model,..." over the replicated kinds, in slot order.
std::string Accessories(GameObject* copy) {
    auto* code = copy->GetComponent<CarCode>();
    if (!code) return "-";
    std::string out;
    for (AccessoryKind kind : varnel::kSlotKinds) {
        const CarCode::KindRow& row = CarCode::Row(kind);
        // A kind with several mounts is represented by its first; an empty list gives null, which
        // ModelOn prints as "-".
        Transform* mount = row.isArray() ? ((code->_position.*row.mounts).empty()
                                                ? nullptr
                                                : (code->_position.*row.mounts).front().get())
                                         : (code->_position.*row.mount).get();
        // Each kind gets an entry even when nothing is fitted, so positions in the list stay
        // fixed.
        out += (out.empty() ? "" : ",") + std::string(KeyName(kind)) + ":" + ModelOn(mount);
    }
    return out;
}

// One digit per lamp of the truck's rig: 1 lit, 0 dark.
std::string Lights(GameObject* copy) {
    auto* code = copy->GetComponent<CarCode>();
    if (!code) return "-";
    std::string out;
    // A missing lamp counts as dark and still takes its digit, so digits keep matching lamp
    // indices: intensities 0, 2 and a missing lamp give "010".
    for (const auto& l : code->_lensFlare) out += (l && l->intensity != 0) ? '1' : '0';
    return out.empty() ? "-" : out;
}

// Counts the mirrored objects that carry a CarCode, over all slots; entries whose object is gone
// and copies of other things are left out. This is the number that `net wait trucks N` compares.
std::size_t TruckCopies(const varnel::localhost& s) {
    std::size_t n = 0;
    for (const auto& slot : s.OnlineObjs)
        for (const auto& [key, c] : slot)
            if (GameObject* go = c.object.get(); go && go->GetComponent<CarCode>()) ++n;
    return n;
}

void Print(varnel::localhost& s) {
    const int slot = s.ownSlot();
    std::cout << "net hosting=" << fmt::Bool(varnel::localhost::hosted()) << " connected=" << fmt::Bool(s.connected())
              << " room=" << fmt::Bool(s.joined()) << " slot=" << (slot < 0 ? std::string("none") : std::to_string(slot))
              << " address=" << varnel::localhost::computername << ":" << s.port << "\n";
    for (int i = 0; i < varnel::localhost::kSlots; ++i) {
        for (const auto& [key, c] : s.OnlineObjs[static_cast<std::size_t>(i)]) {
            GameObject* go = c.object.get();
            if (!go) continue;
            // As an unsigned index, a negative value would become a huge one, so the single
            // comparison with the size covers both ends. An unknown template prints as "?" and
            // does not hide the copy.
            const auto t = static_cast<std::size_t>(c.basegobj);
            GameObject* templ = t < s.basesGs.size() ? s.basesGs[t].get() : nullptr;
            std::cout << "net copy slot=" << i << " key=" << key << " template=" << (templ ? templ->name() : "?")
                      << " position=" << fmt::Vec(go->transform()->position(), 2)
                      << " shown=" << fmt::Bool(go->activeSelf()) << " accessories=" << Accessories(go)
                      << " lights=" << Lights(go) << "\n";
        }
    }
    // The lines above end in a plain newline, so one flush here hands the whole report to a reader
    // at once.
    std::cout.flush();
}

// The session guard comes first, and the waits' arguments depend on one another,
// so `net` reads its arguments itself.
bool Net(Driver& d, const std::vector<std::string>& a, std::string& err) {
    varnel::localhost* s = Session();
    if (!s) {
        err = "no multiplayer session in this scene (scene Multiplayer)";
        return false;
    }
    if (a.empty()) {
        Print(*s);
        return true;
    }
    if (a[0] != "wait") {
        err = "net takes nothing, or wait [room | trucks N] [SECONDS]";
        return false;
    }
    // `at` is the index where the time-out may stand: 1 after `wait`, 2 after `room`, 3 after
    // `trucks N`.
    std::size_t at = 1;
    // -1 means no count was asked for; 0 is a real condition, met when no remote truck is left.
    int trucks = -1;
    bool room = false;
    if (a.size() > 1 && a[1] == "room") {
        room = true;
        at = 2;
    } else if (a.size() > 1 && a[1] == "trucks") {
        if (a.size() < 3 || !ParseInt(a[2], trucks, 0, 19 * 256)) {
            err = "net wait trucks takes a number of trucks";
            return false;
        }
        at = 3;
    }
    const bool condition = room || trucks >= 0;
    float seconds = 30;
    // Refuses extra words, a time that does not parse, and a plain wait without a time. `wait
    // room` has 2 words with `at` 2 and keeps the 30 seconds; `wait 5` has 2 words with `at` 1 and
    // reads 5; `wait` alone is refused.
    if (a.size() > at + 1 || (a.size() == at + 1 && !ParseFloat(a[at], seconds, 0, 3600)) ||
        (!condition && a.size() != at + 1)) {
        err = "net wait takes room or trucks N and a time-out, or a time to play on, of 0 to 3600 seconds";
        return false;
    }
    // Without a condition this stays false, so the loop ends by its time limit. A session that has
    // vanished counts as not reached, and the wait goes on in case one appears. The truck count
    // must match exactly: more than N does not satisfy it.
    auto reached = [&] {
        varnel::localhost* now = Session();
        if (!now || !condition) return false;
        return room ? now->joined() : TruckCopies(*now) == static_cast<std::size_t>(trucks);
    };
    // Frames at the game's rate in real time, so the session's threads and peers keep pace.
    const auto frame = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(d.frameTime()));
    const auto start = Platform::Now();
    const auto limit = start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    auto next = start;
    // The condition is tested before the time, so a time-out of 0 still succeeds when the state
    // already holds.
    while (!reached()) {
        if (Platform::Now() >= limit) {
            // For a plain wait, running out of time is the success.
            if (!condition) return true;
            err = "net wait: not reached within " + fmt::Fixed(seconds, 1) + " s";
            return false;
        }
        // Once the game has quit, Frames steps nothing more and the state could not be reached, so
        // the wait fails at once.
        if (Application::quitRequested()) {
            err = "net wait: the game quit";
            return false;
        }
        d.Frames(1);
        // Deadlines advance by a fixed step from the start rather than from the current time, so
        // one slow frame does not push back those after it. At 60 fps the third is due 50 ms after
        // the start.
        next += frame;
        Platform::SleepUntil(next);
    }
    return true;
}

}  // namespace

std::vector<Command> NetCommands(Driver& d) {
    return {
        {"net", Pattern::Free(), "[wait [room|trucks N] [SECONDS]]",
         "print the multiplayer session and every remote copy; wait: play on in real time for SECONDS, or until in a "
         "room or N remote trucks are mirrored (time-out SECONDS, default 30)",
         [&d](const Args& a, std::string& err) { return Net(d, a.words(), err); }},
    };
}

}  // namespace tollvane::cli
