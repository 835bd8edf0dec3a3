#include "graphics/graphics2d/dib_section.h"

#include "graphics/blit/pixel/pixel_format.h"

namespace VuskGameSDK4th::Base::Graphics::Graphics2D {

CDIBSection::~CDIBSection() { ReleaseCommon(); }

bool CDIBSection::Create(int32_t width, int32_t height, bool alphaPlane, uint8_t createOption, int32_t format,
                         bool) {
  switch (format == 103 ? ResolveDesktopFormat() : format) {
    case kFormatR8G8B8:
    case kFormatA8R8G8B8:
    case kFormatX8R8G8B8:
    case kFormatR5G6B5:
    case kFormatX1R5G5B5:
    case kFormatA1R5G5B5: break;
    default:
      Release();
      return false;
  }
  const bool ok = CreateCommon(width, height, alphaPlane, createOption, format);
  if (ok) GdiFlush();
  return ok;
}

bool CDIBSection::AllocatePixels(int64_t) {
  BITMAPINFO info{};
  BITMAPINFOHEADER& h = info.bmiHeader;
  h.biSize = sizeof(BITMAPINFOHEADER);
  h.biWidth = m_Width;
  h.biHeight = -m_Height;  // top-down rows, like the surface's
  h.biPlanes = 1;
  h.biBitCount = static_cast<WORD>(m_Format == kFormatR8G8B8 ? 24 : m_Format == kFormatA8R8G8B8 ||
                                                                        m_Format == kFormatX8R8G8B8
                                                                    ? 32
                                                                    : 16);
  h.biCompression = m_Format == kFormatR8G8B8 ? BI_RGB : BI_BITFIELDS;
  h.biSizeImage = static_cast<DWORD>(m_Pitch) * static_cast<DWORD>(m_Height);
  DWORD masks[3] = {0, 0, 0};
  if (m_Format == kFormatA8R8G8B8 || m_Format == kFormatX8R8G8B8) {
    masks[0] = 0xFF0000;
    masks[1] = 0xFF00;
    masks[2] = 0xFF;
  } else if (m_Format == kFormatR5G6B5) {
    masks[0] = 0xF800;
    masks[1] = 0x7E0;
    masks[2] = 0x1F;
  } else if (m_Format == kFormatX1R5G5B5 || m_Format == kFormatA1R5G5B5) {
    masks[0] = 0x7C00;
    masks[1] = 0x3E0;
    masks[2] = 0x1F;
  }
  for (int i = 0; i < 3; ++i) {
    info.bmiColors[i] = {static_cast<BYTE>(masks[i]), static_cast<BYTE>(masks[i] >> 8),
                         static_cast<BYTE>(masks[i] >> 16), static_cast<BYTE>(masks[i] >> 24)};
  }
  void* bits = nullptr;
  m_hBitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  m_pBits = static_cast<uint8_t*>(bits);
  if (m_hBitmap == nullptr) m_pBits = nullptr;
  return m_hBitmap != nullptr;
}

void CDIBSection::FreePixels() {
  if (m_hBitmap != nullptr) DeleteObject(reinterpret_cast<HGDIOBJ>(m_hBitmap));
  m_hBitmap = nullptr;
  m_pBits = nullptr;
}

HDC CDIBSection::GetDC() {
  if (!IsValid()) return nullptr;
  ReleaseDC();
  GdiFlush();
  m_hDC = CreateCompatibleDC(nullptr);
  if (m_hDC == nullptr) return nullptr;
  m_hOldObject = SelectObject(m_hDC, reinterpret_cast<HGDIOBJ>(m_hBitmap));
  return m_hDC;
}

void CDIBSection::ReleaseDC() {
  if (m_hDC == nullptr) return;
  if (m_hOldObject != nullptr) SelectObject(m_hDC, m_hOldObject);
  DeleteDC(m_hDC);
  m_hDC = nullptr;
  m_hOldObject = nullptr;
  GdiFlush();
}

bool CDIBSection::Lock() {
  if (!m_Locked) GdiFlush();
  m_Locked = true;
  return true;
}

void CDIBSection::Unlock() {
  if (m_Locked) GdiFlush();
  m_Locked = false;
}

}  // namespace VuskGameSDK4th::Base::Graphics::Graphics2D
