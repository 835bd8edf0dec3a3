#pragma once
// Test support: keeps what the sound output mixes, so a test can compare the sound it hears with the
// sound it expects. Built on the mixer's observer seam (platform/dsound.h); the null output on a virtual
// clock makes the capture exact.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace platform::testing {

/// Mixes what is due so far (that part is not kept), then keeps the next `maxFrames` frames mixed
/// (interleaved left/right); 0 stops capturing.
void SetAudioCaptureForTesting(size_t maxFrames);
/// Mixes what is due, then hands over the frames kept so far and starts an empty capture of the same
/// length.
std::vector<int16_t> TakeAudioCaptureForTesting();

}  // namespace platform::testing
