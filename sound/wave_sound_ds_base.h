#pragma once
// One way of playing an opened file on a device: all of it in one buffer, or streamed.

#include "sound/wave_sound.h"

namespace VuskGameSDK4th::Base::Sound {

class IAudioFile;

class IWaveSoundDSBase : public IWaveSound {
 public:
  /// `file` is open on `name`; the static kind decodes it, the stream opens the name again.
  virtual bool Create(const char* name, IAudioFile* file) = 0;
};

}  // namespace VuskGameSDK4th::Base::Sound
