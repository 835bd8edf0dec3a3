// DirectDraw 7 over memory surfaces.

#include "platform/ddraw.h"

#include <gtest/gtest.h>

#include <cstring>

#include "platform/profile.h"
#include "platform/win_gdi_text.h"
#include "platform/win_thread.h"

namespace {

class DirectDrawTest : public ::testing::Test {
 protected:
  void SetUp() override {
    CoInitialize(nullptr);
    ASSERT_EQ(CoCreateInstance(CLSID_DirectDraw, nullptr, CLSCTX_INPROC_SERVER, IID_IDirectDraw7,
                               reinterpret_cast<void**>(&dd)),
              S_OK);
    ASSERT_EQ(dd->Initialize(nullptr), DD_OK);
  }
  void TearDown() override {
    if (dd) dd->Release();
    platform::ClearFailures();
    platform::ResetProfile();
    CoUninitialize();
  }
  static DDSURFACEDESC2 Desc(DWORD width, DWORD height, DWORD bits, DWORD r, DWORD g, DWORD b) {
    DDSURFACEDESC2 desc{};
    desc.dwSize = sizeof desc;
    desc.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT;
    desc.dwWidth = width;
    desc.dwHeight = height;
    desc.ddsCaps.dwCaps = DDSCAPS_OFFSCREENPLAIN | DDSCAPS_SYSTEMMEMORY;
    desc.ddpfPixelFormat = {sizeof(DDPIXELFORMAT), DDPF_RGB, 0, bits, r, g, b, 0};
    return desc;
  }
  IDirectDrawSurface7* Make(DDSURFACEDESC2 desc) {
    IDirectDrawSurface7* surface = nullptr;
    EXPECT_EQ(dd->CreateSurface(&desc, &surface, nullptr), DD_OK);
    return surface;
  }
  IDirectDraw7* dd = nullptr;
};

TEST_F(DirectDrawTest, ObjectInitialisesOnceAndAnswersTheEnginesQuestions) {
  EXPECT_EQ(dd->Initialize(DDCREATE_EMULATIONONLY), DDERR_ALREADYINITIALIZED);
  EXPECT_EQ(dd->SetCooperativeLevel(nullptr, DDSCL_NORMAL | DDSCL_MULTITHREADED), DD_OK);
  EXPECT_EQ(dd->SetCooperativeLevel(nullptr, DDSCL_NORMAL | DDSCL_FULLSCREEN | DDSCL_EXCLUSIVE), DDERR_INVALIDPARAMS);
  IDirectDrawClipper* clipper = nullptr;
  ASSERT_EQ(dd->CreateClipper(0, &clipper, nullptr), DD_OK);
  EXPECT_EQ(clipper->SetHWnd(0, nullptr), DDERR_INVALIDPARAMS);
  EXPECT_EQ(clipper->SetHWnd(0, reinterpret_cast<HWND>(1)), DD_OK);
  clipper->Release();
  platform::GetProfile().textureMemoryBytes = 96u << 20;
  DDSCAPS2 caps{DDSCAPS_TEXTURE, 0, 0, 0};
  DWORD total = 0, free = 0;
  ASSERT_EQ(dd->GetAvailableVidMem(&caps, &total, &free), DD_OK);
  EXPECT_EQ(total, 96u << 20);
  EXPECT_EQ(free, 96u << 20);

  // An uninitialised object refuses everything but Initialize.
  IDirectDraw7* fresh = nullptr;
  ASSERT_EQ(CoCreateInstance(CLSID_DirectDraw, nullptr, CLSCTX_INPROC_SERVER, IID_IDirectDraw7,
                             reinterpret_cast<void**>(&fresh)),
            S_OK);
  EXPECT_EQ(fresh->GetAvailableVidMem(&caps, &total, &free), DDERR_NOTINITIALIZED);
  platform::InjectFailure("DirectDrawInitialize", 1);
  EXPECT_EQ(fresh->Initialize(nullptr), DDERR_GENERIC);
  EXPECT_EQ(fresh->Initialize(DDCREATE_EMULATIONONLY), DD_OK);
  fresh->Release();
}

TEST_F(DirectDrawTest, SurfacesDescribeTheirFormatAndLockOnce) {
  const struct {
    DWORD bits, r, g, b;
    LONG pitch;
  } cases[] = {{16, 0xF800, 0x7E0, 0x1F, 12}, {16, 0x7C00, 0x3E0, 0x1F, 12}, {24, 0xFF0000, 0xFF00, 0xFF, 16},
               {32, 0xFF0000, 0xFF00, 0xFF, 20}};
  for (const auto& c : cases) {
    IDirectDrawSurface7* surface = Make(Desc(5, 3, c.bits, c.r, c.g, c.b));
    ASSERT_NE(surface, nullptr);
    DDSURFACEDESC2 desc{};
    desc.dwSize = sizeof desc;
    ASSERT_EQ(surface->GetSurfaceDesc(&desc), DD_OK);
    EXPECT_EQ(desc.ddpfPixelFormat.dwRGBBitCount, c.bits);
    EXPECT_EQ(desc.ddpfPixelFormat.dwRBitMask, c.r);
    EXPECT_EQ(desc.lpSurface, nullptr);
    ASSERT_EQ(surface->Lock(nullptr, &desc, DDLOCK_WAIT, nullptr), DD_OK);
    EXPECT_NE(desc.lpSurface, nullptr);
    EXPECT_EQ(desc.lPitch, c.pitch);
    EXPECT_EQ(surface->Lock(nullptr, &desc, DDLOCK_WAIT, nullptr), DDERR_SURFACEBUSY);
    EXPECT_EQ(surface->Unlock(nullptr), DD_OK);
    EXPECT_EQ(surface->Unlock(nullptr), DDERR_NOTLOCKED);
    EXPECT_EQ(surface->IsLost(), DD_OK);
    surface->Release();
  }
  // Formats other than those, a missing size or a refused allocation make no surface.
  IDirectDrawSurface7* none = nullptr;
  DDSURFACEDESC2 odd = Desc(5, 3, 16, 0xF00, 0xF0, 0xF);
  EXPECT_EQ(dd->CreateSurface(&odd, &none, nullptr), DDERR_INVALIDPIXELFORMAT);
  DDSURFACEDESC2 empty = Desc(0, 3, 32, 0xFF0000, 0xFF00, 0xFF);
  EXPECT_EQ(dd->CreateSurface(&empty, &none, nullptr), DDERR_INVALIDPARAMS);
  platform::InjectFailure("CreateSurface", 1);
  DDSURFACEDESC2 fine = Desc(5, 3, 32, 0xFF0000, 0xFF00, 0xFF);
  EXPECT_EQ(dd->CreateSurface(&fine, &none, nullptr), DDERR_OUTOFMEMORY);
  EXPECT_EQ(none, nullptr);
}

TEST_F(DirectDrawTest, GdiDrawsIntoTheLockedPixelsAndBltStretchesBetweenSurfaces) {
  IDirectDrawSurface7* a = Make(Desc(4, 2, 32, 0xFF0000, 0xFF00, 0xFF));
  IDirectDrawSurface7* b = Make(Desc(8, 4, 32, 0xFF0000, 0xFF00, 0xFF));
  ASSERT_TRUE(a && b);
  DDSURFACEDESC2 desc{};
  desc.dwSize = sizeof desc;
  ASSERT_EQ(a->Lock(nullptr, &desc, DDLOCK_WAIT, nullptr), DD_OK);
  auto* pixels = static_cast<uint32_t*>(desc.lpSurface);
  for (int i = 0; i < 8; ++i) pixels[i] = 0x100 * static_cast<uint32_t>(i);
  a->Unlock(nullptr);

  ASSERT_EQ(b->Blt(nullptr, a, nullptr, DDBLT_WAIT, nullptr), DD_OK);  // 4 x 2 onto 8 x 4
  ASSERT_EQ(b->Lock(nullptr, &desc, DDLOCK_WAIT, nullptr), DD_OK);
  const auto* stretched = static_cast<const uint32_t*>(desc.lpSurface);
  const LONG pitch = desc.lPitch / 4;
  EXPECT_EQ(stretched[0], 0x000u);
  EXPECT_EQ(stretched[1], 0x000u);
  EXPECT_EQ(stretched[2], 0x100u);
  EXPECT_EQ(stretched[3 * pitch + 7], 0x700u);
  b->Unlock(nullptr);
  EXPECT_EQ(b->Blt(nullptr, a, nullptr, DDBLT_WAIT | DDBLT_KEYSRC, nullptr), DDERR_NOCOLORKEY);
  IDirectDrawSurface7* other = Make(Desc(4, 2, 16, 0xF800, 0x7E0, 0x1F));
  EXPECT_EQ(b->BltFast(0, 0, other, nullptr, DDBLTFAST_WAIT), DDERR_INVALIDPIXELFORMAT);
  other->Release();

  HDC dc = nullptr;
  ASSERT_EQ(a->GetDC(&dc), DD_OK);
  HDC second = nullptr;
  EXPECT_EQ(a->GetDC(&second), DDERR_DCALREADYCREATED);
  SetBkMode(dc, OPAQUE);
  SetBkColor(dc, RGB(0x12, 0x34, 0x56));
  TextOutA(dc, 0, 0, " ", 1);  // the blank's cell takes the background
  EXPECT_EQ(a->ReleaseDC(dc), DD_OK);
  ASSERT_EQ(a->Lock(nullptr, &desc, DDLOCK_WAIT, nullptr), DD_OK);
  EXPECT_EQ(static_cast<const uint32_t*>(desc.lpSurface)[0] & 0xFFFFFF, 0x123456u);
  a->Unlock(nullptr);
  a->Release();
  b->Release();
}

}  // namespace
