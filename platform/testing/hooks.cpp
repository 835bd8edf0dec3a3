#include "platform/testing/hooks.h"

#include <mutex>

#include "platform/dsound/sound_engine.h"

namespace platform {

using dsound::SoundEngine;

void MixAudioForTesting(int16_t* out, size_t frames) {
  std::lock_guard<std::mutex> lock(SoundEngine::Get().Mutex());
  SoundEngine::Get().MixLocked(out, frames);
}

void LoseSoundBuffersForTesting() {
  std::lock_guard<std::mutex> lock(SoundEngine::Get().Mutex());
  SoundEngine::Get().LoseAllLocked();
}

void SetSoundCapsForTesting(const DSCAPS* caps) {
  std::lock_guard<std::mutex> lock(SoundEngine::Get().Mutex());
  SoundEngine::Get().SetCapsForTesting(caps);
}

}  // namespace platform
