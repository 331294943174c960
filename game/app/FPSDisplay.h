#pragma once
// The frame-rate overlay: a draggable immediate-mode window with the mean of
// the per-frame rates since the last update, coloured by the rate.

#include <cstdint>
#include <optional>
#include <string>

#include "engine/core/Behaviour.h"
#include "engine/math/Math.h"
#include "engine/ui/GUI.h"

class FPSDisplay : public engine::Behaviour {
public:
    engine::Rect startRect{10, 10, 220, 90};  // the window's place and size; follows a drag
    bool updateColor = true;                 // colour by the rate; false draws white
    bool allowDrag = true;
    float frequency = 0.5f;                  // seconds of game time between updates
    std::int32_t nbDecimal = 1;              // decimals shown, clamped to 0..10
    float accum = 0;                         // sum of the per-frame rates since the last update
    std::int32_t frames = 0;                 // frames counted since the last update
    engine::Color color{1, 1, 1, 1};         // the colour chosen at the last update
    std::string sFPS;                        // the rate as shown
    std::optional<engine::GUIStyle> style;   // made on the first GUI pass
    float fps = 0;                           // the rate of the last update

    // The rate of the last update.
    float GetFps() const { return fps; }
    // The rate shown with `decimals` (clamped to 0..10), as the overlay formats it.
    static std::string Format(float value, std::int32_t decimals);
    // The overlay's colour for a rate.
    static engine::Color ColorFor(float value);
    // The overlay's colour for a rate as it is shown with `decimals`.
    static engine::Color ColorFor(float value, std::int32_t decimals);
    // The colour for the rate that `shown` (a text Format made) reads as.
    static engine::Color ColorOfShown(const std::string& shown);

    // Starts the update routine (its first update happens at once).
    void Start() override;
    // Counts the frame's rate, scaled by the time scale.
    void Update() override;
    // Draws the window.
    void OnGUI() override;

private:
    void Refresh();
};
