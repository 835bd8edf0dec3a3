#pragma once
// The pixel cursor with which a per-pixel transfer walks its clipped rectangle, and the put of one source
// pixel onto one destination pixel by the transfer's mode.

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "graphics/blit/pixel/blend_pixel.h"
#include "graphics/blit/pixel/blit_info.h"
#include "graphics/blit/pixel/fast_row.h"
#include "graphics/blit/pixel/transfer_clip.h"

namespace VuskGameSDK4th::Base::Graphics::Graphics2D {

struct BlitState {
  int32_t mode = kBlitModePlain;
  uint8_t* dstBits = nullptr;
  const uint8_t* srcBits = nullptr;
  uint8_t* dstAlphaBits = nullptr;
  const uint8_t* srcAlphaBits = nullptr;
  int32_t dstPitch = 0;
  int32_t srcPitch = 0;
  int32_t dstAlphaPitch = 0;  // 0 when that side has no plane
  int32_t srcAlphaPitch = 0;
  uint32_t colorKey = 0;      // read as a PIXEL_COLOR by the keyed put
  uint8_t* dstCursor = nullptr;
  const uint8_t* srcCursor = nullptr;
  uint8_t* dstAlphaCursor = nullptr;  // null when that side has no plane, however the cursor moves
  const uint8_t* srcAlphaCursor = nullptr;
  int32_t dstAlphaStep = 0;   // 1 with a plane, else 0
  int32_t srcAlphaStep = 0;

  void Initialize(uint8_t* dstBits, const uint8_t* srcBits, uint8_t* dstAlphaBits, const uint8_t* srcAlphaBits,
                  uint8_t keyFlag, uint32_t colorKey, int32_t dstPitch, int32_t srcPitch, int32_t dstAlphaPitch,
                  int32_t srcAlphaPitch);

  template <int kBytes>
  void SetDstPos(int32_t x, int32_t y) {
    dstCursor = dstBits + static_cast<int64_t>(y) * dstPitch + static_cast<int64_t>(x) * kBytes;
    if (dstAlphaBits != nullptr) dstAlphaCursor = dstAlphaBits + static_cast<int64_t>(y) * dstAlphaPitch + x;
  }
  template <int kBytes>
  void SetSrcPos(int32_t x, int32_t y) {
    srcCursor = srcBits + static_cast<int64_t>(y) * srcPitch + static_cast<int64_t>(x) * kBytes;
    if (srcAlphaBits != nullptr) srcAlphaCursor = srcAlphaBits + static_cast<int64_t>(y) * srcAlphaPitch + x;
  }
  template <int kBytes>
  void MoveDst(int32_t dx, int32_t dy) {
    dstCursor += static_cast<int64_t>(dy) * dstPitch + static_cast<int64_t>(dx) * kBytes;
    if (dstAlphaCursor != nullptr) dstAlphaCursor += static_cast<int64_t>(dy) * dstAlphaPitch + dx;
  }
  template <int kBytes>
  void MoveSrc(int32_t dx, int32_t dy) {
    srcCursor += static_cast<int64_t>(dy) * srcPitch + static_cast<int64_t>(dx) * kBytes;
    if (srcAlphaCursor != nullptr) srcAlphaCursor += static_cast<int64_t>(dy) * srcAlphaPitch + dx;
  }

