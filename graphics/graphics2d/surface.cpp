#include "graphics/graphics2d/surface.h"

#include <cstring>
#include <new>
#include <string>

#include "base/appframe/app_manager.h"
#include "base/auxiliary/little_endian.h"
#include "base/file/file_win32.h"
#include "graphics/blit/kernel/convert_copy_flipped.h"
#include "graphics/blit/kernel/fill_color_rect.h"
#include "graphics/blit/kernel/fill_rect.h"
#include "graphics/blit/kernel/stretch_blit.h"
#include "graphics/graphics2d/surface_locker.h"
#include "graphics/blit/pixel/blend_rect.h"
#include "graphics/blit/pixel/convert_copy.h"
#include "graphics/blit/pixel/transfer_clip.h"
#include "graphics/blit/pixel/pixel_format.h"
#include "platform/durable_file.h"
#include "platform/win_file.h"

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

// The fields a plain and a stretched transfer share, read from both surfaces. The key stays in the surfaces'
// own A8R8G8B8 layout, the layout the keyed blend compares against.
template <class Info>
Info GatherSurfaces(ISurface* dst, ISurface* src, uint8_t flag, RECT srcRect, RECT clipRect, int32_t alpha,
                    int32_t param) {
  Info info;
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
  info.colorKey = src->GetColorKey();
  info.dstWidth = dstSize.cx;
  info.dstHeight = dstSize.cy;
  info.srcWidth = srcSize.cx;
  info.srcHeight = srcSize.cy;
  info.dstPitch = dst->GetPitch();
  info.srcPitch = src->GetPitch();
  info.dstAlphaPitch = dst->GetAlphaPitch();
  info.srcAlphaPitch = src->GetAlphaPitch();
  info.srcRect = srcRect;
  info.clipRect = clipRect;
  info.alpha = alpha;
  info.param = param;
  return info;
}

BlitInfo GatherTransfer(ISurface* dst, ISurface* src, uint8_t flag, int32_t x, int32_t y, RECT srcRect, RECT clipRect,
                        int32_t alpha, int32_t param) {
  BlitInfo info = GatherSurfaces<BlitInfo>(dst, src, flag, srcRect, clipRect, alpha, param);
  info.x = x;
  info.y = y;
  return info;
}

bool IsEmptyRect(const RECT& r) { return r.right <= r.left || r.bottom <= r.top; }

// The one-pixel convert-copy behind SetPixel and SetPixelAlpha.
void WriteOnePixel(ISurface* surface, int32_t x, int32_t y, uint32_t pixel) {
  if (!surface->IsValid()) return;
  CSurfaceLocker lock(surface);
  if (!lock.IsLocked()) return;
  const SIZE size = surface->GetSize();
  BlitInfo info;
  info.dstBits = surface->GetBits();
  info.srcBits = reinterpret_cast<const uint8_t*>(&pixel);
  info.dstFormat = surface->GetFormat();
  info.srcFormat = kFormatX8R8G8B8;
  info.dstAlphaBits = surface->GetAlphaBits();
  info.dstWidth = size.cx;
  info.dstHeight = size.cy;
  info.srcWidth = 1;
  info.srcHeight = 1;
  info.dstPitch = surface->GetPitch();
  info.srcPitch = 4;
  info.dstAlphaPitch = surface->GetAlphaPitch();
  info.x = x;
  info.y = y;
  info.srcRect = {0, 0, 1, 1};
  info.clipRect = {0, 0, size.cx, size.cy};
  ConvertCopyDispatch(info);
}

StretchBlitInfo MakeStretchInfo(uint8_t flag, ISurface* dst, ISurface* src, RECT dstRect, RECT srcRect,
                                RECT clipRect, int32_t alpha, int32_t param) {
  StretchBlitInfo info = GatherSurfaces<StretchBlitInfo>(dst, src, flag, srcRect, clipRect, alpha, param);
  info.dstRect = dstRect;
  return info;
}

}  // namespace

ISurface::ISurface() : m_hWnd(AppFrame::CAppManager::GetInstance().GetHWnd()) {}

void ISurface::SetPixel(int32_t x, int32_t y, uint32_t color) { WriteOnePixel(this, x, y, color); }

void ISurface::SetPixelAlpha(int32_t x, int32_t y, uint8_t alpha) {
  if (!IsValid()) return;
  CSurfaceLocker lock(this);
  if (!lock.IsLocked()) return;
  const SIZE size = GetSize();
  if (x < 0 || y < 0 || x >= size.cx || y >= size.cy) return;
  if (uint8_t* plane = GetAlphaBits()) {
    plane[static_cast<int64_t>(y) * GetAlphaPitch() + x] = alpha;
    return;
  }
  uint8_t* bits = GetBits();
  if (bits == nullptr) return;
  uint8_t* p = bits + static_cast<int64_t>(y) * GetPitch();
  switch (GetFormat()) {
    case kFormatA8R8G8B8: PixelLayout<kFormatA8R8G8B8>::SetAlpha(p + 4 * x, alpha); break;
    case kFormatA1R5G5B5: PixelLayout<kFormatA1R5G5B5>::SetAlpha(p + 2 * x, alpha); break;
    case kFormatA4R4G4B4: PixelLayout<kFormatA4R4G4B4>::SetAlpha(p + 2 * x, alpha); break;
    case kFormatA8R3G3B2: PixelLayout<kFormatA8R3G3B2>::SetAlpha(p + 2 * x, alpha); break;
    default: break;  // no alpha to keep
  }
}

