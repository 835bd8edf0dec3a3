#pragma once
// Presentation into an SDL window's surface.

#include <cstdint>
#include <mutex>
#include <thread>

#include "platform/present_target.h"

struct SDL_Window;
struct SDL_Surface;

namespace platform::sdl {

/// Copies frames into an SDL window's surface; the display makes one per window. Its lock is the innermost of
/// the platform: it calls nothing that locks.
class SurfacePresenter : public PresentTarget {
 public:
  /// Construct on the thread that created `window` (SDL's video thread); only that thread can present.
  explicit SurfacePresenter(SDL_Window* window);
  void Present(const PresentFrame& frame) override { TryPresent(frame); }
  /// Scales the client-area destination to the window surface (a full-screen window covers the screen
  /// with the client area); false off the owning thread or without a surface.
  bool TryPresent(const PresentFrame& frame) override;
  /// The client size set by the window layer, else (on the owning thread) the SDL window's size.
  bool GetClientSize(int* width, int* height) override;
  /// The client size the engine sees; the window surface may differ (full screen scales it).
  void SetClientSize(int width, int height);
  /// Shows the window surface, which holds the last frame copied into it, on the window again: the window
  /// system lost what it showed of it (another window lay over it). Owning thread only; false off it, before
  /// the first frame, or when the surface is gone (the next frame is then copied whole).
  bool ShowAgain();

 private:
  SDL_Window* window_;
  std::thread::id owner_;
  std::mutex mutex_;
  int clientWidth_ = 0;
  int clientHeight_ = 0;
  // The last frame copied whole into the window surface (owning thread only): a frame that follows it from
  // the same back buffer to the same place copies only its changed part.
  struct Shown {
    uint64_t serial = 0;
    const uint8_t* pixels = nullptr;
    int pitch = 0;
    D3DFORMAT format = 0;
    RECT source{};
    int destX = 0, destY = 0, destWidth = 0, destHeight = 0;
    SDL_Surface* surface = nullptr;
    int surfaceWidth = 0, surfaceHeight = 0;
  } shown_;
};

}  // namespace platform::sdl
