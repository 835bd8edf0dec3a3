#pragma once
// The device's primary buffer: it carries the output format and plays for the device's whole life.

#include "sound/direct_sound_buffer.h"

namespace VuskGameSDK4th::Base::Sound {

class CDirectSoundPrimaryBuffer : public CDirectSoundBuffer {
 public:
  explicit CDirectSoundPrimaryBuffer(CDirectSound* owner) : CDirectSoundBuffer(owner) {}
  /// Creates the primary buffer (volume control only) and sets its format.
  bool CreatePrimary(const WAVEFORMATEX* format);
};

}  // namespace VuskGameSDK4th::Base::Sound
