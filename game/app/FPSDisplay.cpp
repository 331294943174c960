#include "game/app/FPSDisplay.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "engine/core/Time.h"
#include "engine/ui/Screen.h"

using namespace engine;

std::string FPSDisplay::Format(float value, std::int32_t decimals) {
    // The clamp also keeps the text inside buf: the largest float has 39 integer digits, so with
    // sign, point and 10 decimals it takes 51 characters.
    const int d = std::clamp<std::int32_t>(decimals, 0, 10);
    if (std::isnan(value)) return "NaN";
    if (std::isinf(value)) return value > 0 ? "Infinity" : "-Infinity";
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*f", d, static_cast<double>(value));
    return buf;
}

Color FPSDisplay::ColorFor(float value) {
    if (value >= 30) return Color(0, 1, 0, 1);
    if (value > 10) return Color(1, 0, 0, 1);
    return Color(1, 235.0f / 255.0f, 4.0f / 255.0f, 1);  // also for a rate that is not a number
}

Color FPSDisplay::ColorFor(float value, std::int32_t decimals) { return ColorOfShown(Format(value, decimals)); }

Color FPSDisplay::ColorOfShown(const std::string& shown) {
    // The rate as the overlay shows it: 29.99998 shown as "30.0" is 30, and green.
    return ColorFor(static_cast<float>(std::strtod(shown.c_str(), nullptr)));
}

void FPSDisplay::Refresh() {
    // No frame counted yet (the update when the component starts): the rate is 0 until one is measured.
    fps = frames > 0 ? accum / static_cast<float>(frames) : 0.0f;
    sFPS = Format(fps, nbDecimal);
    color = ColorOfShown(sFPS);
    accum = 0;
    frames = 0;
}

void FPSDisplay::Start() {
    StartCoroutine([](FPSDisplay* self) -> Routine {
        for (;;) {
            self->Refresh();
            co_await WaitForSeconds{self->frequency};
        }
    }(this));
}

void FPSDisplay::Update() {
    frames += 1;
    // The frame's real length is never 0; at time scale 0 the frame counts as rate 0.
    accum += Time::timeScale / Time::unscaledDeltaTime;
}

void FPSDisplay::OnGUI() {
    if (!style) {
        GUIStyle s = GUI::skin().label;
        s.normal.textColor = Color(1, 1, 1, 1);
        s.alignment = TextAnchor::MiddleCenter;
        s.fontSize = 25;
        style = s;
    }
    GUI::color = updateColor ? color : Color(1, 1, 1, 1);
    startRect = GUI::Window(
        0, startRect,
        [this](int) {
            GUI::Label(Rect{0, 0, startRect.width, startRect.height}, sFPS, *style);
            if (allowDrag)
                GUI::DragWindow(Rect{0, 0, static_cast<float>(Screen::width), static_cast<float>(Screen::height)});
        },
        "");
}
