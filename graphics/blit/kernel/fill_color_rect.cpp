#include "graphics/blit/kernel/fill_color_rect.h"

#include "graphics/blit/kernel/fill_rect.h"
#include "graphics/blit/pixel/format_dispatch.h"
#include "graphics/blit/pixel/transfer_clip.h"

namespace VuskGameSDK4th::Base::Graphics::Graphics2D {
namespace {

using namespace fill_detail;

// The bits of a destination pixel that a coloured fill keeps: the alpha field, and the X byte or nibble of
// X8R8G8B8 and X4R4G4B4. X1R5G5B5 keeps nothing (its bit 15 is written 0).
template <int32_t D>
constexpr uint32_t kKeptBits = 0;
template <>
inline constexpr uint32_t kKeptBits<kFormatA8R8G8B8> = 0xFF000000u;
template <>
inline constexpr uint32_t kKeptBits<kFormatX8R8G8B8> = 0xFF000000u;
template <>
inline constexpr uint32_t kKeptBits<kFormatA1R5G5B5> = 0x8000u;
template <>
inline constexpr uint32_t kKeptBits<kFormatA4R4G4B4> = 0xF000u;
template <>
inline constexpr uint32_t kKeptBits<kFormatX4R4G4B4> = 0xF000u;
template <>
inline constexpr uint32_t kKeptBits<kFormatA8R3G3B2> = 0xFF00u;

// The result depends only on the red, green and blue that the source format reads, written by the
// destination's rules; one definition serves every pair.
template <int32_t D, int32_t S>
bool FillColorRect(const BlitKernelArgs& a) {
  if (a.dstBits == nullptr || a.srcBits == nullptr) return false;
  POINT p{a.x, a.y};
  RECT r = a.srcRect;
  if (!ClipTransferRect(&p, &r, a.clipRect, a.dstWidth, a.dstHeight, a.srcWidth, a.srcHeight)) return true;
  constexpr int kBytes = PixelLayout<D>::kBytes;
  uint8_t pixel[4] = {};
  PixelLayout<D>::Write(pixel, PixelLayout<S>::Read(a.srcBits));
  const int32_t width = r.right - r.left;
  const int32_t height = r.bottom - r.top;
  uint8_t* row = a.dstBits + static_cast<int64_t>(p.y) * a.dstPitch + static_cast<int64_t>(p.x) * kBytes;
  constexpr uint32_t kKeep = kKeptBits<D>;
  if constexpr (kKeep == 0) {
    // Every bit of the pixel is written: the fill's row writer serves.
    const PixelPattern pattern(pixel, kBytes);
    PatternRows(row, static_cast<int64_t>(width) * kBytes, height, a.dstPitch, pattern);
  } else {
    uint32_t colour = 0;
    std::memcpy(&colour, pixel, kBytes);
    colour &= ~kKeep;
    for (int32_t y = 0; y < height; ++y, row += a.dstPitch) MaskedRow<kBytes>(row, width, kKeep, colour);
  }
  return true;
}

template <int32_t D, int32_t S>
struct FillColorOp {
  static bool Run(const BlitKernelArgs& a) { return FillColorRect<D, S>(a); }
};

}  // namespace

bool FillColorRectDispatch(BlitInfo info) {
  const BlitKernelArgs args = ToKernelArgs(info);
  return DispatchFormatPair<FillColorOp>(info.dstFormat, info.srcFormat, false, args);
}

}  // namespace VuskGameSDK4th::Base::Graphics::Graphics2D
