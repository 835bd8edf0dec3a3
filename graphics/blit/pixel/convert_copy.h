#pragma once
// Convert-copy: a rectangle of one surface replaces a rectangle of another, every pixel converted, alpha
// carried between alpha channels and separate planes by the transfer mode. Nothing is blended.

#include <cstdint>
#include <cstring>

#include "graphics/blit/pixel/blit_info.h"
#include "graphics/blit/pixel/fast_row.h"
#include "graphics/blit/pixel/pixel_channel.h"
#include "graphics/blit/pixel/transfer_clip.h"

namespace VuskGameSDK4th::Base::Graphics::Graphics2D {

// False for a format pair outside the ten formats (A8 included) or null pixel memory; true when done or when
// clipping leaves nothing. The colour key, alpha and parameter are never read: mode 1 copies like mode 0.
bool ConvertCopyDispatch(BlitInfo info);

namespace convert_copy_detail {

template <int32_t S>
inline uint8_t SourceAlpha(const uint8_t* s) {
  if constexpr (PixelLayout<S>::kHasAlpha) {
    return PixelLayout<S>::Read(s).a;
  } else {
    return 255;
  }
}

template <int32_t D, int32_t S, int32_t kMode>
inline void Row(uint8_t* d, const uint8_t* s, uint8_t* dp, const uint8_t* sp, int32_t n) {
  constexpr int kBd = PixelLayout<D>::kBytes;
  constexpr int kBs = PixelLayout<S>::kBytes;
  int32_t i = 0;
  if constexpr (kMode == kBlitModePlain || kMode == kBlitModeKeyed) {
    i = fast_row::ConvertRow<D, S>::Run(d, s, n);
    d += static_cast<int64_t>(i) * kBd;
    s += static_cast<int64_t>(i) * kBs;
  }
  for (; i < n; ++i, d += kBd, s += kBs) {
    const uint8_t sa = SourceAlpha<S>(s);  // read before the write: source and destination may share memory
    ConvertedCopy<D, S>(d, s);
    if constexpr (kMode == kBlitModeSrcPlane) {
      if constexpr (PixelLayout<D>::kHasAlpha) PixelLayout<D>::SetAlpha(d, MulAlpha(sp[i], sa));
    } else if constexpr (kMode == kBlitModeDstPlane) {
      if constexpr (PixelLayout<D>::kHasAlpha) PixelLayout<D>::SetAlpha(d, 255);
      dp[i] = sa;
    } else if constexpr (kMode == kBlitModeBothPlanes) {
      if constexpr (PixelLayout<D>::kHasAlpha) PixelLayout<D>::SetAlpha(d, 255);
      dp[i] = MulAlpha(sp[i], sa);
    }
  }
}

template <int32_t D, int32_t S, int32_t kMode>
inline void Rows(uint8_t* d, const uint8_t* s, uint8_t* dp, const uint8_t* sp, int32_t width, int32_t rows,
                 int64_t dStep, int64_t sStep, int64_t dpStep, int64_t spStep) {
  for (int32_t r = 0; r < rows; ++r) {
    Row<D, S, kMode>(d, s, dp, sp, width);
    d += dStep;
    s += sStep;
    if (dp != nullptr) dp += dpStep;
    if (sp != nullptr) sp += spStep;
  }
}

}  // namespace convert_copy_detail

// One kernel definition for both copies. The flipped copy visits the source rows bottom-up, so the first
// destination row receives the last source row. Neither writes a byte outside the destination rectangle: a
// writer that hands the buffer on to a file clears its own row padding.
template <int32_t D, int32_t S, bool kFlipped>
bool ConvertCopyRect(const BlitKernelArgs& a) {
  using namespace convert_copy_detail;
  if (a.dstBits == nullptr || a.srcBits == nullptr) return false;
  POINT p{a.x, a.y};
  RECT r = a.srcRect;
  if (!ClipTransferRect(&p, &r, a.clipRect, a.dstWidth, a.dstHeight, a.srcWidth, a.srcHeight)) return true;
  constexpr int kBd = PixelLayout<D>::kBytes;
  constexpr int kBs = PixelLayout<S>::kBytes;
  const int32_t width = r.right - r.left;
  const int32_t rows = r.bottom - r.top;
  const int32_t firstSrcRow = kFlipped ? r.bottom - 1 : r.top;
  const int64_t srcStep = kFlipped ? -static_cast<int64_t>(a.srcPitch) : a.srcPitch;
  const int64_t srcPlaneStep = kFlipped ? -static_cast<int64_t>(a.srcAlphaPitch) : a.srcAlphaPitch;

  uint8_t* d = a.dstBits + static_cast<int64_t>(p.y) * a.dstPitch + static_cast<int64_t>(p.x) * kBd;
  const uint8_t* s = a.srcBits + static_cast<int64_t>(firstSrcRow) * a.srcPitch + static_cast<int64_t>(r.left) * kBs;
  uint8_t* dp = a.dstAlphaBits == nullptr
                    ? nullptr
                    : a.dstAlphaBits + static_cast<int64_t>(p.y) * a.dstAlphaPitch + p.x;
  const uint8_t* sp = a.srcAlphaBits == nullptr
                          ? nullptr
                          : a.srcAlphaBits + static_cast<int64_t>(firstSrcRow) * a.srcAlphaPitch + r.left;

  switch (BlitModeOf(a.dstAlphaBits, a.srcAlphaBits, a.keyFlag)) {
    case kBlitModeSrcPlane:
      Rows<D, S, kBlitModeSrcPlane>(d, s, dp, sp, width, rows, a.dstPitch, srcStep, a.dstAlphaPitch, srcPlaneStep);
      break;
    case kBlitModeDstPlane:
      Rows<D, S, kBlitModeDstPlane>(d, s, dp, sp, width, rows, a.dstPitch, srcStep, a.dstAlphaPitch, srcPlaneStep);
      break;
    case kBlitModeBothPlanes:
      Rows<D, S, kBlitModeBothPlanes>(d, s, dp, sp, width, rows, a.dstPitch, srcStep, a.dstAlphaPitch,
                                      srcPlaneStep);
      break;
    default:  // modes 0 and 1 alike: convert-copy never compares the key
      Rows<D, S, kBlitModePlain>(d, s, dp, sp, width, rows, a.dstPitch, srcStep, a.dstAlphaPitch, srcPlaneStep);
      break;
  }
  return true;
}

}  // namespace VuskGameSDK4th::Base::Graphics::Graphics2D
