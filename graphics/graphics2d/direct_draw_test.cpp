#include "graphics/graphics2d/direct_draw.h"

#include <gtest/gtest.h>

#include <string>

#include "base/appframe/app_manager.h"
#include "base/appframe/testing/app_stub.h"
#include "base/appframe/window.h"
#include "base/testing/log_capture.h"
#include "base/testing/temp_folder.h"
#include "graphics/graphics2d/dd_surface.h"
#include "graphics/graphics2d/direct_draw_manager.h"
#include "graphics/graphics2d/direct_draw_surface.h"
#include "graphics/graphics2d/direct_draw_surface_manager.h"
#include "graphics/graphics2d/memory_surface.h"
#include "graphics/blit/pixel/pixel_format.h"
#include "graphics/graphics2d/testing/bmp_builder.h"
#include "platform/profile.h"
#include "platform/win_dc.h"
#include "platform/win_time.h"

namespace g2d = VuskGameSDK4th::Base::Graphics::Graphics2D;

namespace {

HWND const kWindow = reinterpret_cast<HWND>(static_cast<intptr_t>(0x4D4D));

class DirectDrawObjects : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(g2d::CDirectDrawManager::GetInstance().Initialize(kWindow)); }
  void TearDown() override {
    g2d::CDirectDrawManager::GetInstance().Finalize(kWindow);
    platform::ClearFailures();
  }
  g2d::CDirectDraw* DirectDraw() { return g2d::CDirectDrawManager::GetInstance().Get(kWindow); }
};

TEST_F(DirectDrawObjects, OneObjectAWindow) {
  enginetest::LogCapture log;
  g2d::CDirectDraw* first = DirectDraw();
  ASSERT_NE(first, nullptr);
  EXPECT_NE(first->GetDirectDraw(), nullptr);
  EXPECT_FALSE(g2d::CDirectDrawManager::GetInstance().Initialize(kWindow));
  EXPECT_EQ(log.Count("CDirectDrawManager::Initialize() hWndにDirectDrawが複数作成されようとしました"), 1u);
  EXPECT_EQ(DirectDraw(), first);
  EXPECT_EQ(g2d::CDirectDrawManager::GetInstance().Get(reinterpret_cast<HWND>(1)), nullptr);
  // Both drivers refused: no object is kept, and the three lines say why.
  platform::InjectFailure("DirectDrawInitialize", 2);
  EXPECT_FALSE(g2d::CDirectDrawManager::GetInstance().Initialize(reinterpret_cast<HWND>(2)));
  EXPECT_EQ(log.Count("CDirectDraw::_Initialize() HELでのInitializeに失敗しました"), 1u);
  EXPECT_EQ(log.Count("CDirectDraw::CDirectDraw() DirectDraw作成に失敗しました"), 1u);
  EXPECT_EQ(g2d::CDirectDrawManager::GetInstance().Get(reinterpret_cast<HWND>(2)), nullptr);
}

TEST_F(DirectDrawObjects, SurfacesCreateLockAndFallBackToSystemMemory) {
  enginetest::LogCapture log;
  g2d::CDirectDrawSurface surface(DirectDraw());
  // An unknown format is refused before DirectDraw is asked: the armed failure is still there afterwards.
  platform::InjectFailure("CreateSurface", 1);
  EXPECT_FALSE(surface.Create(5, 3, g2d::kFormatA4R4G4B4, true, DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT, 0x840));
  // The video-memory attempt takes the failure; the retry in system memory succeeds.
  ASSERT_TRUE(surface.CreateOffscreen(5, 3, g2d::kFormatR5G6B5, false));
  EXPECT_TRUE(surface.IsSystemMemory());
  EXPECT_FALSE(surface.IsLost());
  EXPECT_EQ(surface.GetFormat(), g2d::kFormatR5G6B5);
  EXPECT_EQ(surface.GetSize().cx, 5);

  const struct {
    int32_t format, depth;
  } cases[] = {{g2d::kFormatR8G8B8, 24}, {g2d::kFormatX8R8G8B8, 32}, {g2d::kFormatA8R8G8B8, 32},
               {g2d::kFormatX1R5G5B5, 15}, {103, 32}};
  for (const auto& c : cases) {
    ASSERT_TRUE(surface.CreateOffscreen(4, 4, c.format, true)) << c.format;
    EXPECT_EQ(surface.GetBitDepth(), c.depth) << c.format;
  }

  EXPECT_TRUE(surface.Lock());
  uint8_t* bits = surface.GetBits();
  EXPECT_NE(bits, nullptr);
  EXPECT_EQ(surface.GetPitch(), 16);
  EXPECT_FALSE(surface.Lock());
  EXPECT_EQ(log.Count("CDirectDrawSurface::Lock() Lock中に再度lockしようとしました"), 1u);
  EXPECT_EQ(surface.GetBits(), bits);  // the first lock holds
  EXPECT_TRUE(surface.Unlock());
  EXPECT_EQ(surface.GetBits(), nullptr);
  EXPECT_EQ(surface.GetPitch(), 0);
  ASSERT_NE(surface.GetDC(), nullptr);
  EXPECT_FALSE(surface.Lock());
  EXPECT_EQ(log.Count("CDirectDrawSurface::Lock() デバイスコンテキスト取得中にLockはできません"), 1u);
  EXPECT_TRUE(surface.ReleaseDC());
}

