#include "platform/present_target.h"

#include <SDL.h>

#include <algorithm>
#include <map>
#include <mutex>

namespace platform {
namespace {

std::mutex g_mutex;
std::map<HWND, PresentTarget*>& Targets() {
  static std::map<HWND, PresentTarget*> targets;
  return targets;
}

}  // namespace

void RegisterPresentTarget(HWND window, PresentTarget* target) {
  std::lock_guard<std::mutex> lock(g_mutex);
  if (target)
    Targets()[window] = target;
  else
    Targets().erase(window);
}

void WithPresentTarget(HWND window, void (*fn)(PresentTarget* target, void* context), void* context) {
  std::lock_guard<std::mutex> lock(g_mutex);
  auto it = Targets().find(window);
  fn(it == Targets().end() ? nullptr : it->second, context);
}

void SdlPresentTarget::Present(const PresentFrame& frame) {
  SDL_Surface* surface = SDL_GetWindowSurface(window_);
  if (!surface) return;
  const Uint32 format = frame.format == D3DFMT_R5G6B5 ? SDL_PIXELFORMAT_RGB565 : SDL_PIXELFORMAT_ARGB8888;
  const int bpp = frame.format == D3DFMT_R5G6B5 ? 2 : 4;
  const RECT& s = frame.source;
  SDL_Surface* source = SDL_CreateRGBSurfaceWithFormatFrom(
      const_cast<uint8_t*>(frame.pixels + s.top * frame.pitch + s.left * bpp), s.right - s.left, s.bottom - s.top,
      bpp * 8, frame.pitch, format);
  if (!source) return;
  SDL_SetSurfaceBlendMode(source, SDL_BLENDMODE_NONE);
  SDL_Rect dest{frame.dest.left, frame.dest.top, frame.dest.right - frame.dest.left, frame.dest.bottom - frame.dest.top};
  if (dest.w == source->w && dest.h == source->h)
    SDL_BlitSurface(source, nullptr, surface, &dest);
  else
    SDL_BlitScaled(source, nullptr, surface, &dest);
  SDL_FreeSurface(source);
  SDL_UpdateWindowSurface(window_);
}

bool SdlPresentTarget::GetClientSize(int* width, int* height) {
  SDL_GetWindowSize(window_, width, height);
  return *width > 0 && *height > 0;
}

}  // namespace platform
