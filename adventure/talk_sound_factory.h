#pragma once
// How the adventure engine's managers make their sounds: the real sound of the application by default; the
// tests hand in a recording one.

#include <functional>
#include <memory>
#include <string>

#include "sound/sound_ex.h"

namespace VuskGameSDK4th::GameLibrary {

using SoundFactory = std::function<std::unique_ptr<Base::Sound::CSoundEx>()>;

/// Hands over a sound already opened on `file` ahead of its use (by the sound loader), or null when it has
/// none: the caller then makes and opens its own.
using OpenedSoundSource = std::function<std::unique_ptr<Base::Sound::CSoundEx>(const std::string& file)>;

/// A sound on the calling thread's application window and interval timer.
inline SoundFactory DefaultSoundFactory() {
  return [] { return std::make_unique<Base::Sound::CSoundEx>(); };
}

}  // namespace VuskGameSDK4th::GameLibrary
