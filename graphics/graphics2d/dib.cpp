#include "graphics/graphics2d/dib.h"

#include <cstring>
#include <new>

#include "graphics/blit/pixel/format_dispatch.h"
#include "graphics/graphics2d/convert_pixels.h"
#include "graphics/graphics2d/image_file.h"
#include "graphics/blit/pixel/pixel_format.h"
#include "graphics/graphics2d/surface_manager.h"
#include "platform/win_dc.h"

namespace VuskGameSDK4th::Base::Graphics::Graphics2D {

CDIB::CDIB() { CSurfaceManager::GetInstance(); }

CDIB::~CDIB() { ReleaseCommon(); }

int32_t CDIB::ResolveDesktopFormat() {
  HDC screen = ::GetDC(nullptr);
  const int bits = GetDeviceCaps(screen, BITSPIXEL);
  ::ReleaseDC(nullptr, screen);
  switch (bits) {
    case 15:
    case 16: return kFormatR5G6B5;
    case 24: return kFormatR8G8B8;
    case 32: return kFormatX8R8G8B8;
    default: return 103;
  }
}

bool CDIB::AllocatePixels(int64_t bytes) {
  m_pBits = new (std::nothrow) uint8_t[static_cast<size_t>(bytes)];
  return m_pBits != nullptr;
}

void CDIB::FreePixels() {
  delete[] m_pBits;
  m_pBits = nullptr;
}

void CDIB::ReleaseCommon() {
  CSurfaceManager::GetInstance().Remove(this);
  Unlock();
  ReleaseDC();
  FreePixels();
  delete[] m_pAlphaBits;
  m_pAlphaBits = nullptr;
  m_Width = m_Height = m_Format = m_Pitch = m_AlphaPitch = 0;
  m_DesktopFormat = m_HasAlpha = false;
  m_CreateOption = 0;
  m_FileName.clear();
}

void CDIB::Release() { ReleaseCommon(); }

bool CDIB::CreateCommon(int32_t width, int32_t height, bool alphaPlane, uint8_t createOption, int32_t format) {
  Release();
  if (format == 103) {
    format = ResolveDesktopFormat();
    m_DesktopFormat = true;
  }
  const int bytes = BlitBytesPerPixel(format);
  if (width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide || bytes == 0) {
    Release();
    return false;
  }
  m_Width = width;
  m_Height = height;
  m_Format = format;
  m_CreateOption = createOption;
  m_Pitch = (width * bytes + 3) & ~3;
  if (!AllocatePixels(static_cast<int64_t>(m_Pitch) * height)) {
    Release();
    return false;
  }
  if (alphaPlane) {
    m_HasAlpha = true;
    m_AlphaPitch = width;
    m_pAlphaBits = new (std::nothrow) uint8_t[static_cast<size_t>(width) * static_cast<size_t>(height)];
    if (m_pAlphaBits == nullptr) {
      Release();
      return false;
    }
  }
  if (IsAutoRestore()) CSurfaceManager::GetInstance().Add(this, GetWindow());
  return true;
}

bool CDIB::Create(int32_t width, int32_t height, bool alphaPlane, uint8_t createOption, int32_t format, bool) {
  return CreateCommon(width, height, alphaPlane, createOption, format);
}

bool CDIB::Load(const char* fileName, uint8_t createOption, int32_t format, bool gdiAccess) {
  return LoadPicture(fileName, createOption, format, gdiAccess, false);
}

bool CDIB::LoadPicture(const char* fileName, uint8_t createOption, int32_t format, bool gdiAccess,
                       bool throughLock) {
  Release();
  CImageFile picture;
  if (fileName == nullptr || !picture.Open(fileName)) {
    Release();
    return false;
  }
  const SIZE size = picture.GetSize();
  if (!Create(size.cx, size.cy, false, createOption, format, gdiAccess) || (throughLock && !Lock())) {
    Release();
    return false;
  }
  m_FileName = fileName;
  BlitInfo info;
  info.dstBits = throughLock ? GetBits() : m_pBits;
  info.srcBits = picture.GetBits();
  info.dstFormat = m_Format;
  info.srcFormat = PictureFormatOfBitCount(picture.GetBitCount());
  info.dstWidth = m_Width;
  info.dstHeight = m_Height;
  info.srcWidth = size.cx;
  info.srcHeight = size.cy;
  info.dstPitch = throughLock ? GetPitch() : m_Pitch;
  info.srcPitch = picture.GetPitch();
  info.srcRect = info.clipRect = {0, 0, m_Width, m_Height};
  const bool converted = ConvertPixels(info);
  if (throughLock) Unlock();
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

bool CDIB::Restore() {
  if (!IsValid()) return false;
  const uint8_t option = m_CreateOption;
  const bool hasAlpha = m_HasAlpha;
  const int32_t format = m_DesktopFormat ? 103 : m_Format;
  if (!m_FileName.empty()) {
    const std::string fileName = m_FileName;
    return Load(fileName.c_str(), option, format, false);
  }
  return Create(m_Width, m_Height, hasAlpha, option, format, false);
}

}  // namespace VuskGameSDK4th::Base::Graphics::Graphics2D