TEST_F(DirectDrawObjects, DeletingTheObjectReleasesItsSurfacesButKeepsThem) {
  auto* surface = new g2d::CDirectDrawSurface(DirectDraw());
  ASSERT_TRUE(surface->CreateOffscreen(8, 8, g2d::kFormatX8R8G8B8, true));
  g2d::CDirectDrawManager::GetInstance().Finalize(kWindow);
  EXPECT_FALSE(surface->IsValid());
  EXPECT_FALSE(surface->CreateOffscreen(8, 8, g2d::kFormatX8R8G8B8, true));  // its object is gone
  EXPECT_FALSE(g2d::CDirectDrawSurfaceManager::GetInstance().Contains(surface));
  delete surface;
  ASSERT_TRUE(g2d::CDirectDrawManager::GetInstance().Initialize(kWindow));
}

TEST_F(DirectDrawObjects, SurfacesAskedToUseDirectDrawGetDirectDrawPixels) {
  enginetest::TempFolder dir;
  enginetest::BmpPicture picture;
  picture.width = 3;
  picture.height = 2;
  picture.pixels = {0x102030, 0x405060, 0x708090, 0xA0B0C0, 0xD0E0F0, 0x010203};
  dir.Write("p.bmp", enginetest::BuildBmp(picture));
  dir.Write("p.alp", std::string("\x01\x02\x03\x04\x05\x06", 6));

  g2d::CSurface surface;
  surface.SetWindow(kWindow);
  surface.SetUseDirectDraw(true);
  ASSERT_TRUE(surface.Load(dir.Engine("p.bmp").c_str(), 0, g2d::kFormatX8R8G8B8, false));
  ASSERT_NE(surface.GetImpl(), nullptr);
  EXPECT_EQ(surface.GetImpl()->GetSurfaceType(), g2d::ISurface::kTypeDDSurface);
  EXPECT_NE(static_cast<g2d::CDDSurface*>(surface.GetImpl())->GetDirectDrawSurface()->GetSurface(), nullptr);
  EXPECT_EQ(surface.GetPixel(0, 0), 0x01102030u);  // top row first, the plane as alpha
  EXPECT_EQ(surface.GetPixel(2, 1), 0x06010203u);
  EXPECT_EQ(surface.GetBits(), nullptr);  // pixels are reached under a lock only
  ASSERT_TRUE(surface.Create(4, 4, true, 0, g2d::kFormatR5G6B5, false));
  EXPECT_EQ(surface.GetImpl()->GetSurfaceType(), g2d::ISurface::kTypeDDSurface);
  EXPECT_TRUE(surface.Restore());
  EXPECT_EQ(surface.GetSize().cx, 4);

  // A window without a DirectDraw object keeps the memory kinds.
  surface.SetWindow(reinterpret_cast<HWND>(3));
  ASSERT_TRUE(surface.Create(4, 4, false, 0, g2d::kFormatX8R8G8B8, false));
  EXPECT_EQ(surface.GetImpl()->GetSurfaceType(), g2d::ISurface::kTypeDIB);
}

}  // namespace

// ---- Full screen through the window's DirectDraw object ---------------------------------------------------

namespace {

namespace appframe = VuskGameSDK4th::Base::AppFrame;

// A window of an application registered on this thread, switched by the DirectDraw changer (kind 1). The
// display switches sleep 100 and 200 ms; the virtual clock lets them pass at once.
class DirectDrawFullScreen : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { setenv("ENGINE_VIDEO", "none", 1); }
  void SetUp() override {
    platform::SetClockForTesting(&m_clock);
    g2d::RegisterDirectDrawDisplay();
    appframe::CWindowInfo info;
    info.m_Width = 640;
    info.m_Height = 480;
    ASSERT_TRUE(m_window.Create(info));
    appframe::CAppManager::GetInstance().RegisterAppBase(&m_app);
  }
  void TearDown() override {
    m_window.SelectChanger(0);
    g2d::CDirectDrawManager::GetInstance().Finalize(m_window.GetHWnd());
    appframe::CAppManager::GetInstance().UnregisterAppBase(&m_app);
    m_window.Destroy();
    ChangeDisplaySettingsA(nullptr, 0);
    appframe::SetDirectDrawDisplayFinder(nullptr);
    platform::SetClockForTesting(nullptr);
    platform::ClearFailures();
  }
  static int DesktopBits() {
    HDC dc = GetDC(nullptr);
    const int bits = GetDeviceCaps(dc, BITSPIXEL);
    ReleaseDC(nullptr, dc);
    return bits;
  }

