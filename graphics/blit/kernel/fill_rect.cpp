#include "graphics/blit/kernel/fill_rect.h"

#include <algorithm>

#include "graphics/blit/pixel/format_dispatch.h"
#include "graphics/blit/pixel/transfer_clip.h"

namespace VuskGameSDK4th::Base::Graphics::Graphics2D {
namespace {

using namespace fill_detail;

// Null memory refuses; otherwise the clipped destination position and size, or nothing left.
struct FillArea {
  bool refused = false;
  bool empty = true;
  POINT at{};
  int32_t width = 0, height = 0;
};

FillArea ClipFill(const BlitKernelArgs& a) {
  FillArea f;
  if (a.dstBits == nullptr || a.srcBits == nullptr) {
    f.refused = true;
    return f;
  }
  POINT p{a.x, a.y};
  RECT r = a.srcRect;
  if (!ClipTransferRect(&p, &r, a.clipRect, a.dstWidth, a.dstHeight, a.srcWidth, a.srcHeight)) return f;
  f.empty = false;
  f.at = p;
  f.width = r.right - r.left;
  f.height = r.bottom - r.top;
  return f;
}

template <int32_t D, int32_t S>
bool FillRect(const BlitKernelArgs& a) {
  const FillArea f = ClipFill(a);
  if (f.refused) return false;
  if (f.empty) return true;
  constexpr int kBytes = PixelLayout<D>::kBytes;
  // The colour is read and written into the destination format once; with a plane its alpha goes to the
  // plane and the pixels become opaque.
  PixelChannels c = PixelLayout<S>::Read(a.srcBits);
  const uint8_t planeValue = c.a;
  if (a.dstAlphaBits != nullptr) c.a = 255;
  uint8_t pixel[4] = {};
  PixelLayout<D>::Write(pixel, c);
  const PixelPattern pattern(pixel, kBytes);

  uint8_t* row = a.dstBits + static_cast<int64_t>(f.at.y) * a.dstPitch + static_cast<int64_t>(f.at.x) * kBytes;
  const int64_t rowBytes = static_cast<int64_t>(f.width) * kBytes;
  for (int32_t y = 0; y < f.height; ++y, row += a.dstPitch) PatternRow(row, rowBytes, pattern);
  if (a.dstAlphaBits != nullptr) {
    uint8_t* plane = a.dstAlphaBits + static_cast<int64_t>(f.at.y) * a.dstAlphaPitch + f.at.x;
    for (int32_t y = 0; y < f.height; ++y, plane += a.dstAlphaPitch) {
      std::memset(plane, planeValue, static_cast<size_t>(f.width));
    }
  }
  return true;
}

// An X8R8G8B8 colour reads exactly like an R8G8B8 one (its byte 3 is never looked at), so it shares that
// kernel.
template <int32_t D, int32_t S>
struct FillOp {
  static bool Run(const BlitKernelArgs& a) { return FillRect<D, S == kFormatX8R8G8B8 ? kFormatR8G8B8 : S>(a); }
};

template <int32_t D>
bool FillAlphaRect(const BlitKernelArgs& a) {
  const FillArea f = ClipFill(a);
  if (f.refused) return false;
  const uint8_t alpha = static_cast<uint8_t>(std::clamp(a.alpha, 0, 255));
  if (a.dstAlphaBits != nullptr) {
    if (f.empty) return true;
    uint8_t* plane = a.dstAlphaBits + static_cast<int64_t>(f.at.y) * a.dstAlphaPitch + f.at.x;
    for (int32_t y = 0; y < f.height; ++y, plane += a.dstAlphaPitch) {
      std::memset(plane, alpha, static_cast<size_t>(f.width));
    }
    return true;
  }
  if constexpr (!PixelLayout<D>::kHasAlpha) {
    return false;
  } else {
    if (f.empty) return true;
    constexpr int kBytes = PixelLayout<D>::kBytes;
    // The alpha field's bits, found by setting the alpha of an all-zero and an all-one pixel.
    uint8_t zeros[4] = {}, ones[4] = {0xFF, 0xFF, 0xFF, 0xFF};
    PixelLayout<D>::SetAlpha(zeros, alpha);
    PixelLayout<D>::SetAlpha(ones, 0);
    uint32_t value = 0, keep = 0;
    std::memcpy(&value, zeros, kBytes);
    std::memcpy(&keep, ones, kBytes);
    uint8_t* row = a.dstBits + static_cast<int64_t>(f.at.y) * a.dstPitch + static_cast<int64_t>(f.at.x) * kBytes;
    for (int32_t y = 0; y < f.height; ++y, row += a.dstPitch) MaskedRow<kBytes>(row, f.width, keep, value);
    return true;
  }
}

}  // namespace

bool FillRectDispatch(BlitInfo info) {
  const BlitKernelArgs args = ToKernelArgs(info);
  return DispatchFormatPair<FillOp>(info.dstFormat, info.srcFormat, false, args);
}

bool FillAlphaRectDispatch(BlitInfo info) {
  if (BlitBytesPerPixel(info.srcFormat) == 0) return false;
  const BlitKernelArgs args = ToKernelArgs(info);
  switch (info.dstFormat) {
    case kFormatR8G8B8: return FillAlphaRect<kFormatR8G8B8>(args);
    case kFormatA8R8G8B8: return FillAlphaRect<kFormatA8R8G8B8>(args);
    case kFormatX8R8G8B8: return FillAlphaRect<kFormatX8R8G8B8>(args);
    case kFormatR5G6B5: return FillAlphaRect<kFormatR5G6B5>(args);
    case kFormatX1R5G5B5: return FillAlphaRect<kFormatX1R5G5B5>(args);
    case kFormatA1R5G5B5: return FillAlphaRect<kFormatA1R5G5B5>(args);
    case kFormatA4R4G4B4: return FillAlphaRect<kFormatA4R4G4B4>(args);
    case kFormatR3G3B2: return FillAlphaRect<kFormatR3G3B2>(args);
    case kFormatA8R3G3B2: return FillAlphaRect<kFormatA8R3G3B2>(args);
    case kFormatX4R4G4B4: return FillAlphaRect<kFormatX4R4G4B4>(args);
    default: return false;
  }
}

}  // namespace VuskGameSDK4th::Base::Graphics::Graphics2D
