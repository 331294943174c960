#pragma once
// Pacing of a headless main loop: frames at a chosen rate on the platform clock,
// sleeping between them instead of spinning a core, so that a host can run at a
// high frame rate (its network passes want it) and still leave the machine idle.
//
//   FramePacer pacer(240);
//   while (!Application::quitRequested()) World::Get().Frame(pacer.WaitForNextFrame());
//
// or RunPaced(240, [] { return keepGoing; }).
//
// Frames are due every 1/fps seconds on one schedule. A frame that comes late by
// more than a whole period (a slow frame, a stall) restarts the schedule from
// now: late frames are not run back to back to catch up. Sleeps and time come
// from Platform::clock(), so a ManualClock runs a paced loop without waiting.

#include "engine/core/Platform.h"

#include <functional>

namespace engine {

class FramePacer {
public:
    // `fps` frames a second (at least 1).
    explicit FramePacer(double fps);

    // Sleeps until the next frame is due and returns the real seconds since the
    // previous one (since the pacer started or was restarted, for the first);
    // the length handed to World::Frame.
    float WaitForNextFrame();
    // The time left until the next frame is due (zero when it is due): for a
    // loop that waits on input (poll) rather than sleeping.
    Clock::duration TimeUntilDue();
    // Takes the frame that is due without sleeping and returns its length, as
    // WaitForNextFrame does (use it after a wait on input timed by TimeUntilDue).
    float TakeFrame();
    // Starts the schedule again from now, as if a frame had just run (after a
    // command stepped frames of its own).
    void Restart();

    Clock::duration period() const { return period_; }

private:
    Clock::duration period_;
    Clock::time_point last_;
    Clock::time_point due_;
};

// Runs paced frames of the world until `keepGoing` says false or the
// application quits; `keepGoing` is asked before each frame.
void RunPaced(double fps, const std::function<bool()>& keepGoing);

}  // namespace engine
