#pragma once
// The random generator of one random-drawing effect kernel. Every (family, destination format, source
// format) instance has a generator of its own, made at the kernel's first call that has something to draw,
// seeded once from the millisecond clock and kept until the process ends, so one pair's sequence runs on
// across frames and is never disturbed by another pair's calls.
//
// The draws are not synchronised: two threads must not run the same kernel at the same time.

#include <cstdint>
#include <optional>

#include "base/math/random.h"

namespace VuskGameSDK4th::Base::Graphics::Graphics2D {

// The families that draw.
struct DissolveBlocksFamily {};
struct StreakNoiseHFamily {};
struct StreakNoiseVFamily {};

template <class Family, int32_t D, int32_t S>
class EffectRandom {
 public:
  // The kernel's generator, made (and seeded from the clock) on the first request.
  static Math::CRandom& Acquire() {
    std::optional<Math::CRandom>& slot = Slot();
    if (!slot) slot.emplace();
    return *slot;
  }

  // Whether the generator is made yet, for the tests that check it is made on first use (the engine never
  // asks). It stays here: only the class reaches its slot. Tests pin the draws with Acquire().Seed().
  static bool IsCreated() { return Slot().has_value(); }

 private:
  static std::optional<Math::CRandom>& Slot() {
    static std::optional<Math::CRandom> slot;
    return slot;
  }
};

}  // namespace VuskGameSDK4th::Base::Graphics::Graphics2D