bool ISurface::StretchBlit(ISurface* source, RECT dstRect, RECT srcRect) {
  return StretchBlitClipped(0, source, dstRect, srcRect, 255, 0);
}

bool ISurface::StretchBlitEx(uint8_t flag, ISurface* source, RECT dstRect, RECT srcRect, RECT clipRect,
                             int32_t alpha, int32_t param) {
  if (source == nullptr || !IsValid() || !source->IsValid()) return false;
  if (IsEmptyRect(dstRect) || IsEmptyRect(srcRect) || IsEmptyRect(clipRect)) return false;
  CSurfaceLocker dstLock(this);
  CSurfaceLocker srcLock(source);
  if (!dstLock.IsLocked() || !srcLock.IsLocked()) return false;
  const StretchBlitInfo info = MakeStretchInfo(flag, this, source, dstRect, srcRect, clipRect, alpha, param);
  const bool result = StretchBlitDispatch(info);
  const RECT affected = StretchDestRectDispatch(info);
  OnStretchBlit(source, dstRect, srcRect, clipRect, affected, alpha, param);
  return result;
}

bool ISurface::StretchBlitClipped(uint8_t flag, ISurface* source, RECT dstRect, RECT srcRect, int32_t alpha,
                                  int32_t param) {
  const SIZE size = GetSize();
  return StretchBlitEx(flag, source, dstRect, srcRect, {0, 0, size.cx, size.cy}, alpha, param);
}

RECT ISurface::GetStretchRect(uint8_t flag, ISurface* source, RECT dstRect, RECT srcRect, RECT clipRect,
                              int32_t alpha, int32_t param) {
  if (source == nullptr || !IsValid() || !source->IsValid()) return RECT{};
  if (IsEmptyRect(dstRect) || IsEmptyRect(srcRect) || IsEmptyRect(clipRect)) return RECT{};
  CSurfaceLocker dstLock(this);
  CSurfaceLocker srcLock(source);
  if (!dstLock.IsLocked() || !srcLock.IsLocked()) return RECT{};
  return StretchDestRectDispatch(MakeStretchInfo(flag, this, source, dstRect, srcRect, clipRect, alpha, param));
}

bool ISurface::SaveBMP(const char* fileName) {
  if (fileName == nullptr || *fileName == '\0' || !IsValid()) return false;
  const SIZE size = GetSize();
  if (size.cx <= 0 || size.cy <= 0) return false;
  const int64_t rowSize = (static_cast<int64_t>(size.cx) * 3 + 3) & ~int64_t{3};
  const int64_t imageSize = rowSize * size.cy;
  if (imageSize + 54 > 0x7FFFFFFF) return false;

  // Header and pixels in one zeroed block: the row padding and anything the conversion cannot reach are 0.
  const size_t total = static_cast<size_t>(imageSize + 54);
  uint8_t* buffer = new (std::nothrow) uint8_t[total]();
  if (buffer == nullptr) return false;
  uint8_t* h = buffer;
  Auxiliary::WriteLE16(h + 0, 0x4D42);
  Auxiliary::WriteLE32(h + 2, static_cast<uint32_t>(imageSize + 54));
  Auxiliary::WriteLE32(h + 10, 54);
  Auxiliary::WriteLE32(h + 14, 40);
  Auxiliary::WriteLE32(h + 18, static_cast<uint32_t>(size.cx));
  Auxiliary::WriteLE32(h + 22, static_cast<uint32_t>(size.cy));  // positive: rows bottom-up
  Auxiliary::WriteLE16(h + 26, 1);
  Auxiliary::WriteLE16(h + 28, 24);
  Auxiliary::WriteLE32(h + 34, static_cast<uint32_t>(imageSize));

  bool converted = false;
  {
    CSurfaceLocker lock(this);
    if (lock.IsLocked()) {
      BlitInfo info;
      info.dstBits = buffer + 54;
      info.srcBits = GetBits();
      info.dstFormat = kFormatR8G8B8;
      info.srcFormat = GetFormat();
      info.dstWidth = size.cx;
      info.dstHeight = size.cy;
      info.srcWidth = size.cx;
      info.srcHeight = size.cy;
      info.dstPitch = static_cast<int32_t>(rowSize);
      info.srcPitch = GetPitch();
      info.srcRect = {0, 0, size.cx, size.cy};
      info.clipRect = {0, 0, size.cx, size.cy};
      converted = ConvertCopyFlippedDispatch(info);
    }
  }
  if (!converted) {
    delete[] buffer;
    return false;
  }

  // Replaced only when complete and on the disk, so a full disk or a crash never leaves a truncated
  // thumbnail in place of a good one.
  const bool ok = platform::ReplaceFileDurably(fileName, buffer, total);
  delete[] buffer;
  return ok;
}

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
