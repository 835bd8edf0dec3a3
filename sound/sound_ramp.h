#pragma once
// Stopping a playing buffer at once clicks; what it was playing fades out over 20 ms first.

namespace VuskGameSDK4th::Base::Sound {

class CDirectSoundBuffer;

/// Stops the buffer, its volume unchanged for the next play, while the mix fades what it was playing from
/// that volume to silence in 20 one-millisecond steps. The fade runs in the mixer: the caller (the game
/// thread, stopping a voice on a click) goes on at once instead of sleeping through it.
void RampToSilenceAndStop(CDirectSoundBuffer& buffer);

}  // namespace VuskGameSDK4th::Base::Sound
