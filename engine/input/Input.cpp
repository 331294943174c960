#include "engine/input/Input.h"

#include <array>
#include <cctype>
#include <vector>

#include "engine/core/World.h"

namespace engine {

namespace {
constexpr std::size_t kCount = static_cast<std::size_t>(KeyCode::Count);
struct State {
    std::array<bool, kCount> held{};
    std::array<bool, kCount> down{};
    std::array<bool, kCount> up{};
    enum class Action { Press, Release, Tap };
    std::vector<std::pair<KeyCode, Action>> queued;  // applied at the start of the next frame
    std::vector<KeyCode> releaseNext;                // tapped keys, released one frame after their press
};
State& S() {
    static State s;
    return s;
}
std::size_t I(KeyCode k) { return static_cast<std::size_t>(k); }

const std::array<const char*, kCount>& Names() {
    static const std::array<const char*, kCount> n = {
        "None", "A", "B", "C", "D", "E", "F", "G", "H", "I", "J", "K", "L", "M", "N", "O", "P", "Q", "R", "S", "T",
        "U", "V", "W", "X", "Y", "Z", "0", "1", "2", "3", "4", "5", "6", "7", "8", "9", "F1", "F2", "F3", "F4", "F5",
        "F6", "F7", "F8", "F9", "F10", "F11", "F12", "Space", "Return", "Escape", "Tab", "Backspace", "LeftShift",
        "RightShift", "LeftControl", "RightControl", "Up", "Down", "Left", "Right"};
    return n;
}

// The keys of the frame: what went down and up since the last one.
void NewFrame() {
    State& s = S();
    s.down.fill(false);
    s.up.fill(false);
    auto release = std::move(s.releaseNext);
    s.releaseNext.clear();
    for (KeyCode k : release)
        if (s.held[I(k)]) {
            s.held[I(k)] = false;
            s.up[I(k)] = true;
        }
    auto q = std::move(s.queued);
    s.queued.clear();
    for (auto [k, action] : q) {
        if (k == KeyCode::None || k == KeyCode::Count) continue;
        const bool pressed = action != State::Action::Release;
        if (pressed && !s.held[I(k)]) {
            s.held[I(k)] = true;
            s.down[I(k)] = true;
        } else if (!pressed && s.held[I(k)]) {
            s.held[I(k)] = false;
            s.up[I(k)] = true;
        }
        // A tap is held for exactly one frame, whether or not the key was already down.
        if (action == State::Action::Tap) s.releaseNext.push_back(k);
    }
}

// The keys' part in the world's frame.
class KeyFrame : public WorldModule {
public:
    void OnReadInput() override { NewFrame(); }
    void OnReset() override { S() = State{}; }
};

// Until a first key is pressed every frame's state is empty: the module joins
// the world then (on the main thread, which drives the keys).
void Queue(KeyCode k, State::Action action) {
    static const bool joined = [] {
        static KeyFrame module;
        World::Get().AddModule(&module);
        return true;
    }();
    (void)joined;
    S().queued.emplace_back(k, action);
}

}  // namespace

bool Input::GetKeyDown(KeyCode k) { return I(k) < kCount && S().down[I(k)]; }
bool Input::GetKey(KeyCode k) { return I(k) < kCount && S().held[I(k)]; }
bool Input::GetKeyUp(KeyCode k) { return I(k) < kCount && S().up[I(k)]; }

void Input::PressKey(KeyCode k) { Queue(k, State::Action::Press); }
void Input::ReleaseKey(KeyCode k) { Queue(k, State::Action::Release); }
void Input::TapKey(KeyCode k) { Queue(k, State::Action::Tap); }

std::optional<KeyCode> Input::KeyFromName(const std::string& name) {
    const auto& n = Names();
    // Starts at 1 so that "None" is not accepted as a key. Case is ignored: "f11" finds F11.
    for (std::size_t i = 1; i < kCount; ++i) {
        std::string a = n[i], b = name;
        for (auto& c : a) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        for (auto& c : b) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (a == b) return static_cast<KeyCode>(i);
    }
    // The alias matches these two spellings only.
    if (name == "Enter" || name == "enter") return KeyCode::Return;
    return std::nullopt;
}
std::string Input::NameOf(KeyCode k) { return I(k) < kCount ? Names()[I(k)] : std::string(); }

}  // namespace engine
