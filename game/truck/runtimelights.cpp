/*
 * Steps a counter through the projector modes, with button and key sharing the one counter.
 */
#include "game/truck/runtimelights.h"

#include "engine/Engine.h"
#include "engine/input/Input.h"
#include "game/truck/ProjectorControler.h"

using T = ProjectorControler::Typeofp;

void runtimelights::light() {
    const int m = mod;
    mod = m + 1;
    switch (m) {
        case 0: ProjectorControler::setactive(T::frontLow); break;
        case 1: ProjectorControler::setactive(T::frontHigh); break;
        case 2:
            ProjectorControler::setactive(T::non);
            mod = 0;
            break;
        default: break;  // the step only counts up
    }
}

void runtimelights::OnEnable() { ProjectorControler::setactive(T::non); }

void runtimelights::Update() {
    if (!engine::Input::GetKeyDown(engine::KeyCode::L)) return;
    light();
    // A press at 0 or 1 ends at 2, so low beam is followed by off; a press at 2 has already
    // wrapped to 0.
    if (mod > 0) mod = 2;  // the next press switches off
}
