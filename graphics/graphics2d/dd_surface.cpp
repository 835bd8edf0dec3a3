#include "graphics/graphics2d/dd_surface.h"

#include <cstring>
#include <new>

#include "graphics/graphics2d/convert_pixels.h"
#include "graphics/graphics2d/image_file.h"

namespace VuskGameSDK4th::Base::Graphics::Graphics2D {

CDDSurface::CDDSurface(CDirectDraw* directDraw) : m_pSurface(std::make_unique<CDirectDrawSurface>(directDraw)) {}

CDDSurface::~CDDSurface() { ReleaseCommon(); }

bool CDDSurface::AllocatePixels(int64_t) {
  // System memory: such a surface is never lost, so nothing has to watch it.
  return m_pSurface->CreateOffscreen(m_Width, m_Height, m_Format, true);
}

void CDDSurface::FreePixels() { m_pSurface->Release(); }

bool CDDSurface::Load(const char* fileName, uint8_t createOption, int32_t format, bool gdiAccess) {
  Release();
  CImageFile picture;
  if (fileName == nullptr || !picture.Open(fileName)) {
    Release();
    return false;
  }
  const SIZE size = picture.GetSize();
  if (!Create(size.cx, size.cy, false, createOption, format, gdiAccess) || !Lock()) {
    Release();
    return false;
  }
  m_FileName = fileName;
  BlitInfo info;
  info.dstBits = GetBits();
  info.srcBits = picture.GetBits();
  info.dstFormat = m_Format;
  info.srcFormat = PictureFormatOfBitCount(picture.GetBitCount());
  info.dstWidth = m_Width;
  info.dstHeight = m_Height;
  info.srcWidth = size.cx;
  info.srcHeight = size.cy;
  info.dstPitch = GetPitch();
  info.srcPitch = picture.GetPitch();
  info.srcRect = info.clipRect = {0, 0, m_Width, m_Height};
  const bool converted = ConvertPixels(info);
  Unlock();
  if (!converted) {
    Release();
    return false;
  }
  if (const uint8_t* plane = picture.GetAlphaBits()) {
    const int64_t bytes = static_cast<int64_t>(picture.GetAlphaPitch()) * m_Height;
    m_pAlphaBits = new (std::nothrow) uint8_t[static_cast<size_t>(bytes)];
    if (m_pAlphaBits == nullptr) {
      Release();
      return false;
    }
    std::memcpy(m_pAlphaBits, plane, static_cast<size_t>(bytes));
    m_HasAlpha = true;
    m_AlphaPitch = picture.GetAlphaPitch();
  }
  OnLoaded();
  return true;
}

}  // namespace VuskGameSDK4th::Base::Graphics::Graphics2D
