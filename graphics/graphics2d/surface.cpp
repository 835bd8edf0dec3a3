#include "graphics/graphics2d/surface.h"

#include <cstring>

#include "graphics/blit/kernel/fill_color_rect.h"
#include "graphics/blit/kernel/fill_rect.h"
#include "graphics/blit/kernel/surface_locker.h"
#include "graphics/blit/pixel/blend_rect.h"
#include "graphics/blit/pixel/convert_copy.h"
#include "graphics/blit/pixel/transfer_clip.h"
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

// The checks every transfer entry makes, in this order, after both locks were attempted.
bool TransferAccepted(ISurface* dst, ISurface* src, const RECT& s, const RECT& c, const CSurfaceLocker& dstLock,
                      const CSurfaceLocker& srcLock) {
  return src != nullptr && dst->IsValid() && src->IsValid() && s.right > s.left && s.bottom > s.top &&
         c.right > c.left && c.bottom > c.top && dstLock.IsLocked() && srcLock.IsLocked();
}

BlitInfo GatherTransfer(ISurface* dst, ISurface* src, uint8_t flag, int32_t x, int32_t y, RECT srcRect, RECT clipRect,
                        int32_t alpha, int32_t param) {
  BlitInfo info;
  const SIZE dstSize = dst->GetSize();
  const SIZE srcSize = src->GetSize();
  info.flag = flag;
  info.dstBits = dst->GetBits();
  info.srcBits = src->GetBits();
  info.dstFormat = dst->GetFormat();
  info.srcFormat = src->GetFormat();
  info.dstAlphaBits = dst->GetAlphaBits();
  info.srcAlphaBits = src->GetAlphaBits();
  info.keyFlag = src->GetCreateOption();
  // The key stays in the surfaces' own A8R8G8B8 layout, the layout the keyed blend compares against.
  info.colorKey = src->GetColorKey();
  info.dstWidth = dstSize.cx;
  info.dstHeight = dstSize.cy;
  info.srcWidth = srcSize.cx;
  info.srcHeight = srcSize.cy;
  info.dstPitch = dst->GetPitch();
  info.srcPitch = src->GetPitch();
  info.dstAlphaPitch = dst->GetAlphaPitch();
  info.srcAlphaPitch = src->GetAlphaPitch();
  info.x = x;
  info.y = y;
  info.srcRect = srcRect;
  info.clipRect = clipRect;
  info.alpha = alpha;
  info.param = param;
  return info;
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

bool ISurface::_Fill(bool (*dispatch)(BlitInfo), uint32_t color, int32_t alpha, RECT rect) {
  if (!IsValid()) return false;
  CSurfaceLocker lock(this);
  if (!lock.IsLocked()) return false;
  const SIZE size = GetSize();
  // The source is the one A8R8G8B8 pixel holding the colour; the surface's own size as the source size
  // lets only the surface and the rectangle bound the area.
  BlitInfo info;
  info.dstBits = GetBits();
  info.srcBits = reinterpret_cast<const uint8_t*>(&color);
  info.dstFormat = GetFormat();
  info.srcFormat = kFormatA8R8G8B8;
  info.dstAlphaBits = GetAlphaBits();
  info.dstWidth = info.srcWidth = size.cx;
  info.dstHeight = info.srcHeight = size.cy;
  info.dstPitch = GetPitch();
  info.dstAlphaPitch = GetAlphaPitch();
  info.x = rect.left;
  info.y = rect.top;
  info.srcRect = info.clipRect = rect;
  info.alpha = alpha;
  return dispatch(info);
}

bool ISurface::FillRect(uint32_t color, RECT rect) { return _Fill(FillRectDispatch, color, 255, rect); }

bool ISurface::FillColorRect(uint32_t color, RECT rect) { return _Fill(FillColorRectDispatch, color, 255, rect); }

bool ISurface::FillAlphaRect(uint8_t alpha, RECT rect) { return _Fill(FillAlphaRectDispatch, 0, alpha, rect); }

bool ISurface::_Transfer(bool (*dispatch)(BlitInfo), uint8_t flag, ISurface* source, int32_t x, int32_t y,
                         RECT srcRect, RECT clipRect, int32_t alpha, int32_t param) {
  CSurfaceLocker dstLock(this);
  CSurfaceLocker srcLock(source);
  if (!TransferAccepted(this, source, srcRect, clipRect, dstLock, srcLock)) return false;
  const bool result = dispatch(GatherTransfer(this, source, flag, x, y, srcRect, clipRect, alpha, param));
  const RECT touched = GetTransferRect(flag, source, x, y, srcRect, clipRect, alpha, param);
  NotifyTransfer(source, x, y, srcRect, clipRect, alpha, param, touched);
  return result;
}

bool ISurface::CopyFromEx(uint8_t flag, ISurface* source, int32_t x, int32_t y, RECT srcRect, RECT clipRect,
                          int32_t alpha, int32_t param) {
  return _Transfer(ConvertCopyDispatch, flag, source, x, y, srcRect, clipRect, alpha, param);
}

bool ISurface::CopyFromClipped(ISurface* source, int32_t x, int32_t y, RECT srcRect, RECT clipRect, int32_t alpha) {
  return CopyFromEx(0, source, x, y, srcRect, clipRect, alpha, 0);
}

bool ISurface::CopyFromRect(ISurface* source, int32_t x, int32_t y, RECT srcRect, int32_t alpha) {
  const SIZE size = GetSize();
  return CopyFromClipped(source, x, y, srcRect, {0, 0, size.cx, size.cy}, alpha);
}

bool ISurface::BlendFromEx(uint8_t flag, ISurface* source, int32_t x, int32_t y, RECT srcRect, RECT clipRect,
                           int32_t alpha, int32_t param) {
  return _Transfer(BlendDispatch, flag, source, x, y, srcRect, clipRect, alpha, param);
}

bool ISurface::BlendFromClipped(ISurface* source, int32_t x, int32_t y, RECT srcRect, RECT clipRect, int32_t alpha) {
  return BlendFromEx(0, source, x, y, srcRect, clipRect, alpha, 0);
}

bool ISurface::BlendFromRect(ISurface* source, int32_t x, int32_t y, RECT srcRect, int32_t alpha) {
  const SIZE size = GetSize();
  return BlendFromClipped(source, x, y, srcRect, {0, 0, size.cx, size.cy}, alpha);
}

bool ISurface::BlendFrom(ISurface* source, int32_t x, int32_t y, int32_t alpha) {
  if (source == nullptr) return false;
  const SIZE size = source->GetSize();
  return BlendFromRect(source, x, y, {0, 0, size.cx, size.cy}, alpha);
}

RECT ISurface::GetTransferRect(uint8_t flag, ISurface* source, int32_t x, int32_t y, RECT srcRect, RECT clipRect,
                               int32_t alpha, int32_t param) {
  CSurfaceLocker dstLock(this);
  CSurfaceLocker srcLock(source);
  if (!TransferAccepted(this, source, srcRect, clipRect, dstLock, srcLock)) return RECT{};
  return TransferRectDispatch(GatherTransfer(this, source, flag, x, y, srcRect, clipRect, alpha, param));
}

void ISurface::NotifyTransfer(ISurface*, int32_t, int32_t, RECT, RECT, int32_t, int32_t, RECT) {}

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
