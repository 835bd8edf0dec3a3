#pragma once
// Test hook of the motions. Only tests see this declaration; the hook is defined in gamebase/noise_motion.cpp
// beside the noise motions' generators, which are private to it.

#include <cstdint>

namespace VuskGameSDK4th::GameBase {

/// Restarts the noise rows of both noise motions (one generator each, seeded from the clock when first
/// used) from `seed`, for tests that need the same noise every run.
void SeedNoiseMotionsForTesting(uint32_t seed);

}  // namespace VuskGameSDK4th::GameBase
