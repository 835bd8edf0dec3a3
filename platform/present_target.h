#pragma once
// Where IDirect3DDevice8::Present sends its frames: a registry from a window handle to a target that
// the window layer fills in when it makes a window. A device whose window has no target presents to
// memory only (headless runs and tests), and sizes a 0 x 0 back buffer as 640 x 480.

#include "platform/d3d8.h"

struct SDL_Window;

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
};

class PresentTarget {
 public:
  virtual ~PresentTarget() = default;
  /// Called on the presenting thread; the pixels are valid only during the call.
  virtual void Present(const PresentFrame& frame) = 0;
  /// The window's client size, which a 0 x 0 back buffer takes.
  virtual bool GetClientSize(int* width, int* height) = 0;
};

/// Registers (or, with null, removes) the target of a window. The registry does not own targets: the
/// window layer removes a target before destroying it.
void RegisterPresentTarget(HWND window, PresentTarget* target);

/// Calls fn with the window's target (null when none) under the registry's lock, so the target cannot
/// be removed meanwhile.
void WithPresentTarget(HWND window, void (*fn)(PresentTarget* target, void* context), void* context);

/// A target that copies frames into an SDL window's surface; the window layer makes one per window.
/// Present must run on the thread that owns the window.
class SdlPresentTarget : public PresentTarget {
 public:
  explicit SdlPresentTarget(SDL_Window* window) : window_(window) {}
  void Present(const PresentFrame& frame) override;
  bool GetClientSize(int* width, int* height) override;

 private:
  SDL_Window* window_;
};

}  // namespace platform
