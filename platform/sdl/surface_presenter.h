#pragma once
// Presentation into an SDL window's surface.

#include <mutex>
#include <thread>

#include "platform/present_target.h"

struct SDL_Window;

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

 private:
  SDL_Window* window_;
  std::thread::id owner_;
  std::mutex mutex_;
  int clientWidth_ = 0;
  int clientHeight_ = 0;
};

}  // namespace platform::sdl
