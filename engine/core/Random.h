#pragma once
// The game's random choices (where a pick-up job's marker appears, say). One
// generator on the main thread, seeded from the clock at start; a script that
// needs the same choices every run sets the seed.

#include <cstdint>

namespace engine {

class Random {
public:
    // Restarts the sequence: the same seed gives the same choices on every machine.
    static void InitState(std::uint32_t seed);
    // A whole number in [minInclusive, maxExclusive); minInclusive when the range is empty.
    static int Range(int minInclusive, int maxExclusive);
};

}  // namespace engine