  platform::VirtualClock m_clock{5000};
  appframe::CWindow m_window;
  appframetest::StubApp m_app{&m_window};
};

TEST_F(DirectDrawFullScreen, TakesExclusiveModeAndGivesTheDesktopBack) {
  const int desktopWidth = GetSystemMetrics(SM_CXSCREEN);
  const int desktopBits = DesktopBits();
  ASSERT_TRUE(g2d::CDirectDrawManager::GetInstance().Initialize(m_window.GetHWnd()));
  g2d::CDirectDraw* directDraw = g2d::CDirectDrawManager::GetInstance().Get(m_window.GetHWnd());
  enginetest::LogCapture log;
  m_window.SelectChanger(1);
  EXPECT_TRUE(log.Lines().empty()) << "the window's object was found: " << log.Lines().front();
  const DWORD before = timeGetTime();
  ASSERT_TRUE(m_window.SetFullScreen(16));
  EXPECT_EQ(static_cast<DWORD>(timeGetTime() - before), 300u);  // the settling sleeps
  EXPECT_TRUE(directDraw->IsFullScreen()) << "exclusive full screen was taken";
  EXPECT_TRUE(m_window.IsFullScreen());
  EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 640);
  EXPECT_EQ(DesktopBits(), 16);
  ASSERT_TRUE(m_window.SetFullScreen(0));
  EXPECT_FALSE(directDraw->IsFullScreen()) << "back to the normal level";
  EXPECT_FALSE(m_window.IsFullScreen());
  EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), desktopWidth);
  EXPECT_EQ(DesktopBits(), desktopBits);

  // Leaving the changer while in full screen gives the mode back.
  ASSERT_TRUE(m_window.SetFullScreen(32));
  m_window.SelectChanger(0);
  EXPECT_FALSE(directDraw->IsFullScreen());
  EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), desktopWidth);
  EXPECT_TRUE(log.Lines().empty()) << log.Lines().front();
}

// Each refusal of DirectDraw is logged with its own line, and the window stays (or returns to) windowed.
TEST_F(DirectDrawFullScreen, EachRefusalIsLoggedAndTheWindowStaysWindowed) {
  const int desktopWidth = GetSystemMetrics(SM_CXSCREEN);
  ASSERT_TRUE(g2d::CDirectDrawManager::GetInstance().Initialize(m_window.GetHWnd()));
  g2d::CDirectDraw* directDraw = g2d::CDirectDrawManager::GetInstance().Get(m_window.GetHWnd());
  m_window.SelectChanger(1);
  enginetest::LogCapture log;

  platform::InjectFailure("SetCooperativeLevel", 1);
  EXPECT_FALSE(m_window.SetFullScreen(32));
  EXPECT_EQ(log.Count("CChangeDisplayDDraw::ChangeDisplay() SetCooperativeLevelに失敗"), 1u);
  EXPECT_FALSE(m_window.IsFullScreen());

  EXPECT_FALSE(m_window.SetFullScreen(24)) << "a mode the display does not have";
  EXPECT_EQ(log.Count("CChangeDisplayDDraw::ChangeDisplay() SetDisplayModeに失敗"), 1u);
  EXPECT_FALSE(m_window.IsFullScreen());
  EXPECT_FALSE(directDraw->IsFullScreen()) << "the failed switch went back to the normal level";

  ASSERT_TRUE(m_window.SetFullScreen(32));
  platform::InjectFailure("ChangeDisplaySettings", 1);
  EXPECT_FALSE(m_window.SetFullScreen(0));
  EXPECT_EQ(log.Count("CChangeDisplayDDraw::Reset() RestoreDisplayModeに失敗"), 1u);

  ASSERT_TRUE(m_window.SetFullScreen(32));
  platform::InjectFailure("SetCooperativeLevel", 1);
  EXPECT_FALSE(m_window.SetFullScreen(0));
  EXPECT_EQ(log.Count("CChangeDisplayDDraw::Reset() SetCooperativeLevelに失敗"), 1u);
  EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), desktopWidth) << "the mode itself was given back";

  // The window's object released: the changer can no longer switch, and says nothing more.
  g2d::CDirectDrawManager::GetInstance().Finalize(m_window.GetHWnd());
  const size_t lines = log.Lines().size();
  EXPECT_FALSE(m_window.SetFullScreen(32));
  EXPECT_EQ(log.Lines().size(), lines);
}

// A window without a DirectDraw object: the changer says so and works through the Win32 API.
TEST_F(DirectDrawFullScreen, WithoutTheWindowsObjectTheWin32ApiSwitches) {
  enginetest::LogCapture log;
  m_window.SelectChanger(1);
  EXPECT_EQ(log.Count("CChangeDisplayDDraw::CChangeDisplayDDraw() DirectDrawインターフェースを取得できません.以後Win32APIを使用します"),
            1u);
  ASSERT_TRUE(m_window.SetFullScreen(16));
  EXPECT_EQ(DesktopBits(), 16);
  ASSERT_TRUE(m_window.SetFullScreen(0));
}

}  // namespace
