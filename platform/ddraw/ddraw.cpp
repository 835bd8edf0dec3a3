// DirectDraw 7 over memory: surfaces are DIB sections, so a GDI context draws straight into the pixels a
// lock hands out.

#include "platform/ddraw.h"

#include <algorithm>
#include <cstring>
#include <mutex>

#include "platform/com_object.h"
#include "platform/profile.h"
#include "platform/win_dc.h"
#include "platform/win_gdi_dib.h"
#include "platform/win_user.h"

namespace platform::ddraw {
namespace {

template <class Interface>
class Counted : public ComObject<Interface> {
 protected:
  bool Answers(REFIID riid, const IID& own) { return riid == IID_IUnknown || riid == own; }
};

class Clipper final : public Counted<IDirectDrawClipper> {
 public:
  HRESULT QueryInterface(REFIID riid, void** object) override {
    if (object == nullptr) return E_POINTER;
    *object = Answers(riid, IID_IDirectDrawClipper) ? this : nullptr;
    if (*object == nullptr) return E_NOINTERFACE;
    AddRef();
    return S_OK;
  }
  // Nothing clips by the window here; the call only checks what it is given.
  HRESULT SetHWnd(DWORD flags, HWND window) override {
    return flags != 0 || window == nullptr ? DDERR_INVALIDPARAMS : DD_OK;
  }
};

struct Format {
  DWORD bits;
  DWORD red, green, blue;
};

bool FormatOf(const DDPIXELFORMAT& pf, Format& format) {
  if (!(pf.dwFlags & DDPF_RGB)) return false;
  const Format known[] = {{16, 0xF800, 0x7E0, 0x1F},
                          {16, 0x7C00, 0x3E0, 0x1F},
                          {24, 0xFF0000, 0xFF00, 0xFF},
                          {32, 0xFF0000, 0xFF00, 0xFF}};
  for (const Format& f : known) {
    if (f.bits == pf.dwRGBBitCount && f.red == pf.dwRBitMask && f.green == pf.dwGBitMask && f.blue == pf.dwBBitMask) {
      format = f;
      return true;
    }
  }
  return false;
}

Format DesktopFormat() {
  HDC screen = GetDC(nullptr);
  const int bits = GetDeviceCaps(screen, BITSPIXEL);
  ReleaseDC(nullptr, screen);
  if (bits == 16 || bits == 15) return {16, 0xF800, 0x7E0, 0x1F};
  if (bits == 24) return {24, 0xFF0000, 0xFF00, 0xFF};
  return {32, 0xFF0000, 0xFF00, 0xFF};
}

class Surface final : public Counted<IDirectDrawSurface7> {
 public:
  Surface(HBITMAP bitmap, uint8_t* bits, DWORD width, DWORD height, const Format& format, DWORD caps)
      : m_Bitmap(bitmap), m_Bits(bits), m_Width(width), m_Height(height), m_Format(format), m_Caps(caps) {
    m_Pitch = static_cast<LONG>((width * (format.bits / 8) + 3) & ~3u);
  }
  ~Surface() override {
    if (m_DC != nullptr) ReleaseDC(m_DC);
    DeleteObject(reinterpret_cast<HGDIOBJ>(m_Bitmap));
  }

  HRESULT QueryInterface(REFIID riid, void** object) override {
    if (object == nullptr) return E_POINTER;
    *object = Answers(riid, IID_IDirectDrawSurface7) ? this : nullptr;
    if (*object == nullptr) return E_NOINTERFACE;
    AddRef();
    return S_OK;
  }

  HRESULT GetSurfaceDesc(DDSURFACEDESC2* desc) override {
    if (desc == nullptr || (desc->dwSize != sizeof(DDSURFACEDESC2) && desc->dwSize != kDDSurfaceDesc2Size32))
      return DDERR_INVALIDPARAMS;
    std::lock_guard<std::mutex> lock(m_Mutex);
    Describe(*desc);
    return DD_OK;
  }

