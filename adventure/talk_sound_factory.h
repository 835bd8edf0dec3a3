#pragma once
// How the adventure engine's managers make their sounds: the real sound of the application by default; the
// tests hand in a recording one.

#include <functional>
#include <memory>

#include "sound/sound_ex.h"

namespace VuskGameSDK4th::GameLibrary {

using SoundFactory = std::function<std::unique_ptr<Base::Sound::CSoundEx>()>;

/// A sound on the calling thread's application window and interval timer.
inline SoundFactory DefaultSoundFactory() {
  return [] { return std::make_unique<Base::Sound::CSoundEx>(); };
}

}  // namespace VuskGameSDK4th::GameLibrary
