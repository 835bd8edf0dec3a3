#include "graphics/graphics3d/app_window_link.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "base/appframe/app_manager.h"
#include "base/appframe/game_app_base.h"
#include "base/thread/thread_manager.h"
#include "graphics/graphics3d/d3d_device.h"
#include "graphics/graphics3d/d3d_vertex_buffer.h"
#include "graphics/graphics3d/direct3d8.h"
#include "graphics/graphics3d/direct3d8_manager.h"
#include "platform/testing/d3d8_hooks.h"
#include "platform/profile.h"
#include "platform/testing/hooks.h"
#include "platform/testing/wait_for.h"
#include "platform/win_time.h"
#include "platform/win_user.h"

namespace {

using namespace VuskGameSDK4th::Base;
namespace g3d = VuskGameSDK4th::Base::Graphics::Graphics3D;

// The game's shape: the Direct3D object of the application window made on the application thread, found
// again by the device's resources through the application manager alone.
class DrawingApp : public AppFrame::CGameAppBase {
 public:
  void SetWindowInfo(AppFrame::CWindowInfo& info) override {
    info.m_Title = "device";
    info.m_Width = 320;
    info.m_Height = 240;
  }
  void Main() override {
    const HWND window = g3d::GetAppHWnd();
    madeDirect3D = g3d::CDirect3D8Manager::GetInstance().Initialize(window);
    if (madeDirect3D) {
      g3d::CD3DDevice* device = g3d::CDirect3D8Manager::GetInstance().Get(window)->GetDevice();
      device->GetScreenSize(width, height);
      g3d::CD3DVertexBuffer buffer;
      madeBuffer = buffer.Create(20, 0x44, 4, D3DPOOL_DEFAULT, false, true);
      active = g3d::IsAppWindowActive(window);
      platform::ForceCooperativeLevel(D3DERR_DEVICENOTRESET);
      restored = device->RestoreDevice() && buffer.GetD3DVertexBuffer() != nullptr;
      platform::ForceCooperativeLevel(D3D_OK);
      buffer.Release();
      g3d::CDirect3D8Manager::GetInstance().Finalize(window);
    }
    done = true;
    while (ProcessMessages()) Sleep(2);
  }

  std::atomic<bool> done{false};
  bool madeDirect3D = false;
  bool madeBuffer = false;
  bool active = false;
  bool restored = false;
  int width = 0;
  int height = 0;
};

class AppWindowLinkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("ENGINE_VIDEO", "none", 1);
    m_DataHome = std::filesystem::temp_directory_path() / ("g3d_link_test_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    std::filesystem::create_directories(m_DataHome);
    setenv("XDG_DATA_HOME", m_DataHome.c_str(), 1);
  }
  void TearDown() override {
    platform::SetMessageBoxHandlerForTesting({});
    platform::ClearFailures();
    std::filesystem::remove_all(m_DataHome);
  }
  std::filesystem::path m_DataHome;
};

TEST_F(AppWindowLinkTest, TheDeviceOfTheApplicationWindowIsFoundThroughTheApplicationManager) {
  DrawingApp app;
  ASSERT_TRUE(app.Run());
  platform::testing::WaitFor([&] { return app.done.load(); });
  ASSERT_TRUE(app.done.load());
  EXPECT_TRUE(app.madeDirect3D);
  EXPECT_EQ(app.width, 320);
  EXPECT_EQ(app.height, 240);
  EXPECT_TRUE(app.madeBuffer);
  EXPECT_TRUE(app.active);
  EXPECT_TRUE(app.restored);
  EXPECT_EQ(g3d::GetAppHWnd(), nullptr);  // this thread runs no application
  app.Quit();
  Thread::CThreadManager::GetInstance()->WaitAll();
}

TEST_F(AppWindowLinkTest, AFailedDirect3DShowsAnOwnerlessErrorBox) {
  std::string shown;
  platform::SetMessageBoxHandlerForTesting([&](HWND owner, const char* text, const char* caption, UINT type) {
    shown = std::string(owner ? "owned|" : "") + caption + "|" + text + "|" + std::to_string(type);
    return IDOK;
  });
  platform::InjectFailure("Direct3DCreate8", 1);
  g3d::CDirect3D8 d3d(nullptr);
  EXPECT_EQ(d3d.GetDirect3D8(), nullptr);
  EXPECT_EQ(shown, "error|CDirect3D8::CDirect3D8() Direct3D作成に失敗しました\nDirectX8に対応したデバイスドライバが必要です。|" +
                       std::to_string(MB_ICONERROR));
}

// The window is looked up on every draw without a lock, so a link replaced meanwhile must reach a reader
// whole: it sees the old window or the new one and can still call the link it read.
TEST_F(AppWindowLinkTest, ALinkReplacedWhileAnotherThreadLooksUpTheWindowIsSeenWhole) {
  const HWND first = reinterpret_cast<HWND>(static_cast<intptr_t>(0x4101));
  const HWND second = reinterpret_cast<HWND>(static_cast<intptr_t>(0x4102));
  auto linkTo = [](HWND window) {
    g3d::AppWindowLink link;
    link.getHWnd = [window] { return window; };
    link.clientSize = [window](HWND, int& w, int& h) {
      w = h = static_cast<int>(reinterpret_cast<intptr_t>(window));
      return true;
    };
    return link;
  };
  g3d::SetAppWindowLink(linkTo(first));
  std::atomic<bool> stop{false};
  std::atomic<int> lookups{0};
  std::atomic<int> strays{0};
  std::thread reader([&] {
    while (!stop.load()) {
      const HWND window = g3d::GetAppHWnd();
      int w = 0, h = 0;
      g3d::GetAppClientSize(window, w, h);
      if ((window != first && window != second) || w != h) strays.fetch_add(1);
      lookups.fetch_add(1);
    }
  });
  for (int round = 0; round < 200; ++round) {
    g3d::SetAppWindowLink(linkTo(round % 2 ? first : second));
    // Each new link waits for the reader to have looked at least once more.
    const int seen = lookups.load();
    while (lookups.load() == seen) std::this_thread::yield();
  }
  stop = true;
  reader.join();
  g3d::SetAppWindowLink({});
  EXPECT_EQ(strays.load(), 0);
  EXPECT_GE(lookups.load(), 200);
}

}  // namespace
