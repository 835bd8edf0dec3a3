#pragma once
// Same-format constant-alpha blends of a whole clipped rectangle, eight bytes at a time in packed 16-bit
// arithmetic, for R8G8B8, X8R8G8B8, R5G6B5 and X1R5G5B5. Each format has a plain routine (constant alpha
// alone) and a plane routine (constant alpha combined with the source's 8-bit alpha plane), each built for
// processors with MMX and for processors with SSE.
//
// These routines have values of their own, not those of the per-pixel path: they divide by 256 where the
// per-pixel blends divide by 255, and a plane pixel is weighted by max(0, p + alpha - 255), not by
// p * alpha / 255. Thumbnails and text composed on such a processor carry these values, so they are kept
// exactly. Every routine and its twin give the same bytes.
//
// The caller has clipped the rectangle and clamped the alpha; the routines read the destination and source
// pixels and pitches, x and y, the source rectangle and the alpha (the plane routines also the source plane
// and its pitch) and write nothing outside the destination rectangle.

#include <cstdint>

#include "graphics/blit/pixel/blend_pixel.h"
#include "graphics/blit/pixel/blit_info.h"

namespace VuskGameSDK4th::Base::Graphics::Graphics2D {

using BlendRowRoutine = void (*)(const BlitKernelArgs&);

void BlendRectMmx_R8G8B8(const BlitKernelArgs& a);
void BlendRectMmx_X8R8G8B8(const BlitKernelArgs& a);
void BlendRectMmx_R5G6B5(const BlitKernelArgs& a);
void BlendRectMmx_X1R5G5B5(const BlitKernelArgs& a);
void BlendRectMmxPlane_R8G8B8(const BlitKernelArgs& a);
void BlendRectMmxPlane_X8R8G8B8(const BlitKernelArgs& a);
void BlendRectMmxPlane_R5G6B5(const BlitKernelArgs& a);
void BlendRectMmxPlane_X1R5G5B5(const BlitKernelArgs& a);

void BlendRectSse_R8G8B8(const BlitKernelArgs& a);
void BlendRectSse_X8R8G8B8(const BlitKernelArgs& a);
void BlendRectSse_R5G6B5(const BlitKernelArgs& a);
void BlendRectSse_X1R5G5B5(const BlitKernelArgs& a);
void BlendRectSsePlane_R8G8B8(const BlitKernelArgs& a);
void BlendRectSsePlane_X8R8G8B8(const BlitKernelArgs& a);
void BlendRectSsePlane_R5G6B5(const BlitKernelArgs& a);
void BlendRectSsePlane_X1R5G5B5(const BlitKernelArgs& a);

namespace blend_row_detail {

// The packed word step on one value: base + floor((other - base) * weight / 256), the division rounding
// towards minus infinity (an arithmetic shift), kept to the field's bits.
inline unsigned WordStep(int base, int other, int weight, unsigned mask) {
  return static_cast<unsigned>(base + (((other - base) * weight) >> 8)) & mask;
}

// The plain routines' weights: the 32- and 24-bit forms weight the destination by 255 - alpha (256 at
// alpha 0), the 16-bit forms the source by alpha (256 at alpha 255).
inline int PlainWeight32(int alpha) { return alpha == 0 ? 256 : 255 - alpha; }
inline int PlainWeight16(int alpha) { return alpha == 255 ? 256 : alpha; }

// Row geometry of one call. Rows start afresh from their own address; no alignment is assumed.
struct RectWalk {
  uint8_t* dst;
  const uint8_t* src;
  const uint8_t* plane;
  int64_t dstPitch, srcPitch, planePitch;
  int32_t width, height;

  RectWalk(const BlitKernelArgs& a, int bytes, bool withPlane) {
    width = a.srcRect.right - a.srcRect.left;
    height = a.srcRect.bottom - a.srcRect.top;
    dst = a.dstBits + static_cast<int64_t>(a.y) * a.dstPitch + static_cast<int64_t>(a.x) * bytes;
    src = a.srcBits + static_cast<int64_t>(a.srcRect.top) * a.srcPitch + static_cast<int64_t>(a.srcRect.left) * bytes;
    plane = withPlane ? a.srcAlphaBits + static_cast<int64_t>(a.srcRect.top) * a.srcAlphaPitch + a.srcRect.left
                      : nullptr;
    dstPitch = a.dstPitch;
    srcPitch = a.srcPitch;
    planePitch = a.srcAlphaPitch;
  }
  bool Empty() const { return width <= 0 || height <= 0; }
  void NextRow() {
    dst += dstPitch;
    src += srcPitch;
    if (plane != nullptr) plane += planePitch;
  }
};

// The plain R8G8B8 row's tail: the bytes after the last whole 8-byte block, weighted by the alpha itself.
inline void PlainTail24(uint8_t* d, const uint8_t* s, int32_t from, int32_t to, int alpha) {
  for (int32_t i = from; i < to; ++i) d[i] = static_cast<uint8_t>(WordStep(d[i], s[i], alpha, 0xFF));
}

// A plane row's pixels after the last whole block of eight, one at a time with m = p + alpha - 255.
template <int32_t F>
inline void PlaneTail(uint8_t* d, const uint8_t* s, const uint8_t* p, int32_t from, int32_t to, int alpha) {
  constexpr int kBytes = PixelLayout<F>::kBytes;
  for (int32_t i = from; i < to; ++i) {
    const int m = p[i] + alpha - 255;
    if (m <= 0) continue;
    uint8_t* dp = d + static_cast<int64_t>(i) * kBytes;
    const uint8_t* sp = s + static_cast<int64_t>(i) * kBytes;
    if (m == 255) {
      for (int k = 0; k < kBytes; ++k) dp[k] = sp[k];
    } else if constexpr (F == kFormatR8G8B8) {
      for (int k = 0; k < 3; ++k) {
        dp[k] = static_cast<uint8_t>(MulTableLookup(static_cast<uint16_t>(dp[k] << 8 | (255 - m))) +
                                     MulTableLookup(static_cast<uint16_t>(sp[k] << 8 | m)));
      }
    } else {
      BlendPixel<F, F>(dp, sp, static_cast<uint8_t>(m));
    }
  }
}

}  // namespace blend_row_detail

}  // namespace VuskGameSDK4th::Base::Graphics::Graphics2D
