#pragma once
// DirectDraw 7 as the engine uses it: the object (made through CoCreateInstance), its window clipper, display
// modes, the video-memory figure and offscreen surfaces in memory that can be locked, drawn into through a
// GDI context and copied between. There is no video memory here: a surface asked for there is made in memory
// all the same and is never lost. Every call may come from any thread (the engine asks for
// DDSCL_MULTITHREADED).

#include "platform/com_types.h"
#include "platform/win_com.h"
#include "platform/win_gdi_dib.h"

/// {D7B70EE0-4340-11CF-B063-0020AFC2CD35}
inline constexpr CLSID CLSID_DirectDraw = {0xD7B70EE0, 0x4340, 0x11CF, {0xB0, 0x63, 0x00, 0x20, 0xAF, 0xC2, 0xCD, 0x35}};
/// {15E65EC0-3B9C-11D2-B92F-00609797EA5B}
inline constexpr IID IID_IDirectDraw7 = {0x15E65EC0, 0x3B9C, 0x11D2, {0xB9, 0x2F, 0x00, 0x60, 0x97, 0x97, 0xEA, 0x5B}};
/// {06675A80-3B9B-11D2-B92F-00609797EA5B}
inline constexpr IID IID_IDirectDrawSurface7 = {0x06675A80, 0x3B9B, 0x11D2, {0xB9, 0x2F, 0x00, 0x60, 0x97, 0x97, 0xEA, 0x5B}};
/// {6C14DB85-A733-11CE-A521-0020AF0BE560}
inline constexpr IID IID_IDirectDrawClipper = {0x6C14DB85, 0xA733, 0x11CE, {0xA5, 0x21, 0x00, 0x20, 0xAF, 0x0B, 0xE5, 0x60}};

// Results (the engine tests DD_OK; the others are what the calls below answer).
constexpr HRESULT DD_OK = 0;
constexpr HRESULT MakeDDResult(DWORD code) { return static_cast<HRESULT>(0x88760000u | code); }
constexpr HRESULT DDERR_ALREADYINITIALIZED = MakeDDResult(5);
constexpr HRESULT DDERR_INVALIDPIXELFORMAT = MakeDDResult(145);
constexpr HRESULT DDERR_NOCOLORKEY = MakeDDResult(215);
constexpr HRESULT DDERR_SURFACEBUSY = MakeDDResult(430);
constexpr HRESULT DDERR_NOTLOCKED = MakeDDResult(584);
constexpr HRESULT DDERR_DCALREADYCREATED = MakeDDResult(620);
constexpr HRESULT DDERR_NOTINITIALIZED = CO_E_NOTINITIALIZED;
constexpr HRESULT DDERR_INVALIDPARAMS = E_INVALIDARG;
constexpr HRESULT DDERR_OUTOFMEMORY = E_OUTOFMEMORY;
constexpr HRESULT DDERR_GENERIC = E_FAIL;

/// The second driver Initialize is offered: software emulation only (the same thing here).
inline GUID* const DDCREATE_EMULATIONONLY = reinterpret_cast<GUID*>(static_cast<intptr_t>(2));

constexpr DWORD DDSCL_FULLSCREEN = 0x1;
constexpr DWORD DDSCL_NORMAL = 0x8;
constexpr DWORD DDSCL_EXCLUSIVE = 0x10;
constexpr DWORD DDSCL_MULTITHREADED = 0x400;

constexpr DWORD DDSD_CAPS = 0x1;
constexpr DWORD DDSD_HEIGHT = 0x2;
constexpr DWORD DDSD_WIDTH = 0x4;
constexpr DWORD DDSD_PITCH = 0x8;
constexpr DWORD DDSD_LPSURFACE = 0x800;
constexpr DWORD DDSD_PIXELFORMAT = 0x1000;

constexpr DWORD DDSCAPS_OFFSCREENPLAIN = 0x40;
constexpr DWORD DDSCAPS_PRIMARYSURFACE = 0x200;
constexpr DWORD DDSCAPS_SYSTEMMEMORY = 0x800;
constexpr DWORD DDSCAPS_TEXTURE = 0x1000;
constexpr DWORD DDSCAPS_VIDEOMEMORY = 0x4000;

constexpr DWORD DDPF_ALPHAPIXELS = 0x1;
constexpr DWORD DDPF_RGB = 0x40;

constexpr DWORD DDLOCK_WAIT = 0x1;
constexpr DWORD DDBLT_KEYSRC = 0x8000;
constexpr DWORD DDBLT_WAIT = 0x1000000;
constexpr DWORD DDBLTFAST_SRCCOLORKEY = 0x1;
constexpr DWORD DDBLTFAST_WAIT = 0x10;

struct DDPIXELFORMAT {
  DWORD dwSize;
  DWORD dwFlags;
  DWORD dwFourCC;
  DWORD dwRGBBitCount;
  DWORD dwRBitMask;
  DWORD dwGBitMask;
  DWORD dwBBitMask;
  DWORD dwRGBAlphaBitMask;
};
static_assert(sizeof(DDPIXELFORMAT) == 32, "DDPIXELFORMAT is 32 bytes");