  HRESULT GetDC(HDC* dc) override {
    if (dc == nullptr) return DDERR_INVALIDPARAMS;
    std::lock_guard<std::mutex> lock(m_Mutex);
    *dc = nullptr;
    if (m_DC != nullptr) return DDERR_DCALREADYCREATED;
    m_DC = CreateCompatibleDC(nullptr);
    if (m_DC == nullptr) return DDERR_GENERIC;
    m_OldObject = SelectObject(m_DC, reinterpret_cast<HGDIOBJ>(m_Bitmap));
    *dc = m_DC;
    return DD_OK;
  }

  HRESULT ReleaseDC(HDC dc) override {
    std::lock_guard<std::mutex> lock(m_Mutex);
    if (dc == nullptr || dc != m_DC) return DDERR_INVALIDPARAMS;
    SelectObject(m_DC, m_OldObject);
    DeleteDC(m_DC);
    m_DC = nullptr;
    m_OldObject = nullptr;
    return DD_OK;
  }

  HRESULT Lock(RECT* rect, DDSURFACEDESC2* desc, DWORD, HANDLE) override {
    if (rect != nullptr || desc == nullptr ||
        (desc->dwSize != sizeof(DDSURFACEDESC2) && desc->dwSize != kDDSurfaceDesc2Size32))
      return DDERR_INVALIDPARAMS;
    std::lock_guard<std::mutex> lock(m_Mutex);
    if (m_Locked) return DDERR_SURFACEBUSY;
    m_Locked = true;
    Describe(*desc);
    return DD_OK;
  }

  HRESULT Unlock(RECT*) override {
    std::lock_guard<std::mutex> lock(m_Mutex);
    if (!m_Locked) return DDERR_NOTLOCKED;
    m_Locked = false;
    return DD_OK;
  }

  HRESULT Blt(RECT* destRect, IDirectDrawSurface7* source, RECT* sourceRect, DWORD flags, DDBLTFX*) override {
    if (source == nullptr) return DDERR_INVALIDPARAMS;
    if (flags & DDBLT_KEYSRC) return DDERR_NOCOLORKEY;
    auto* src = static_cast<Surface*>(source);
    const RECT d = destRect ? *destRect : RECT{0, 0, static_cast<LONG>(m_Width), static_cast<LONG>(m_Height)};
    const RECT s = sourceRect ? *sourceRect
                              : RECT{0, 0, static_cast<LONG>(src->m_Width), static_cast<LONG>(src->m_Height)};
    return Copy(*src, d, s);
  }

  HRESULT BltFast(DWORD x, DWORD y, IDirectDrawSurface7* source, RECT* sourceRect, DWORD flags) override {
    if (source == nullptr) return DDERR_INVALIDPARAMS;
    if (flags & DDBLTFAST_SRCCOLORKEY) return DDERR_NOCOLORKEY;
    auto* src = static_cast<Surface*>(source);
    const RECT s = sourceRect ? *sourceRect
                              : RECT{0, 0, static_cast<LONG>(src->m_Width), static_cast<LONG>(src->m_Height)};
    const LONG left = static_cast<LONG>(std::min<DWORD>(x, 0x7FFFFFFF));
    const LONG top = static_cast<LONG>(std::min<DWORD>(y, 0x7FFFFFFF));
    return Copy(*src, {left, top, left + (s.right - s.left), top + (s.bottom - s.top)}, s);
  }

  HRESULT IsLost() override { return DD_OK; }
  HRESULT Restore() override { return DD_OK; }

 private:
  void Describe(DDSURFACEDESC2& desc) const {
    const DWORD size = desc.dwSize;
    std::memset(&desc, 0, size == kDDSurfaceDesc2Size32 ? kDDSurfaceDesc2Size32 : sizeof desc);
    desc.dwSize = size;
    desc.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PITCH | DDSD_PIXELFORMAT | (m_Locked ? DDSD_LPSURFACE : 0);
    desc.dwWidth = m_Width;
    desc.dwHeight = m_Height;
    desc.lPitch = m_Pitch;
    if (size == sizeof(DDSURFACEDESC2)) {
      desc.lpSurface = m_Locked ? m_Bits : nullptr;
      desc.ddpfPixelFormat = {sizeof(DDPIXELFORMAT), DDPF_RGB, 0, m_Format.bits, m_Format.red, m_Format.green,
                              m_Format.blue, 0};
      desc.ddsCaps.dwCaps = m_Caps;
    }
  }

