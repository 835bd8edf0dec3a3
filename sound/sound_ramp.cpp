#include "sound/sound_ramp.h"

#include "platform/win_time.h"
#include "sound/direct_sound_buffer.h"

namespace VuskGameSDK4th::Base::Sound {

void RampToSilenceAndStop(CDirectSoundBuffer& buffer) {
  LONG volume = 0;
  buffer.GetVolume(&volume);
  const LONG step = (volume + 10000) / 20;
  const DWORD start = timeGetTime();
  for (DWORD t = 0; t < 20; t = timeGetTime() - start) {
    buffer.SetVolume(volume - static_cast<LONG>(t) * step);
    Sleep(1);
  }
  buffer.SetVolume(DSBVOLUME_MIN);
  buffer.Stop();
  buffer.SetVolume(volume);
}

}  // namespace VuskGameSDK4th::Base::Sound
