#include <chrono>
#include <cstdlib>

#include "cli/Commands.h"
#include "engine/Engine.h"
#include "engine/ads/Morvik.h"
#include "engine/core/MainThread.h"

namespace tollvane::cli {

using engine::ads::Morvik;

namespace {

// Before each frame: the answers the network is sending arrive first (scripted runs).
class AnswerEachFrame : public engine::WorldModule {
public:
    void OnBeginFrame() override { Morvik::WaitIdle(std::chrono::milliseconds(500)); }
};

}  // namespace

bool ConfigureAds(const std::string& mode, bool answerEachFrame, std::string& error) {
    const std::string m = mode.empty() ? "ok" : mode;
    Morvik::Reset();
    if (!Morvik::UsePreset(m)) {
        std::string names;
        for (const auto& n : Morvik::PresetNames()) names += (names.empty() ? "" : ", ") + n;
        error = "--ads takes one of " + names + " (not '" + m + "')";
        return false;
    }
    // A real network answers on a thread of its own, a moment later.
    Morvik::SetDelivery(engine::ads::Delivery::Thread);
    Morvik::SetLatency(std::chrono::milliseconds(1));
    static auto* waiter = new AnswerEachFrame;  // lives as long as the world may call it
    static bool added = false;
    if (answerEachFrame && !added) {
        engine::World::Get().AddModule(waiter);
        added = true;
    }
    // The SDK's thread is stopped before the world and the main-thread queue
    // it posts into are gone: both exist now, so this exit hook runs first.
    engine::MainThread::pending();
    static bool hooked = false;
    if (!hooked) {
        hooked = true;
        std::atexit([] { Morvik::Reset(); });
    }
    return true;
}

}  // namespace tollvane::cli
