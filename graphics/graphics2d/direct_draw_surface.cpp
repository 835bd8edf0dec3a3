#include "graphics/graphics2d/direct_draw_surface.h"

#include "base/auxiliary/debug_print.h"
#include "graphics/graphics2d/direct_draw.h"
#include "graphics/graphics2d/direct_draw_surface_manager.h"
#include "graphics/blit/pixel/pixel_format.h"
#include "platform/win_dc.h"

namespace VuskGameSDK4th::Base::Graphics::Graphics2D {

namespace {

int DesktopBits() {
  HDC screen = ::GetDC(nullptr);
  const int bits = GetDeviceCaps(screen, BITSPIXEL);
  ::ReleaseDC(nullptr, screen);
  return bits;
}

// The depth a format asks for, when DirectDraw cannot tell the one it made.
int RequestedDepth(int32_t format) {
  switch (format) {
    case kFormatR8G8B8: return 24;
    case kFormatA8R8G8B8:
    case kFormatX8R8G8B8: return 32;
    case kFormatR5G6B5: return 16;
    case kFormatX1R5G5B5:
    case kFormatA1R5G5B5: return 15;
    case 103: return DesktopBits();
    default: return 0;
  }
}

}  // namespace

CDirectDrawSurface::CDirectDrawSurface(CDirectDraw* directDraw) : m_pDirectDraw(directDraw) {
  CDirectDrawSurfaceManager::GetInstance().Register(this, directDraw);
}

CDirectDrawSurface::~CDirectDrawSurface() {
  CDirectDrawSurfaceManager::GetInstance().Unregister(this);
  Release();
}

void CDirectDrawSurface::Release() {
  Unlock();
  ReleaseDC();
  if (m_pSurface != nullptr) m_pSurface->Release();
  m_pSurface = nullptr;
  m_BitDepth = 0;
  m_Width = m_Height = 0;
  m_SystemMemory = false;
  m_Locked = false;
  m_LockDesc = DDSURFACEDESC2{};
}

int32_t CDirectDrawSurface::GetFormat() const {
  switch (m_BitDepth) {
    case 15: return kFormatX1R5G5B5;
    case 16: return kFormatR5G6B5;
    case 24: return kFormatR8G8B8;
    case 32: return kFormatX8R8G8B8;
    default: return 0;
  }
}

bool CDirectDrawSurface::CreateOffscreen(int32_t width, int32_t height, int32_t format, bool systemMemory) {
  const DWORD flags = format == 103 ? DDSD_CAPS | DDSD_HEIGHT | DDSD_WIDTH
                                    : DDSD_CAPS | DDSD_HEIGHT | DDSD_WIDTH | DDSD_PIXELFORMAT;
  const DWORD system = DDSCAPS_OFFSCREENPLAIN | DDSCAPS_SYSTEMMEMORY;
  const DWORD video = DDSCAPS_OFFSCREENPLAIN | DDSCAPS_VIDEOMEMORY;
  if (Create(width, height, format, systemMemory, flags, systemMemory ? system : video)) return true;
  if (!systemMemory && Create(width, height, format, true, flags, system)) return true;
  Release();
  return false;
}

bool CDirectDrawSurface::Create(int32_t width, int32_t height, int32_t format, bool systemMemory, DWORD descFlags,
                                DWORD caps) {
  Release();
  DDSURFACEDESC2 desc{};
  desc.dwSize = sizeof desc;
  desc.dwFlags = descFlags;
  desc.dwWidth = static_cast<DWORD>(width);
  desc.dwHeight = static_cast<DWORD>(height);
  desc.ddsCaps.dwCaps = caps;
  if (format != 103) {
    DDPIXELFORMAT& pf = desc.ddpfPixelFormat;
    pf.dwSize = sizeof pf;
    pf.dwFlags = DDPF_RGB;
    switch (format) {
      case kFormatR8G8B8:
      case kFormatA8R8G8B8:
      case kFormatX8R8G8B8:
        pf.dwRGBBitCount = format == kFormatR8G8B8 ? 24 : 32;
        pf.dwRBitMask = 0xFF0000;
        pf.dwGBitMask = 0xFF00;
        pf.dwBBitMask = 0xFF;
        break;
      case kFormatR5G6B5:
        pf.dwRGBBitCount = 16;
        pf.dwRBitMask = 0xF800;
        pf.dwGBitMask = 0x7E0;
        pf.dwBBitMask = 0x1F;
        break;
      case kFormatX1R5G5B5:
      case kFormatA1R5G5B5:
        pf.dwRGBBitCount = 16;
        pf.dwRBitMask = 0x7C00;
        pf.dwGBitMask = 0x3E0;
        pf.dwBBitMask = 0x1F;
        break;
      default: return false;
    }
  }
  IDirectDraw7* directDraw = m_pDirectDraw ? m_pDirectDraw->GetDirectDraw() : nullptr;
  if (directDraw == nullptr || FAILED(directDraw->CreateSurface(&desc, &m_pSurface, nullptr)) || m_pSurface == nullptr) {
    m_pSurface = nullptr;
    Release();
    return false;
  }
  m_SystemMemory = systemMemory;
  m_Width = width;
  m_Height = height;
  DDSURFACEDESC2 real{};
  real.dwSize = sizeof real;
  real.dwFlags = DDSD_PIXELFORMAT;
  if (FAILED(m_pSurface->GetSurfaceDesc(&real))) {
    Auxiliary::DebugPrint("CDirectDrawSurface::Create() GetSurfaceDescに失敗しました");
    m_BitDepth = RequestedDepth(format);
    return true;
  }
  const DDPIXELFORMAT& pf = real.ddpfPixelFormat;
  const int bits = static_cast<int>(pf.dwRGBBitCount);
  if (bits == 16) {
    if (pf.dwRBitMask == 0x7C00 && pf.dwGBitMask == 0x3E0 && pf.dwBBitMask == 0x1F) {
      m_BitDepth = 15;
    } else {
      if (!(pf.dwRBitMask == 0xF800 && pf.dwGBitMask == 0x7E0 && pf.dwBBitMask == 0x1F))
        Auxiliary::DebugPrint("CDirectDrawSurface::Create() 16bpp不明フォーマット[RGB:%x,%x,%x]", pf.dwRBitMask,
                              pf.dwGBitMask, pf.dwBBitMask);
      m_BitDepth = 16;
    }
    return true;
  }
  const bool rgb888 = pf.dwRBitMask == 0xFF0000 && pf.dwGBitMask == 0xFF00 && pf.dwBBitMask == 0xFF;
  if (bits == 24 || bits == 32) {
    if (!rgb888)
      Auxiliary::DebugPrint("CDirectDrawSurface::Create() %dbpp不明フォーマット[RGB:0x%X,0x%X,0x%X]", bits,
                            pf.dwRBitMask, pf.dwGBitMask, pf.dwBBitMask);
    m_BitDepth = bits;
    return true;
  }
  Auxiliary::DebugPrint("CDirectDrawSurface::Create() %dbpp不明フォーマット[RGB:0x%X,0x%X,0x%X]", bits, pf.dwRBitMask,
                        pf.dwGBitMask, pf.dwBBitMask);
  Release();
  return false;
}

HDC CDirectDrawSurface::GetDC() {
  if (!IsValid()) return nullptr;
  if (m_hDC != nullptr) return m_hDC;
  if (m_Locked) Auxiliary::DebugPrint("CDirectDrawSurface::GetDC() Lock中にデバイスコンテキストを取得できません");
  HDC dc = nullptr;
  if (FAILED(m_pSurface->GetDC(&dc))) return nullptr;
  m_hDC = dc;
  return m_hDC;
}

bool CDirectDrawSurface::ReleaseDC() {
  if (!IsValid() || m_hDC == nullptr) return false;
  const bool ok = SUCCEEDED(m_pSurface->ReleaseDC(m_hDC));
  m_hDC = nullptr;
  return ok;
}

bool CDirectDrawSurface::Lock() {
  if (!IsValid()) return false;
  if (m_Locked) {
    Auxiliary::DebugPrint("CDirectDrawSurface::Lock() Lock中に再度lockしようとしました");
    return false;
  }
  if (m_hDC != nullptr) {
    Auxiliary::DebugPrint("CDirectDrawSurface::Lock() デバイスコンテキスト取得中にLockはできません");
    return false;
  }
  m_LockDesc = DDSURFACEDESC2{};
  m_LockDesc.dwSize = sizeof m_LockDesc;
  if (FAILED(m_pSurface->Lock(nullptr, &m_LockDesc, DDLOCK_WAIT, nullptr))) {
    m_LockDesc = DDSURFACEDESC2{};
    return false;
  }
  m_Locked = true;
  return true;
}

bool CDirectDrawSurface::Unlock() {
  if (!IsValid() || !m_Locked) return false;
  const bool ok = SUCCEEDED(m_pSurface->Unlock(nullptr));
  m_Locked = false;
  m_LockDesc = DDSURFACEDESC2{};
  return ok;
}

bool CDirectDrawSurface::Blt(IDDrawSurface* source, RECT* destRect, RECT* sourceRect, bool keyed) {
  if (!IsValid() || source == nullptr || !source->IsValid()) return false;
  return SUCCEEDED(m_pSurface->Blt(destRect, source->GetSurface(), sourceRect, DDBLT_WAIT | (keyed ? DDBLT_KEYSRC : 0),
                                   nullptr));
}

bool CDirectDrawSurface::BltFast(IDDrawSurface* source, int x, int y, RECT* sourceRect, bool keyed) {
  if (!IsValid() || source == nullptr || !source->IsValid()) return false;
  return SUCCEEDED(m_pSurface->BltFast(static_cast<DWORD>(x), static_cast<DWORD>(y), source->GetSurface(), sourceRect,
                                       DDBLTFAST_WAIT | (keyed ? DDBLTFAST_SRCCOLORKEY : 0)));
}

bool CDirectDrawSurface::IsLost() {
  if (!IsValid() || m_SystemMemory) return false;
  return m_pSurface->IsLost() != DD_OK;
}

bool CDirectDrawSurface::Restore() { return IsValid() && SUCCEEDED(m_pSurface->Restore()); }

}  // namespace VuskGameSDK4th::Base::Graphics::Graphics2D
