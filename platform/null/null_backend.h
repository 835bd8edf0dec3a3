#pragma once
// The null backend: a display that exists only in memory and an audio output driven by the clock. It hosts
// every window when no screen is available (ENGINE_VIDEO=none, no display named, tests) and every window of
// a thread other than the one that owns the real display; its audio output serves when no sound device opens.
// Only the selection point and this backend's tests include this header.

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/backend/backend.h"

namespace platform::null {

/// The process's one headless display. Every call may come from any thread.
backend::Display& GetDisplay();

/// An output that mixes on demand: each Advance pulls the frames the clock says have played since the
/// previous one (at most five seconds at once: nobody heard the frames in between), so a virtual clock drives
/// it completely.
std::unique_ptr<backend::AudioOutput> OpenAudio();

/// Whether the windows of the null display keep the pixels of the frames presented to them. Off by default:
/// nobody sees a headless window's frames, and copying each one would cost a pass over the whole frame 60
/// times a second. Whatever the setting, the count, size, format and place of each frame are kept.
void KeepPresentedPixels(bool keep);

/// The last frame a window of the null display was shown: the presented part of the back buffer, row by row.
struct PresentedFrame {
  uint64_t count = 0;  // frames presented to the window so far
  int width = 0;       // of the source rectangle
  int height = 0;
  D3DFORMAT format = D3DFMT_UNKNOWN;
  RECT dest{};                  // in the client area
  std::vector<uint8_t> pixels;  // width * bytes per pixel a row, top row first (empty unless KeepPresentedPixels)
};
/// False when `hwnd` has no window on the null display.
bool GetPresentedFrame(HWND hwnd, PresentedFrame* frame);

}  // namespace platform::null