  void SetDstPos24(int32_t x, int32_t y) { SetDstPos<3>(x, y); }
  void SetDstPos32(int32_t x, int32_t y) { SetDstPos<4>(x, y); }
  void SetDstPos16(int32_t x, int32_t y) { SetDstPos<2>(x, y); }
  void SetDstPos8(int32_t x, int32_t y) { SetDstPos<1>(x, y); }
  void SetSrcPos24(int32_t x, int32_t y) { SetSrcPos<3>(x, y); }
  void SetSrcPos32(int32_t x, int32_t y) { SetSrcPos<4>(x, y); }
  void SetSrcPos16(int32_t x, int32_t y) { SetSrcPos<2>(x, y); }
  void SetSrcPos8(int32_t x, int32_t y) { SetSrcPos<1>(x, y); }
  void MoveDst24(int32_t dx, int32_t dy) { MoveDst<3>(dx, dy); }
  void MoveDst32(int32_t dx, int32_t dy) { MoveDst<4>(dx, dy); }
  void MoveDst16(int32_t dx, int32_t dy) { MoveDst<2>(dx, dy); }
  void MoveDst8(int32_t dx, int32_t dy) { MoveDst<1>(dx, dy); }
  void MoveSrc24(int32_t dx, int32_t dy) { MoveSrc<3>(dx, dy); }
  void MoveSrc32(int32_t dx, int32_t dy) { MoveSrc<4>(dx, dy); }
  void MoveSrc16(int32_t dx, int32_t dy) { MoveSrc<2>(dx, dy); }
  void MoveSrc8(int32_t dx, int32_t dy) { MoveSrc<1>(dx, dy); }

  // Steps every cursor one row down (the canonical walk's end of row).
  void NextRow() {
    dstCursor += dstPitch;
    srcCursor += srcPitch;
    if (dstAlphaCursor != nullptr) dstAlphaCursor += dstAlphaPitch;
    if (srcAlphaCursor != nullptr) srcAlphaCursor += srcAlphaPitch;
  }

  // The writers below read the mode afresh for every pixel unless a caller that has already read it names it
  // as their last template argument (a loop over many pixels hoists the choice out of the loop that way).
  static constexpr int32_t kModeOfState = -1;

  // The one choice of operation by mode, shared by every writer below: source pixel `s` onto destination
  // pixel `d`, whose plane bytes lie at the given offsets from the plane positions. A plane is read only in
  // the modes that have it, so an absent plane's null position is never offset. Alpha is already clamped to
  // 0..255; a mode outside 0..4 writes nothing.
  template <int32_t D, int32_t S, int32_t kMode = kModeOfState>
  void PutByMode(uint8_t* d, const uint8_t* s, int64_t dstPlaneOffset, int64_t srcPlaneOffset, int32_t alpha) {
    const uint8_t a = static_cast<uint8_t>(alpha);
    switch (kMode == kModeOfState ? mode : kMode) {
      case kBlitModePlain:
        BlendPixel<D, S>(d, s, a);
        break;
      case kBlitModeKeyed: {
        PIXEL_COLOR key;
        std::memcpy(&key, &colorKey, sizeof key);
        BlendPixelKeyed<D, S>(d, s, &key, a);
        break;
      }
      case kBlitModeSrcPlane:
        BlendPixel<D, S>(d, s, MulAlpha(srcAlphaCursor[srcPlaneOffset], a));
        break;
      case kBlitModeDstPlane:
        BlendPixelToPlane<D, S>(d, s, dstAlphaCursor + dstPlaneOffset, a);
        break;
      case kBlitModeBothPlanes:
        BlendPixelPlaneToPlane<D, S>(d, s, dstAlphaCursor + dstPlaneOffset, srcAlphaCursor[srcPlaneOffset], a);
        break;
      default:
        break;
    }
  }

  // Puts source pixel `srcIndex` onto destination pixel `dstIndex` of the current run.
  template <int32_t D, int32_t S, int32_t kMode = kModeOfState>
  void PutPixel(int32_t dstIndex, int32_t srcIndex, int32_t alpha) {
    PutByMode<D, S, kMode>(dstCursor + static_cast<int64_t>(dstIndex) * PixelLayout<D>::kBytes,
                    srcCursor + static_cast<int64_t>(srcIndex) * PixelLayout<S>::kBytes, dstIndex, srcIndex, alpha);
  }

  // Puts the source pixel at the current source position onto the one at the current destination position.
  template <int32_t D, int32_t S, int32_t kMode = kModeOfState>
  void PutCurrentPixel(int32_t alpha) {
    PutByMode<D, S, kMode>(dstCursor, srcCursor, 0, 0, alpha);
  }

