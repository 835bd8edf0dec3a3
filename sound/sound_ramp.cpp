#include "sound/sound_ramp.h"

#include "sound/direct_sound_buffer.h"

namespace VuskGameSDK4th::Base::Sound {

namespace {
constexpr DWORD kStopFadeMs = 20;
}  // namespace

void RampToSilenceAndStop(CDirectSoundBuffer& buffer) {
  // A buffer the fade cannot take (not the mixer's own) still stops.
  if (!buffer.StopWithFade(kStopFadeMs)) buffer.Stop();
}

}  // namespace VuskGameSDK4th::Base::Sound
