#include "graphics/graphics2d/surface_fill.h"

#include <algorithm>

#include "graphics/blit/kernel/surface_locker.h"
#include "graphics/blit/pixel/format_dispatch.h"
#include "graphics/graphics2d/pixel_format.h"
#include "graphics/graphics2d/surface.h"

namespace VuskGameSDK4th::Base::Graphics::Graphics2D {
namespace {

struct FillArgs {
  uint8_t* bits;
  int32_t pitch;
  uint8_t* plane;
  int32_t planePitch;
  RECT rect;
  PixelChannels color;
  SurfaceFill mode;
};

// The fill kernels, one per destination format (the source side of the pair is unused).
template <int32_t D, int32_t S>
struct FillOp {
  static bool Run(const FillArgs& a) {
    constexpr int kB = PixelLayout<D>::kBytes;
    for (int32_t y = a.rect.top; y < a.rect.bottom; ++y) {
      uint8_t* p = a.bits + static_cast<int64_t>(y) * a.pitch + static_cast<int64_t>(a.rect.left) * kB;
      uint8_t* q = a.plane == nullptr ? nullptr : a.plane + static_cast<int64_t>(y) * a.planePitch + a.rect.left;
      for (int32_t x = a.rect.left; x < a.rect.right; ++x, p += kB) {
        if (a.mode == SurfaceFill::kAll) {
          PixelLayout<D>::Write(p, a.color);
          if (q != nullptr) *q++ = a.color.a;
        } else if (a.mode == SurfaceFill::kColour) {
          PixelChannels c = a.color;
          c.a = PixelLayout<D>::Read(p).a;  // the pixel keeps its alpha; the plane is not touched
          PixelLayout<D>::Write(p, c);
        } else if (q != nullptr) {
          *q++ = a.color.a;
        } else {
          PixelLayout<D>::SetAlpha(p, a.color.a);
        }
      }
    }
    return true;
  }
};

}  // namespace

bool FillSurfaceRect(ISurface* surface, uint32_t color, RECT rect, SurfaceFill mode) {
  if (surface == nullptr || !surface->IsValid()) return false;
  CSurfaceLocker lock(surface);
  if (!lock.IsLocked() || surface->GetBits() == nullptr) return false;
  const SIZE size = surface->GetSize();
  rect.left = std::max<LONG>(rect.left, 0);
  rect.top = std::max<LONG>(rect.top, 0);
  rect.right = std::min<LONG>(rect.right, size.cx);
  rect.bottom = std::min<LONG>(rect.bottom, size.cy);
  FillArgs args{surface->GetBits(), surface->GetPitch(), surface->GetAlphaBits(), surface->GetAlphaPitch(), rect,
                {static_cast<uint8_t>(color >> 16), static_cast<uint8_t>(color >> 8), static_cast<uint8_t>(color),
                 static_cast<uint8_t>(color >> 24)},
                mode};
  const int32_t format = surface->GetFormat();
  if (BlitBytesPerPixel(format) == 0) return false;
  if (rect.right <= rect.left || rect.bottom <= rect.top) return true;
  return DispatchFormatPair<FillOp>(format, kFormatA8R8G8B8, false, args);
}

}  // namespace VuskGameSDK4th::Base::Graphics::Graphics2D
