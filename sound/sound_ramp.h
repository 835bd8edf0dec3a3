#pragma once
// Stopping a playing buffer at once clicks; it is faded out over 20 ms first.

namespace VuskGameSDK4th::Base::Sound {

class CDirectSoundBuffer;

/// Steps the volume from its value towards silence about once a millisecond for 20 ms, stops the
/// buffer, and puts the volume back for the next play.
void RampToSilenceAndStop(CDirectSoundBuffer& buffer);

}  // namespace VuskGameSDK4th::Base::Sound
