#pragma once
// Keyboard input, polled per frame: a key went down, is held, or went up this frame.
// The keys take a hand in the world's frame as one of its modules: the state of
// a frame is made at its input phase, and a world reset lets every key go.

#include <optional>
#include <string>

namespace engine {

enum class KeyCode {
    None,
    A, B, C, D, E, F, G, H, I, J, K, L, M, N, O, P, Q, R, S, T, U, V, W, X, Y, Z,
    Alpha0, Alpha1, Alpha2, Alpha3, Alpha4, Alpha5, Alpha6, Alpha7, Alpha8, Alpha9,
    F1, F2, F3, F4, F5, F6, F7, F8, F9, F10, F11, F12,
    Space, Return, Escape, Tab, Backspace, LeftShift, RightShift, LeftControl, RightControl,
    UpArrow, DownArrow, LeftArrow, RightArrow,
    Count
};

class Input {
public:
    static bool GetKeyDown(KeyCode k);
    static bool GetKey(KeyCode k);
    static bool GetKeyUp(KeyCode k);

    // The driver's side: changes take effect at the start of the next frame.
    static void PressKey(KeyCode k);
    static void ReleaseKey(KeyCode k);
    static void TapKey(KeyCode k);  // down this frame, up the next

    static std::optional<KeyCode> KeyFromName(const std::string& name);  // "H", "F11", "Space"...
    static std::string NameOf(KeyCode k);
};

}  // namespace engine
