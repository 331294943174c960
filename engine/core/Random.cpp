#include "engine/core/Random.h"

#include <chrono>
#include <random>

namespace engine {

namespace {

std::mt19937& Generator() {
    static std::mt19937 g(static_cast<std::uint32_t>(std::chrono::steady_clock::now().time_since_epoch().count()));
    return g;
}

}  // namespace

void Random::InitState(std::uint32_t seed) { Generator().seed(seed); }

int Random::Range(int minInclusive, int maxExclusive) {
    if (maxExclusive <= minInclusive) return minInclusive;
    // The engine's sequence is mt19937 output reduced by the span, so that a seed
    // picks the same elements with every standard library.
    const auto span = static_cast<std::uint64_t>(static_cast<std::int64_t>(maxExclusive) - minInclusive);
    return static_cast<int>(minInclusive + static_cast<std::int64_t>(Generator()() % span));
}

}  // namespace engine