  // Nearest-pixel copy between two surfaces of one format; both rectangles are cut to their surfaces.
  HRESULT Copy(Surface& src, const RECT& d, const RECT& s) {
    if (src.m_Format.bits != m_Format.bits || src.m_Format.red != m_Format.red ||
        src.m_Format.green != m_Format.green)
      return DDERR_INVALIDPIXELFORMAT;
    if (d.right <= d.left || d.bottom <= d.top || s.right <= s.left || s.bottom <= s.top) return DDERR_INVALIDPARAMS;
    const int bytes = static_cast<int>(m_Format.bits / 8);
    const int64_t dw = d.right - d.left, dh = d.bottom - d.top, sw = s.right - s.left, sh = s.bottom - s.top;
    for (int64_t y = 0; y < dh; ++y) {
      const int64_t dy = d.top + y, sy = s.top + y * sh / dh;
      if (dy < 0 || dy >= m_Height || sy < 0 || sy >= src.m_Height) continue;
      for (int64_t x = 0; x < dw; ++x) {
        const int64_t dx = d.left + x, sx = s.left + x * sw / dw;
        if (dx < 0 || dx >= m_Width || sx < 0 || sx >= src.m_Width) continue;
        std::memmove(m_Bits + dy * m_Pitch + dx * bytes, src.m_Bits + sy * src.m_Pitch + sx * bytes,
                     static_cast<size_t>(bytes));
      }
    }
    return DD_OK;
  }

  std::mutex m_Mutex;
  HBITMAP m_Bitmap;
  uint8_t* m_Bits;
  DWORD m_Width, m_Height;
  LONG m_Pitch = 0;
  Format m_Format;
  DWORD m_Caps;
  bool m_Locked = false;
  HDC m_DC = nullptr;
  HGDIOBJ m_OldObject = nullptr;
};

class DirectDraw final : public Counted<IDirectDraw7> {
 public:
  HRESULT QueryInterface(REFIID riid, void** object) override {
    if (object == nullptr) return E_POINTER;
    *object = Answers(riid, IID_IDirectDraw7) ? this : nullptr;
    if (*object == nullptr) return E_NOINTERFACE;
    AddRef();
    return S_OK;
  }

  HRESULT Initialize(GUID*) override {
    if (m_Initialized) return DDERR_ALREADYINITIALIZED;
    if (ShouldFail("DirectDrawInitialize")) return DDERR_GENERIC;
    m_Initialized = true;
    return DD_OK;
  }

  HRESULT SetCooperativeLevel(HWND, DWORD flags) override {
    if (!m_Initialized) return DDERR_NOTINITIALIZED;
    if (ShouldFail("SetCooperativeLevel")) return DDERR_GENERIC;
    // Either a normal window or an exclusive full screen, as DirectDraw requires.
    const bool normal = (flags & DDSCL_NORMAL) != 0;
    const bool exclusive = (flags & (DDSCL_FULLSCREEN | DDSCL_EXCLUSIVE)) == (DDSCL_FULLSCREEN | DDSCL_EXCLUSIVE);
    if (normal == exclusive) return DDERR_INVALIDPARAMS;
    return DD_OK;
  }

  HRESULT CreateClipper(DWORD flags, IDirectDrawClipper** clipper, IUnknown* outer) override {
    if (clipper == nullptr || flags != 0 || outer != nullptr) return DDERR_INVALIDPARAMS;
    *clipper = m_Initialized ? new Clipper : nullptr;
    return m_Initialized ? DD_OK : DDERR_NOTINITIALIZED;
  }

