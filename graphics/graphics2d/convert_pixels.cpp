#include "graphics/graphics2d/convert_pixels.h"

#include <cstddef>

#include "graphics/graphics2d/surface_locker.h"
#include "graphics/blit/pixel/fast_row.h"
#include "graphics/blit/pixel/format_dispatch.h"
#include "graphics/blit/pixel/pixel_channel.h"
#include "graphics/graphics2d/image_file.h"
#include "graphics/blit/pixel/pixel_format.h"
#include "graphics/graphics2d/surface.h"

namespace VuskGameSDK4th::Base::Graphics::Graphics2D {
namespace {

enum Family { kPlain, kAlphaBits, kKeyed, kAlphaFromBlue };

// The blue channel as the format stores it, widened by a plain shift.
template <int32_t S>
inline uint8_t ReadBlue(const uint8_t* s) {
  return PixelLayout<S>::Read(s).b;
}

template <int32_t D, int32_t S, int kFamily>
bool ConvertRows(const BlitInfo& a) {
  if (a.dstBits == nullptr || a.srcBits == nullptr) return false;
  constexpr int kBd = PixelLayout<D>::kBytes;
  constexpr int kBs = PixelLayout<S>::kBytes;
  constexpr bool kAlpha = PixelLayout<D>::kHasAlpha;
  if constexpr (kFamily == kAlphaFromBlue && !kAlpha) {
    return true;
  } else {
    const int32_t width = a.srcWidth;
    const int32_t height = a.srcHeight;
    if (width <= 0 || height <= 0) return true;
    const uint8_t* s = a.srcBits + static_cast<int64_t>(a.srcPitch) * (height - 1);
    uint8_t* d = a.dstBits;
    const uint8_t* plane = a.srcAlphaBits;
    const uint8_t keyR = static_cast<uint8_t>(a.colorKey >> 16);
    const uint8_t keyG = static_cast<uint8_t>(a.colorKey >> 8);
    const uint8_t keyB = static_cast<uint8_t>(a.colorKey);
    for (int32_t row = 0; row < height; ++row) {
      uint8_t* dp = d;
      const uint8_t* sp = s;
      int32_t x = 0;
      // A picture's 24-bit colour with its plane (or opaque) into a texture: most of a row at once.
      if constexpr (D == kFormatA8R8G8B8 && S == kFormatR8G8B8 && (kFamily == kPlain || kFamily == kAlphaBits)) {
        x = fast_row::ConvertRowFromR8G8B8WithPlane(dp, sp, kFamily == kAlphaBits ? plane : nullptr, width);
        dp += static_cast<ptrdiff_t>(x) * kBd;
        sp += static_cast<ptrdiff_t>(x) * kBs;
      }
      for (; x < width; ++x, dp += kBd, sp += kBs) {
        if constexpr (kFamily == kAlphaFromBlue) {
          PixelLayout<D>::SetAlpha(dp, ReadBlue<S>(sp));
        } else {
          ConvertedCopy<D, S>(dp, sp);
          if constexpr (kAlpha && kFamily != kPlain) {
            uint8_t alpha = plane != nullptr ? plane[x] : 255;
            if constexpr (kFamily == kKeyed) {
              const PixelChannels c = PixelLayout<S>::Read(sp);
              if (c.r == keyR && c.g == keyG && c.b == keyB) alpha = 0;
            }
            PixelLayout<D>::SetAlpha(dp, alpha);
          }
        }
      }
      d += a.dstPitch;
      s -= a.srcPitch;
      if (plane != nullptr) plane += a.srcAlphaPitch;
    }
    return true;
  }
}

template <int kFamily>
struct Op {
  template <int32_t D, int32_t S>
  struct Pair {
    static bool Run(const BlitInfo& a) { return ConvertRows<D, S, kFamily>(a); }
  };
};

template <int kFamily>
bool Dispatch(const BlitInfo& info) {
  return DispatchFormatPair<Op<kFamily>::template Pair>(info.dstFormat, info.srcFormat, false, info);
}

enum PictureMode { kPictureColour, kPictureKeyed, kPictureAlphaFromBlue };

bool ConvertPicture(ISurface* surface, const IImageFile& picture, int mode) {
  if (surface == nullptr || !surface->IsValid() || !picture.IsValid()) return false;
  const SIZE size = picture.GetSize();
  const SIZE target = surface->GetSize();
  if (target.cx != size.cx || target.cy != size.cy) return false;
  // A refused lock leaves no pixel memory to write into.
  CSurfaceLocker lock(surface);
  if (!lock.IsLocked() || surface->GetBits() == nullptr) return false;
  BlitInfo info;
  info.dstBits = surface->GetBits();
  info.srcBits = picture.GetBits();
  info.dstFormat = surface->GetFormat();
  info.srcFormat = PictureFormatOfBitCount(picture.GetBitCount());
  info.srcAlphaBits = picture.GetAlphaBits();
  info.dstWidth = target.cx;
  info.dstHeight = target.cy;
  info.srcWidth = size.cx;
  info.srcHeight = size.cy;
  info.dstPitch = surface->GetPitch();
  info.srcPitch = picture.GetPitch();
  info.srcAlphaPitch = picture.GetAlphaPitch();
  info.srcRect = info.clipRect = {0, 0, target.cx, target.cy};
  switch (mode) {
    case kPictureKeyed:
      info.keyFlag = 1;
      info.colorKey = surface->GetColorKey();
      return Dispatch<kKeyed>(info);
    case kPictureAlphaFromBlue: return Dispatch<kAlphaFromBlue>(info);
    default: return Dispatch<kAlphaBits>(info);
  }
}

}  // namespace

bool ConvertPictureToSurface(ISurface* surface, const IImageFile& picture, bool useKey) {
  return ConvertPicture(surface, picture, useKey ? kPictureKeyed : kPictureColour);
}

bool ConvertPictureAlphaToSurface(ISurface* surface, const IImageFile& picture) {
  return ConvertPicture(surface, picture, kPictureAlphaFromBlue);
}

bool ConvertPixels(BlitInfo info) { return Dispatch<kPlain>(info); }
bool ConvertPixelsAlphaBits(BlitInfo info) { return Dispatch<kAlphaBits>(info); }
bool ConvertPixelsKeyed(BlitInfo info) { return Dispatch<kKeyed>(info); }
bool ConvertAlphaFromBlue(BlitInfo info) { return Dispatch<kAlphaFromBlue>(info); }

int32_t PictureFormatOfBitCount(int32_t bitCount) {
  switch (bitCount) {
    case 15: return kFormatX1R5G5B5;
    case 16: return kFormatR5G6B5;
    case 24: return kFormatR8G8B8;
    case 32: return kFormatX8R8G8B8;
    default: return 0;
  }
}

}  // namespace VuskGameSDK4th::Base::Graphics::Graphics2D