struct DDSCAPS2 {
  DWORD dwCaps;
  DWORD dwCaps2;
  DWORD dwCaps3;
  DWORD dwCaps4;
};

struct DDCOLORKEY {
  DWORD dwColorSpaceLowValue;
  DWORD dwColorSpaceHighValue;
};

/// The surface description. With the 64-bit surface pointer it is larger than the 124 bytes of 32-bit
/// Windows; dwSize may be either.
struct DDSURFACEDESC2 {
  DWORD dwSize;
  DWORD dwFlags;
  DWORD dwHeight;
  DWORD dwWidth;
  LONG lPitch;
  DWORD dwBackBufferCount;
  DWORD dwMipMapCount;
  DWORD dwAlphaBitDepth;
  DWORD dwReserved;
  void* lpSurface;
  DDCOLORKEY ddckCKDestOverlay;
  DDCOLORKEY ddckCKDestBlt;
  DDCOLORKEY ddckCKSrcOverlay;
  DDCOLORKEY ddckCKSrcBlt;
  DDPIXELFORMAT ddpfPixelFormat;
  DDSCAPS2 ddsCaps;
  DWORD dwTextureStage;
};
constexpr DWORD kDDSurfaceDesc2Size32 = 124;

struct DDBLTFX;

/// Bound to a window; nothing here clips by it (the engine attaches it to no surface).
struct IDirectDrawClipper : IUnknown {
  /// DDERR_INVALIDPARAMS for a null window or flags other than 0.
  virtual HRESULT SetHWnd(DWORD flags, HWND window) = 0;
};

struct IDirectDrawSurface7 : IUnknown {
  /// Fills the description (size, pitch, pixel format, caps); lpSurface only while locked.
  virtual HRESULT GetSurfaceDesc(DDSURFACEDESC2* desc) = 0;
  /// A memory context drawing into the pixels (GDI text works on 24- and 32-bit surfaces).
  /// DDERR_DCALREADYCREATED while one is out; give it back with ReleaseDC.
  virtual HRESULT GetDC(HDC* dc) = 0;
  virtual HRESULT ReleaseDC(HDC dc) = 0;
  /// The whole surface (a rectangle is refused); DDERR_SURFACEBUSY when already locked.
  virtual HRESULT Lock(RECT* rect, DDSURFACEDESC2* desc, DWORD flags, HANDLE event) = 0;
  virtual HRESULT Unlock(RECT* rect) = 0;
  /// Copies (stretching by nearest pixel) a rectangle of a source of the same pixel format; null rectangles
  /// mean whole surfaces. A colour-keyed copy gives DDERR_NOCOLORKEY: no surface here has a key.
  virtual HRESULT Blt(RECT* destRect, IDirectDrawSurface7* source, RECT* sourceRect, DWORD flags, DDBLTFX* fx) = 0;
  virtual HRESULT BltFast(DWORD x, DWORD y, IDirectDrawSurface7* source, RECT* sourceRect, DWORD flags) = 0;
  /// Memory surfaces are never lost: DD_OK.
  virtual HRESULT IsLost() = 0;
  virtual HRESULT Restore() = 0;
};

struct IDirectDraw7 : IUnknown {
  /// Once (DDERR_ALREADYINITIALIZED after); the driver GUID may be null or DDCREATE_EMULATIONONLY.
  /// Failure injection point "DirectDrawInitialize" (each attempt asks it).
  virtual HRESULT Initialize(GUID* driver) = 0;
  /// Either DDSCL_NORMAL or DDSCL_FULLSCREEN with DDSCL_EXCLUSIVE. Failure injection point
  /// "SetCooperativeLevel".
  virtual HRESULT SetCooperativeLevel(HWND window, DWORD flags) = 0;
  virtual HRESULT CreateClipper(DWORD flags, IDirectDrawClipper** clipper, IUnknown* outer) = 0;
  /// Through the window layer's display modes (ChangeDisplaySettingsA): 16 and 32 bits; flags must be 0.
  virtual HRESULT SetDisplayMode(DWORD width, DWORD height, DWORD bitsPerPixel, DWORD refreshRate, DWORD flags) = 0;
  virtual HRESULT RestoreDisplayMode() = 0;
  /// An offscreen surface (DDSCAPS_OFFSCREENPLAIN) of the description's size and, with DDSD_PIXELFORMAT, its
  /// RGB format (16 bits 5-6-5 or 5-5-5, 24 or 32 bits 8-8-8), else the desktop's. Failure injection point
  /// "CreateSurface".
  virtual HRESULT CreateSurface(DDSURFACEDESC2* desc, IDirectDrawSurface7** surface, IUnknown* outer) = 0;
  /// Total and free video memory: both the profile's texture-memory figure (saturated to 32 bits); the
  /// failure point "GetAvailableVidMem" makes it fail with DDERR_GENERIC.
  virtual HRESULT GetAvailableVidMem(DDSCAPS2* caps, DWORD* total, DWORD* free) = 0;
};

namespace platform::ddraw {
/// What CoCreateInstance makes for CLSID_DirectDraw (not yet initialised).
HRESULT CreateDirectDrawObject(REFIID riid, void** object);
}  // namespace platform::ddraw