  HRESULT SetDisplayMode(DWORD width, DWORD height, DWORD bits, DWORD refresh, DWORD flags) override {
    if (!m_Initialized) return DDERR_NOTINITIALIZED;
    if (flags != 0) return DDERR_INVALIDPARAMS;
    DEVMODEA mode{};
    mode.dmSize = sizeof mode;
    mode.dmFields = DM_PELSWIDTH | DM_PELSHEIGHT | DM_BITSPERPEL | (refresh ? DM_DISPLAYFREQUENCY : 0);
    mode.dmPelsWidth = width;
    mode.dmPelsHeight = height;
    mode.dmBitsPerPel = bits;
    mode.dmDisplayFrequency = refresh;
    return ChangeDisplaySettingsA(&mode, CDS_FULLSCREEN) == DISP_CHANGE_SUCCESSFUL ? DD_OK : DDERR_GENERIC;
  }

  HRESULT RestoreDisplayMode() override {
    if (!m_Initialized) return DDERR_NOTINITIALIZED;
    return ChangeDisplaySettingsA(nullptr, 0) == DISP_CHANGE_SUCCESSFUL ? DD_OK : DDERR_GENERIC;
  }

  HRESULT CreateSurface(DDSURFACEDESC2* desc, IDirectDrawSurface7** surface, IUnknown* outer) override {
    if (surface == nullptr) return DDERR_INVALIDPARAMS;
    *surface = nullptr;
    if (!m_Initialized) return DDERR_NOTINITIALIZED;
    if (desc == nullptr || outer != nullptr ||
        (desc->dwSize != sizeof(DDSURFACEDESC2) && desc->dwSize != kDDSurfaceDesc2Size32))
      return DDERR_INVALIDPARAMS;
    const DWORD needed = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT;
    if ((desc->dwFlags & needed) != needed || !(desc->ddsCaps.dwCaps & DDSCAPS_OFFSCREENPLAIN) ||
        desc->dwWidth == 0 || desc->dwHeight == 0 || desc->dwWidth > kMaxBitmapSide || desc->dwHeight > kMaxBitmapSide)
      return DDERR_INVALIDPARAMS;
    Format format = DesktopFormat();
    if ((desc->dwFlags & DDSD_PIXELFORMAT) && !FormatOf(desc->ddpfPixelFormat, format)) return DDERR_INVALIDPIXELFORMAT;
    if (ShouldFail("CreateSurface")) return DDERR_OUTOFMEMORY;
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = static_cast<LONG>(desc->dwWidth);
    info.bmiHeader.biHeight = -static_cast<LONG>(desc->dwHeight);
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = static_cast<WORD>(format.bits);
    info.bmiHeader.biCompression = format.bits == 24 ? BI_RGB : BI_BITFIELDS;
    const DWORD masks[3] = {format.red, format.green, format.blue};
    std::memcpy(info.bmiColors, masks, sizeof masks);
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (bitmap == nullptr) return DDERR_OUTOFMEMORY;
    // Video memory is memory here too; the surface reports the memory it was asked for.
    *surface = new Surface(bitmap, static_cast<uint8_t*>(bits), desc->dwWidth, desc->dwHeight, format,
                           desc->ddsCaps.dwCaps);
    return DD_OK;
  }

  HRESULT GetAvailableVidMem(DDSCAPS2* caps, DWORD* total, DWORD* free) override {
    if (caps == nullptr) return DDERR_INVALIDPARAMS;
    if (!m_Initialized) return DDERR_NOTINITIALIZED;
    if (ShouldFail("GetAvailableVidMem")) return DDERR_GENERIC;
    const DWORD figure = static_cast<DWORD>(std::min<uint64_t>(GetProfile().textureMemoryBytes, 0xFFFFFFFFu));
    if (total) *total = figure;
    if (free) *free = figure;
    return DD_OK;
  }

 private:
  bool m_Initialized = false;
};

}  // namespace

HRESULT CreateDirectDrawObject(REFIID riid, void** object) {
  auto* directDraw = new DirectDraw;
  const HRESULT result = directDraw->QueryInterface(riid, object);
  directDraw->Release();
  return result;
}

}  // namespace platform::ddraw
