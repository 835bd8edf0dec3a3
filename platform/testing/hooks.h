#pragma once
// Test hooks of the platform layer beyond the profile (platform/profile.h) and the Direct3D stand-in's
// (platform/testing/d3d8_hooks.h). Only tests, benchmarks and the soak driver see these declarations. The
// sound hooks are written here over the mixer's own interface; the input, file and message box hooks are
// defined beside the state they set, which is private to their files (win_input.cpp, win_file.cpp,
// win_display.cpp).

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "platform/dsound.h"
#include "platform/win_types.h"

namespace platform {

/// Overrides ENGINE_SWAP_BUTTONS for SM_SWAPBUTTON: 1 swapped, 0 not, -1 back to the environment.
void SetSwapButtonsForTesting(int swapped);
/// Clears every key and button (for tests that share a process).
void ResetInputForTesting();

/// Called with the Linux name at the start of every CreateFileA, on the opening thread. A test holds an
/// open there to stand for a slow disk. An empty function removes it.
void SetFileOpenObserverForTesting(std::function<void(const std::string& linuxName)> observer);

/// Answers every MessageBoxA (Shift-JIS texts) in place of a box or the environment; an empty function
/// removes it. It runs on the caller's thread and may pump messages, as a modal box does.
void SetMessageBoxHandlerForTesting(std::function<int(HWND owner, const char* text, const char* caption, UINT type)>);

/// Mixes `frames` frames at once into `out` (may be null) as the output would, whatever the clock.
void MixAudioForTesting(int16_t* out, size_t frames);
/// Every existing secondary buffer becomes lost (stopped, DSBSTATUS_BUFFERLOST). Restore fails while the
/// failure point "RestoreSoundBuffer" is armed.
void LoseSoundBuffersForTesting();
/// The capabilities GetCaps reports from now on; null restores the layer's own.
void SetSoundCapsForTesting(const DSCAPS* caps);

}  // namespace platform
