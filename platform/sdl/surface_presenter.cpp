#include "platform/sdl/surface_presenter.h"

#include <SDL.h>

#include <algorithm>
#include <cstdint>

namespace platform::sdl {

SurfacePresenter::SurfacePresenter(SDL_Window* window) : window_(window), owner_(std::this_thread::get_id()) {}

void SurfacePresenter::SetClientSize(int width, int height) {
  std::lock_guard<std::mutex> lock(mutex_);
  clientWidth_ = width;
  clientHeight_ = height;
}

bool SurfacePresenter::TryPresent(const PresentFrame& frame) {
  // SDL's window surface may only be touched on its video thread.
  if (std::this_thread::get_id() != owner_) return false;
  SDL_Surface* surface = SDL_GetWindowSurface(window_);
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
  const Uint32 format = frame.format == D3DFMT_R5G6B5 ? SDL_PIXELFORMAT_RGB565 : SDL_PIXELFORMAT_ARGB8888;
  const int bpp = frame.format == D3DFMT_R5G6B5 ? 2 : 4;
  SDL_Surface* source = SDL_CreateRGBSurfaceWithFormatFrom(
      const_cast<uint8_t*>(frame.pixels + s.top * frame.pitch + s.left * bpp), s.right - s.left, s.bottom - s.top,
      bpp * 8, frame.pitch, format);
  if (!source) return false;
  SDL_SetSurfaceBlendMode(source, SDL_BLENDMODE_NONE);
  const int blit = dest.w == source->w && dest.h == source->h ? SDL_BlitSurface(source, nullptr, surface, &dest)
                                                              : SDL_BlitScaled(source, nullptr, surface, &dest);
  SDL_FreeSurface(source);
  return blit == 0 && SDL_UpdateWindowSurface(window_) == 0;
}

bool SurfacePresenter::GetClientSize(int* width, int* height) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    *width = clientWidth_;
    *height = clientHeight_;
  }
  // SDL may only be asked on its video thread; elsewhere an unknown size stays unknown.
  if ((*width <= 0 || *height <= 0) && std::this_thread::get_id() == owner_) SDL_GetWindowSize(window_, width, height);
  return *width > 0 && *height > 0;
}

}  // namespace platform::sdl
