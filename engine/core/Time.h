#pragma once
// The frame clock. The engine writes these values each frame; the clock that
// feeds it is injected (stepped frames for tests and scripts, wall clock for play).

#include <cstdint>

namespace engine {

struct Time {
    static inline float deltaTime = 0;           // scaled seconds of this frame (fixed step inside FixedUpdate)
    static inline float unscaledDeltaTime = 0;   // real seconds of this frame, never 0 once a frame ran
    static inline float timeScale = 1;           // 0 pauses scaled time
    static inline float fixedDeltaTime = 0.02f;  // length of one physics step
    static inline float maximumDeltaTime = 1.0f / 3.0f;
    static inline double time = 0;               // scaled seconds since start
    static inline double unscaledTime = 0;       // real seconds since start
    static inline double fixedTime = 0;          // scaled seconds of physics steps done
    static inline double realtimeSinceStartup = 0;
    static inline std::int64_t frameCount = 0;
    static inline bool inFixedTimeStep = false;

    static void Reset();
};

}  // namespace engine
