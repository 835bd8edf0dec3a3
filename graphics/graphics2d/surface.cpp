#include "graphics/graphics2d/surface.h"

#include <cstring>

#include "graphics/blit/kernel/surface_locker.h"
#include "graphics/blit/pixel/convert_copy.h"
#include "graphics/graphics2d/pixel_format.h"

namespace VuskGameSDK4th::Base::Graphics::Graphics2D {
namespace {

// The key narrowed into format F and widened back, alpha dropped.
template <int32_t F>
uint32_t ReduceKey(uint32_t key) {
  uint8_t pixel[4] = {};
  PixelLayout<F>::Write(pixel, {static_cast<uint8_t>(key >> 16), static_cast<uint8_t>(key >> 8),
                                static_cast<uint8_t>(key), 255});
  const PixelChannels c = PixelLayout<F>::Read(pixel);
  return static_cast<uint32_t>(c.r) << 16 | static_cast<uint32_t>(c.g) << 8 | c.b;
}

}  // namespace

uint32_t ISurface::GetPixel(int32_t x, int32_t y) {
  if (!IsValid()) return 0;
  CSurfaceLocker lock(this);
  if (!lock.IsLocked()) return 0;
  uint32_t pixel = 0;
  const SIZE size = GetSize();
  BlitInfo info;
  info.dstBits = reinterpret_cast<uint8_t*>(&pixel);
  info.srcBits = GetBits();
  info.dstFormat = kFormatA8R8G8B8;
  info.srcFormat = GetFormat();
  info.srcAlphaBits = GetAlphaBits();
  info.dstWidth = 1;
  info.dstHeight = 1;
  info.srcWidth = size.cx;
  info.srcHeight = size.cy;
  info.dstPitch = 4;
  info.srcPitch = GetPitch();
  info.srcAlphaPitch = GetAlphaPitch();
  info.srcRect = {x, y, x + 1, y + 1};
  info.clipRect = {0, 0, 1, 1};
  ConvertCopyDispatch(info);
  return pixel;
}

uint32_t ISurface::GetPixelAlpha(int32_t x, int32_t y) { return GetPixel(x, y) >> 24; }

bool ISurface::Clear() {
  if (!IsValid()) return false;
  CSurfaceLocker lock(this);
  if (!lock.IsLocked()) return false;
  const int64_t height = GetSize().cy;
  // Row by row, so a surface stored bottom-up (negative pitch) is cleared within its own rows.
  auto clearRows = [height](uint8_t* base, int64_t pitch) {
    if (base == nullptr || pitch == 0) return;
    const size_t span = static_cast<size_t>(pitch < 0 ? -pitch : pitch);
    for (int64_t row = 0; row < height; ++row) std::memset(base + row * pitch, 0, span);
  };
  clearRows(GetBits(), GetPitch());
  clearRows(GetAlphaBits(), GetAlphaPitch());
  return true;
}

bool ISurface::Fill(uint32_t color) {
  const SIZE size = GetSize();
  return FillRect(color, {0, 0, size.cx, size.cy});
}

bool ISurface::FillColor(uint32_t color) {
  const SIZE size = GetSize();
  return FillColorRect(color, {0, 0, size.cx, size.cy});
}

bool ISurface::FillAlpha(uint8_t alpha) {
  const SIZE size = GetSize();
  return FillAlphaRect(alpha, {0, 0, size.cx, size.cy});
}

void ISurface::SetColorKey(uint32_t key) { m_ColorKey = key; }

uint32_t ISurface::GetColorKey() const {
  switch (GetFormat()) {
    case kFormatR5G6B5: return ReduceKey<kFormatR5G6B5>(m_ColorKey);
    case kFormatX1R5G5B5:
    case kFormatA1R5G5B5: return ReduceKey<kFormatX1R5G5B5>(m_ColorKey);
    case kFormatA4R4G4B4:
    case kFormatX4R4G4B4: return ReduceKey<kFormatX4R4G4B4>(m_ColorKey);
    case kFormatR3G3B2:
    case kFormatA8R3G3B2: return ReduceKey<kFormatR3G3B2>(m_ColorKey);
    default: return m_ColorKey;
  }
}

}  // namespace VuskGameSDK4th::Base::Graphics::Graphics2D
