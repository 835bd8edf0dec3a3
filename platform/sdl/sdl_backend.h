#pragma once
// The SDL backend: a real display (windows, input events, presentation into window surfaces, message boxes)
// and sound output through SDL2. Only the selection point and this backend's tests include this header.

#include <memory>
#include <string>

#include "platform/backend/backend.h"

namespace platform::sdl {

/// How long a display the environment names is asked again when it does not answer, and how often.
inline constexpr int kDisplayRetryMs = 4000, kDisplayRetryIntervalMs = 250;

/// Opens SDL video on the calling thread, which owns it from then on. Null when the environment names no
/// display (no SDL_VIDEODRIVER, DISPLAY or WAYLAND_DISPLAY). Null with *failedForGood set, and the reason in
/// *problem and on standard error, when SDL cannot be loaded or cannot reach the display: a display named
/// by DISPLAY or WAYLAND_DISPLAY is asked again for kDisplayRetryMs, and one in memory that SDL would
/// fall back to is not taken for it. A driver named by SDL_VIDEODRIVER is taken whatever it is, and tried
/// once, but for SDL's X11 driver on a display DISPLAY names, which is asked again as above.
std::unique_ptr<backend::Display> OpenDisplay(bool* failedForGood, std::string* problem);

/// The desktop size, asked by starting SDL video and ending it again. False when no display answers.
bool ProbeDesktopSize(int* width, int* height);

/// Opens the default sound device at 44100 Hz, 16-bit stereo, paused until Start; null when none opens.
std::unique_ptr<backend::AudioOutput> OpenAudio(backend::AudioSource& source);

}  // namespace platform::sdl