  // Puts one pixel at an offset (columns, rows) from each current position; the positions stay where they
  // are. The offsets are applied to the addresses of that one pixel only, so no position is ever carried
  // outside the surface.
  template <int32_t D, int32_t S, int32_t kMode = kModeOfState>
  void PutPixelAt(int32_t dstDx, int32_t dstDy, int32_t srcDx, int32_t srcDy, int32_t alpha) {
    const int64_t dy = dstDy, sy = srcDy;
    PutByMode<D, S, kMode>(dstCursor + dy * dstPitch + static_cast<int64_t>(dstDx) * PixelLayout<D>::kBytes,
                    srcCursor + sy * srcPitch + static_cast<int64_t>(srcDx) * PixelLayout<S>::kBytes,
                    dy * dstAlphaPitch + dstDx, sy * srcAlphaPitch + srcDx, alpha);
  }

  // Puts a block of w x h pixels whose left edges lie `dstX` and `srcX` pixels right of the current
  // positions; its first row is the current row. The positions stay where they are, so blocks side by side
  // are placed from the same positions by their offsets alone. Nothing for w <= 0 or h <= 0.
  template <int32_t D, int32_t S, int32_t kMode = kModeOfState>
  void PutBlock(int32_t dstX, int32_t srcX, int32_t alpha, int32_t w, int32_t h) {
    for (int32_t r = 0; r < h; ++r) {
      uint8_t* d = dstCursor + static_cast<int64_t>(r) * dstPitch;
      const uint8_t* s = srcCursor + static_cast<int64_t>(r) * srcPitch;
      const int64_t dp = static_cast<int64_t>(r) * dstAlphaPitch, sp = static_cast<int64_t>(r) * srcAlphaPitch;
      for (int32_t j = 0; j < w; ++j) {
        const int64_t dx = static_cast<int64_t>(dstX) + j, sx = static_cast<int64_t>(srcX) + j;
        PutByMode<D, S, kMode>(d + dx * PixelLayout<D>::kBytes, s + sx * PixelLayout<S>::kBytes, dp + dx, sp + sx,
                               alpha);
      }
    }
  }
};

// The canonical per-pixel walk: clip, position, then put every pixel of the clipped rectangle row by row at
// the transfer's constant alpha (clamped to 0..255). False only for null pixel memory.
template <int32_t D, int32_t S>
bool PutPixelRect(const BlitKernelArgs& a) {
  if (a.dstBits == nullptr || a.srcBits == nullptr) return false;
  POINT p{a.x, a.y};
  RECT r = a.srcRect;
  if (!ClipTransferRect(&p, &r, a.clipRect, a.dstWidth, a.dstHeight, a.srcWidth, a.srcHeight)) return true;
  BlitState state;
  state.Initialize(a.dstBits, a.srcBits, a.dstAlphaBits, a.srcAlphaBits, a.keyFlag, a.colorKey, a.dstPitch,
                   a.srcPitch, a.dstAlphaPitch, a.srcAlphaPitch);
  state.SetDstPos<PixelLayout<D>::kBytes>(p.x, p.y);
  state.SetSrcPos<PixelLayout<S>::kBytes>(r.left, r.top);
  const int32_t alpha = std::clamp(a.alpha, 0, 255);
  const int32_t width = r.right - r.left;
  const bool plainRows = state.mode == kBlitModePlain && alpha != 0;
  for (int32_t row = r.top; row < r.bottom; ++row) {
    int32_t i = plainRows ? fast_row::BlendRow<D, S>::Run(state.dstCursor, state.srcCursor, width,
                                                          static_cast<uint8_t>(alpha))
                          : 0;
    for (; i < width; ++i) state.PutPixel<D, S>(i, i, alpha);
    state.NextRow();
  }
  return true;
}

}  // namespace VuskGameSDK4th::Base::Graphics::Graphics2D
