#include "engine/input/Input.h"

#include <array>
#include <vector>

namespace engine {

namespace {
constexpr std::size_t kCount = static_cast<std::size_t>(KeyCode::Count);
struct State {
    std::array<bool, kCount> held{};
    std::array<bool, kCount> down{};
    std::array<bool, kCount> up{};
    std::vector<std::pair<KeyCode, bool>> queued;  // key, pressed
    std::vector<KeyCode> releaseNext;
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
}  // namespace

bool Input::GetKeyDown(KeyCode k) { return S().down[I(k)]; }
bool Input::GetKey(KeyCode k) { return S().held[I(k)]; }
bool Input::GetKeyUp(KeyCode k) { return S().up[I(k)]; }

void Input::PressKey(KeyCode k) { S().queued.emplace_back(k, true); }
void Input::ReleaseKey(KeyCode k) { S().queued.emplace_back(k, false); }
void Input::TapKey(KeyCode k) {
    S().queued.emplace_back(k, true);
    S().releaseNext.push_back(k);
}

void Input::NewFrame() {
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
    for (auto [k, pressed] : q) {
        if (pressed && !s.held[I(k)]) {
            s.held[I(k)] = true;
            s.down[I(k)] = true;
        } else if (!pressed && s.held[I(k)]) {
            s.held[I(k)] = false;
            s.up[I(k)] = true;
        }
    }
}

void Input::Reset() { S() = State{}; }

std::optional<KeyCode> Input::KeyFromName(const std::string& name) {
    const auto& n = Names();
    for (std::size_t i = 1; i < kCount; ++i) {
        std::string a = n[i], b = name;
        for (auto& c : a) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        for (auto& c : b) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (a == b) return static_cast<KeyCode>(i);
    }
    if (name == "Enter" || name == "enter") return KeyCode::Return;
    return std::nullopt;
}
std::string Input::NameOf(KeyCode k) { return Names()[I(k)]; }

}  // namespace engine
