#pragma once
// The SDL backend: a real display (windows, input events, presentation into window surfaces, message boxes)
// and sound output through SDL2. Only the selection point and this backend's tests include this header.

#include <memory>

#include "platform/backend/backend.h"

namespace platform::sdl {

/// Opens SDL video on the calling thread, which owns it from then on. Null when the environment names no
/// display (no SDL_VIDEODRIVER, DISPLAY or WAYLAND_DISPLAY); null with *failedForGood set when SDL cannot
/// start video (the reason goes to standard error).
std::unique_ptr<backend::Display> OpenDisplay(bool* failedForGood);

/// The desktop size, asked by starting SDL video and ending it again. False when no display answers.
bool ProbeDesktopSize(int* width, int* height);

/// Opens the default sound device at 44100 Hz, 16-bit stereo, paused until Start; null when none opens.
std::unique_ptr<backend::AudioOutput> OpenAudio(backend::AudioSource& source);

}  // namespace platform::sdl
