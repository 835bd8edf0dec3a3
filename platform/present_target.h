#pragma once
// Where IDirect3DDevice8::Present sends its frames: a registry from a window handle to a target. The window
// layer registers one for every window shown on the display and removes it before that window goes. A device
// whose window has no target (a virtual window, a handle that is no window) presents to memory only, and a
// 0 x 0 back buffer takes the window's client size (640 x 480 for a handle that is no window).
//
// Thread rule: SDL video belongs to the thread that initialised it, which is the thread that created the
// display windows (the application thread, which also draws). A frame reaches the screen only when Present
// runs on that thread; Present on any other thread shows nothing and fails (D3DERR_INVALIDCALL), the back
// buffer keeping the frame.

#include <mutex>
#include <thread>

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

/// A target that copies frames into an SDL window's surface; the window layer makes one per display window.
/// Its lock is the innermost of the platform: it calls nothing that locks.
class SdlPresentTarget : public PresentTarget {
 public:
  /// Construct on the thread that created `window` (SDL's video thread); only that thread can present.
  explicit SdlPresentTarget(SDL_Window* window);
  void Present(const PresentFrame& frame) override { TryPresent(frame); }
  /// Scales the client-area destination to the window surface (a full-screen window covers the screen
  /// with the client area); false off the owning thread or without a surface.
  bool TryPresent(const PresentFrame& frame) override;
  /// The client size set by the window layer, else (on the owning thread) the SDL window's size.
  bool GetClientSize(int* width, int* height) override;
  /// The client size the engine sees; the window surface may differ (full screen scales it).
  void SetClientSize(int width, int height);

 private:
  SDL_Window* window_;
  std::thread::id owner_;
  std::mutex mutex_;
  int clientWidth_ = 0;
  int clientHeight_ = 0;
};

}  // namespace platform
