/*
 * Keeps a due time and the time of the last frame, both read from the platform clock. Waiting
 * sleeps until the due time, then TakeFrame measures the real length and moves the schedule on.
 */
#include "engine/core/FramePacer.h"

#include <algorithm>
#include <cmath>

#include "engine/core/Application.h"
#include "engine/core/World.h"

namespace engine {

FramePacer::FramePacer(double fps)
    : period_(std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / std::max(1.0, fps)))) {
    Restart();
}

void FramePacer::Restart() {
    last_ = Platform::Now();
    due_ = last_ + period_;
}

Clock::duration FramePacer::TimeUntilDue() {
    const auto now = Platform::Now();
    return now >= due_ ? Clock::duration::zero() : due_ - now;
}

float FramePacer::TakeFrame() {
    const auto now = Platform::Now();
    const float dt = std::chrono::duration<float>(now - last_).count();
    last_ = now;
    // On schedule, or, when more than a period late, a fresh schedule from now.
    due_ += period_;
    // With a 10 ms period and a frame due at 100, taking it at 104 makes the next due at 110;
    // taking it at 125 makes it 135.
    if (due_ <= now) due_ = now + period_;
    return dt;
}

float FramePacer::WaitForNextFrame() {
    const auto clock = Platform::clock();
    if (clock->Now() < due_) clock->SleepUntil(due_);
    return TakeFrame();
}

void RunPaced(double fps, const std::function<bool()>& keepGoing) {
    FramePacer pacer(fps);
    while (!Application::quitRequested() && keepGoing()) World::Get().Frame(pacer.WaitForNextFrame());
}

}  // namespace engine
