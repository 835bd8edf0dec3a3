#include "platform/sdl/surface_presenter.h"

#include <SDL.h>

#include <algorithm>
#include <cstdint>

#include "platform/sdl/sdl_api.h"

namespace platform::sdl {
namespace {

bool SameRect(const RECT& a, const RECT& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// Copies `part` of the frame (inside its source rectangle s, which goes to dest) into the window surface and
// tells the window: the part alone when partOnly (the rest is on the window already), else all of dest.
bool Copy(SDL_Window* window, const PresentFrame& frame, const RECT& part, const RECT& s, SDL_Rect dest,
          SDL_Surface* surface, bool partOnly) {
  // Colours only: the window has no use for alpha, and a frame in the window surface's own layout (the usual
  // 32-bit one) is copied row by row rather than converted pixel by pixel.
  const Uint32 format = frame.format == D3DFMT_R5G6B5 ? SDL_PIXELFORMAT_RGB565 : SDL_PIXELFORMAT_RGB888;
  const int bpp = frame.format == D3DFMT_R5G6B5 ? 2 : 4;
  SDL_Surface* source = Sdl().SDL_CreateRGBSurfaceWithFormatFrom(
      const_cast<uint8_t*>(frame.pixels + part.top * frame.pitch + part.left * bpp), part.right - part.left,
      part.bottom - part.top, bpp * 8, frame.pitch, format);
  if (!source) return false;
  Sdl().SDL_SetSurfaceBlendMode(source, SDL_BLENDMODE_NONE);
  if (partOnly) dest = SDL_Rect{dest.x + (part.left - s.left), dest.y + (part.top - s.top), source->w, source->h};
  const int blit = dest.w == source->w && dest.h == source->h ? Sdl().SDL_UpperBlit(source, nullptr, surface, &dest)
                                                              : Sdl().SDL_UpperBlitScaled(source, nullptr, surface, &dest);
  Sdl().SDL_FreeSurface(source);
  if (blit != 0) return false;
  // The blit has clipped dest to the surface.
  return (partOnly ? Sdl().SDL_UpdateWindowSurfaceRects(window, &dest, 1) : Sdl().SDL_UpdateWindowSurface(window)) == 0;
}

}  // namespace

SurfacePresenter::SurfacePresenter(SDL_Window* window) : window_(window), owner_(std::this_thread::get_id()) {
  // Whoever made the window has SDL loaded: binding it here finds it (a presenter may be made for a window
  // the backend did not open).
  BindSdl(nullptr);
}

void SurfacePresenter::SetClientSize(int width, int height) {
  std::lock_guard<std::mutex> lock(mutex_);
  clientWidth_ = width;
  clientHeight_ = height;
}

bool SurfacePresenter::TryPresent(const PresentFrame& frame) {
  // SDL's window surface may only be touched on its video thread.
  if (std::this_thread::get_id() != owner_) return false;
  SDL_Surface* surface = Sdl().SDL_GetWindowSurface(window_);
  if (!surface) return false;
  int clientWidth = 0, clientHeight = 0;
  GetClientSize(&clientWidth, &clientHeight);
  const RECT& s = frame.source;
  const RECT& d = frame.dest;
  if (s.right <= s.left || s.bottom <= s.top || d.right <= d.left || d.bottom <= d.top) return true;
  // Client coordinates to surface pixels: the same when windowed, scaled when the window fills the screen.
  // Kept within a range whose differences fit an int, whatever rectangle the caller passed; SDL clips to the
  // surface.
  auto scale = [](LONG v, int to, int from) {
    const int64_t scaled = from > 0 ? static_cast<int64_t>(v) * to / from : v;
    return static_cast<int>(std::clamp<int64_t>(scaled, -(int64_t{1} << 24), int64_t{1} << 24));
  };
  SDL_Rect dest{scale(d.left, surface->w, clientWidth), scale(d.top, surface->h, clientHeight), 0, 0};
  dest.w = scale(d.right, surface->w, clientWidth) - dest.x;
  dest.h = scale(d.bottom, surface->h, clientHeight) - dest.y;
  if (dest.w <= 0 || dest.h <= 0) return true;
  // The window still shows the frame this one follows, from the same pixels at the same place and size:
  // only what changed since is copied (a waiting screen changes little or nothing from frame to frame).
  const bool follows = frame.changedKnown && frame.previousSerial != 0 && frame.previousSerial == shown_.serial &&
                       frame.pixels == shown_.pixels && frame.pitch == shown_.pitch &&
                       frame.format == shown_.format && SameRect(s, shown_.source) && dest.x == shown_.destX &&
                       dest.y == shown_.destY && dest.w == shown_.destWidth && dest.h == shown_.destHeight &&
                       dest.w == s.right - s.left && dest.h == s.bottom - s.top && surface == shown_.surface &&
                       surface->w == shown_.surfaceWidth && surface->h == shown_.surfaceHeight;
  shown_ = Shown{};
  RECT part = s;
  if (follows) {
    part.left = std::max(s.left, frame.changed.left);
    part.top = std::max(s.top, frame.changed.top);
    part.right = std::min(s.right, frame.changed.right);
    part.bottom = std::min(s.bottom, frame.changed.bottom);
  }
  const bool nothing = follows && (part.left >= part.right || part.top >= part.bottom);
  if (!nothing && !Copy(window_, frame, part, s, dest, surface, follows)) return false;
  shown_ = Shown{frame.serial, frame.pixels, frame.pitch, frame.format, s, dest.x, dest.y, dest.w, dest.h,
                 surface,      surface->w,   surface->h};
  return true;
}

bool SurfacePresenter::ShowAgain() {
  if (std::this_thread::get_id() != owner_ || shown_.surface == nullptr) return false;
  // The frames after the last whole one were copied in part into the same surface: it holds the last frame
  // whole. SDL refuses a surface a resize has made invalid.
  return Sdl().SDL_UpdateWindowSurface(window_) == 0;
}

bool SurfacePresenter::GetClientSize(int* width, int* height) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    *width = clientWidth_;
    *height = clientHeight_;
  }
  // SDL may only be asked on its video thread; elsewhere an unknown size stays unknown.
  if ((*width <= 0 || *height <= 0) && std::this_thread::get_id() == owner_) Sdl().SDL_GetWindowSize(window_, width, height);
  return *width > 0 && *height > 0;
}

}  // namespace platform::sdl
