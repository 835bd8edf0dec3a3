#pragma once
// Where IDirect3DDevice8::Present sends its frames: a registry from a window handle to a target. The window
// layer registers the target of every top-level window's host window (on the display or the null display) and
// removes it before that window goes. A device whose window has no target (a child window, a handle that is no
// window) presents to its back buffer only, and a 0 x 0 back buffer takes the window's client size (640 x 480
// for a handle that is no window). This header is part of the backend seam: backends implement PresentTarget.
//
// Thread rule: a display belongs to the thread that opened it, which is the thread that created the display
// windows (the application thread, which also draws). A frame reaches the screen only when Present runs on
// that thread; Present on any other thread shows nothing and fails (D3DERR_INVALIDCALL), the back buffer
// keeping the frame. Windows the null display hosts keep their frames in memory, from any thread, and a
// window of another thread that the display thread hosts as well (see backend.h) reaches the screen at that
// thread's next pump.

#include "platform/d3d8.h"

namespace platform {

/// One presented frame: the back buffer's pixels (top row first) and the rectangles of Present.
struct PresentFrame {
  const uint8_t* pixels;
  int width;
  int height;
  int pitch;
  D3DFORMAT format;  // X8R8G8B8, A8R8G8B8 or R5G6B5
  RECT source;       // inside the back buffer
  RECT dest;         // in the window's client area
  // A device numbers its presents (serial, unique in the process) and, when it knows, says which part of the
  // back buffer changed since its present before (previousSerial): a target whose last frame was that one,
  // from the same pixels to the same place, may copy only that part (nothing when it is empty). 0 and
  // changedKnown false when not known.
  uint64_t serial = 0;
  uint64_t previousSerial = 0;
  bool changedKnown = false;
  RECT changed{};
};

class PresentTarget {
 public:
  virtual ~PresentTarget() = default;
  /// Called on the presenting thread; the pixels are valid only during the call.
  virtual void Present(const PresentFrame& frame) = 0;
  /// What the device calls: shows the frame and says whether it reached the window (false makes Present
  /// fail). By default Present, for targets that cannot fail.
  virtual bool TryPresent(const PresentFrame& frame) {
    Present(frame);
    return true;
  }
  /// The window's client size, which a 0 x 0 back buffer takes.
  virtual bool GetClientSize(int* width, int* height) = 0;
};

/// Registers (or, with null, removes) the target of a window. The registry does not own targets: the
/// window layer removes a target before destroying it.
void RegisterPresentTarget(HWND window, PresentTarget* target);

/// Calls fn with the window's target (null when none) under the registry's lock, so the target cannot
/// be removed meanwhile. fn must not call into the window layer (its lock is taken before this one).
void WithPresentTarget(HWND window, void (*fn)(PresentTarget* target, void* context), void* context);

}  // namespace platform
