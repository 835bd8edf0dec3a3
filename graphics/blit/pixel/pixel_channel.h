#pragma once
// Per-pixel comparison and colour blending, one definition each, instantiated per format (pair).
//
// Every product is a lookup in the multiply table (floor(x * y / 255)); the over operator's two weights
// are two integer divisions. Nothing here rounds.

#include <cstdint>
#include <cstring>

#include "graphics/blit/pixel/pixel_format.h"

namespace VuskGameSDK4th::Base::Graphics::Graphics2D {

// A colour as four bytes in memory order blue, green, red, alpha: an A8R8G8B8 pixel in place.
struct PIXEL_COLOR {
  uint8_t b;
  uint8_t g;
  uint8_t r;
  uint8_t a;
};

inline PixelChannels ToChannels(const PIXEL_COLOR& c) { return {c.r, c.g, c.b, c.a}; }
inline PIXEL_COLOR ToPixelColor(PixelChannels c) { return {c.b, c.g, c.r, c.a}; }

// The source pixel written whole into the destination format. A same-format pair copies the raw pixel, so
// unused bits travel along (memmove: a copy within one surface may hand over the same pixel); every other
// pair reads the source and makes a full write.
template <int32_t D, int32_t S>
inline void ConvertedCopy(void* d, const void* s) {
  if constexpr (D == S) {
    std::memmove(d, s, PixelLayout<D>::kBytes);
  } else {
    PixelLayout<D>::Write(d, PixelLayout<S>::Read(s));
  }
}

// Two pixels differ when a colour channel differs after reading; alpha counts only where a side has it, and
// a side without alpha reads 255, so comparing the four read channels is exactly that rule.
template <int32_t D, int32_t S>
inline bool PixelDiffers(const void* d, const void* s) {
  const PixelChannels dc = PixelLayout<D>::Read(d);
  const PixelChannels sc = PixelLayout<S>::Read(s);
  return dc.r != sc.r || dc.g != sc.g || dc.b != sc.b || dc.a != sc.a;
}

template <int32_t D, int32_t S>
inline bool PixelEquals(const void* d, const void* s) {
  return !PixelDiffers<D, S>(d, s);
}

// The over operator on channels: c over d, with d's own alpha. Returns false when d stays as it is.
// `full` tells the caller that c replaces d whole (c opaque, or d fully transparent).
inline bool OverChannels(PixelChannels* d, PixelChannels c, bool* full) {
  *full = false;
  if (c.a == 0) return false;
  if (c.a == 255 || d->a == 0) {
    *d = c;
    *full = true;
    return true;
  }
  const unsigned t = MulAlpha(d->a, static_cast<uint8_t>(255 - c.a));
  const unsigned outA = c.a + t;  // 1..255
  const uint8_t wd = static_cast<uint8_t>(255 * t / outA);
  const uint8_t ws = static_cast<uint8_t>(255u * c.a / outA);
  d->r = static_cast<uint8_t>(MulAlpha(wd, d->r) + MulAlpha(ws, c.r));
  d->g = static_cast<uint8_t>(MulAlpha(wd, d->g) + MulAlpha(ws, c.g));
  d->b = static_cast<uint8_t>(MulAlpha(wd, d->b) + MulAlpha(ws, c.b));
  d->a = static_cast<uint8_t>(outA);
  return true;
}

// Blends colour c into the pixel p of format D (over operator; a plain weighted mix where D has no alpha).
template <int32_t D>
inline void* BlendColorChannels(void* p, PixelChannels c) {
  if (c.a == 0) return p;
  PixelChannels d = PixelLayout<D>::Read(p);
  bool full = false;
  OverChannels(&d, c, &full);
  if (full) {
    PixelLayout<D>::Write(p, c);
  } else {
    PixelLayout<D>::WritePartial(p, d);
  }
  return p;
}

template <int32_t D>
inline void* BlendColor(void* p, const PIXEL_COLOR* c) {
  return BlendColorChannels<D>(p, ToChannels(*c));
}

// A 16-bit source carrying its own alpha (A1R5G5B5, A4R4G4B4, A8R3G3B2) blended by that alpha. The full write
// of its widened colour equals the converted source pixel, so the colour blend serves it directly.
template <int32_t D, int32_t S>
inline void* BlendBySourceAlpha(void* p, const void* s) {
  static_assert(S == kFormatA1R5G5B5 || S == kFormatA4R4G4B4 || S == kFormatA8R3G3B2);
  return BlendColorChannels<D>(p, PixelLayout<S>::Read(s));
}

}  // namespace VuskGameSDK4th::Base::Graphics::Graphics2D
