#pragma once
// The four per-pixel blend operations, one definition each for the 100 format pairs.

#include <algorithm>
#include <cstdint>

#include "graphics/blit/pixel/pixel_channel.h"

namespace VuskGameSDK4th::Base::Graphics::Graphics2D {

// The plain blend at constant alpha; a source with alpha is weighted by it as well. A pixel that would not
// change (it compares equal to the source) is never rewritten.
template <int32_t D, int32_t S>
inline void* BlendPixel(void* d, const void* s, uint8_t alpha) {
  if (alpha == 0) return d;
  if (alpha == 255) {
    if (!PixelDiffers<D, S>(d, s)) return d;
    if constexpr (!PixelLayout<S>::kHasAlpha) {
      ConvertedCopy<D, S>(d, s);
    } else {
      BlendColorChannels<D>(d, PixelLayout<S>::Read(s));
    }
    return d;
  }
  if (PixelEquals<D, S>(d, s)) return d;
  PixelChannels c = PixelLayout<S>::Read(s);
  c.a = MulAlpha(alpha, c.a);
  return BlendColorChannels<D>(d, c);
}

// The colour key is a PIXEL_COLOR (A8R8G8B8 layout, as the surfaces keep it). A source pixel matches when its
// widened blue, green and red equal the key's; a source with alpha must also match the key's alpha byte. A
// source without alpha ignores that byte: surfaces of 16- and 8-bit formats hand out their key with the alpha
// byte cleared, and such a key must still match.
template <int32_t S>
inline bool MatchesColorKey(const void* s, const PIXEL_COLOR* k) {
  const PixelChannels c = PixelLayout<S>::Read(s);
  if (c.r != k->r || c.g != k->g || c.b != k->b) return false;
  if constexpr (PixelLayout<S>::kHasAlpha) return c.a == k->a;
  return true;
}

template <int32_t D, int32_t S>
inline void* BlendPixelKeyed(void* d, const void* s, const PIXEL_COLOR* key, uint8_t alpha) {
  if (MatchesColorKey<S>(s, key)) return d;
  return BlendPixel<D, S>(d, s, alpha);
}

// Blend onto a destination with a separate alpha plane: the plane byte is the pixel's coverage and the colour
// stays unpremultiplied. A destination with its own alpha channel folds it into the plane and is set opaque.
template <int32_t D, int32_t S>
inline void* BlendPixelToPlane(void* d, const void* s, uint8_t* pd, uint8_t alpha) {
  if (alpha == 0) return d;
  const PixelChannels sc = PixelLayout<S>::Read(s);
  if constexpr (PixelLayout<S>::kHasAlpha) {
    if (sc.a == 0) return d;
  }
  const uint8_t plane = *pd;
  PixelChannels dc = PixelLayout<D>::Read(d);
  if (plane != 0 && dc.a != 0) {
    dc.a = MulAlpha(plane, dc.a);
    PixelChannels c = sc;
    c.a = MulAlpha(alpha, sc.a);
    bool full = false;
    OverChannels(&dc, c, &full);
    PixelLayout<D>::Write(d, dc);
    *pd = dc.a;
  } else {
    ConvertedCopy<D, S>(d, s);
    *pd = MulAlpha(alpha, sc.a);
  }
  if constexpr (PixelLayout<D>::kHasAlpha) PixelLayout<D>::SetAlpha(d, 255);
  return d;
}

// Source plane p and constant alpha combine by saturation (p + alpha - 255), not by product.
template <int32_t D, int32_t S>
inline void* BlendPixelPlaneToPlane(void* d, const void* s, uint8_t* pd, uint8_t p, uint8_t alpha) {
  if (alpha == 0) return d;
  const int combined = std::max(0, static_cast<int>(p) + alpha - 255);
  return BlendPixelToPlane<D, S>(d, s, pd, static_cast<uint8_t>(combined));
}

}  // namespace VuskGameSDK4th::Base::Graphics::Graphics2D
