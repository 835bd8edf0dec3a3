// The null display through the Windows calls: windows in memory, frames kept in memory, boxes answered.

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <thread>

#include "platform/d3d8.h"
#include "platform/null/null_backend.h"
#include "platform/win_user.h"

namespace {

LRESULT PlainProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  return DefWindowProcA(hwnd, message, wParam, lParam);
}

HWND MakeWindow(DWORD style, int width, int height) {
  WNDCLASSEXA wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = PlainProc;
  wc.lpszClassName = "NullBackendTest";
  RegisterClassExA(&wc);
  return CreateWindowExA(0, "NullBackendTest", "null", style, 0, 0, width, height, nullptr, nullptr, nullptr, nullptr);
}

// Without a display the window lives in memory: the back buffer takes its client area, and a presented frame
// (or the presented part of one) is kept where the window would have shown it.
TEST(NullDisplay, WindowSizesTheBackBufferAndKeepsPresentedFrames) {
  setenv("ENGINE_VIDEO", "none", 1);
  HWND hwnd = MakeWindow(WS_POPUP, 200, 150);
  ASSERT_NE(hwnd, nullptr);
  IDirect3D8* d3d = Direct3DCreate8(D3D_SDK_VERSION);
  D3DPRESENT_PARAMETERS pp{};
  pp.SwapEffect = D3DSWAPEFFECT_COPY;
  pp.Windowed = TRUE;
  IDirect3DDevice8* device = nullptr;
  ASSERT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, hwnd, 0x44, &pp, &device), D3D_OK);
  EXPECT_EQ(pp.BackBufferWidth, 200u);
  EXPECT_EQ(pp.BackBufferHeight, 150u);

  platform::null::PresentedFrame frame;
  ASSERT_TRUE(platform::null::GetPresentedFrame(hwnd, &frame));
  EXPECT_EQ(frame.count, 0u);
  ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF2040C0, 0, 0), D3D_OK);
  ASSERT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
  ASSERT_TRUE(platform::null::GetPresentedFrame(hwnd, &frame));
  EXPECT_EQ(frame.count, 1u);
  EXPECT_EQ(frame.width, 200);
  EXPECT_EQ(frame.height, 150);
  EXPECT_EQ(frame.dest.right, 200);
  ASSERT_EQ(frame.pixels.size(), 200u * 150u * 4u);
  uint32_t last = 0;
  std::memcpy(&last, frame.pixels.data() + frame.pixels.size() - 4, 4);
  EXPECT_EQ(last & 0xFFFFFF, 0x2040C0u);

  // A part presented from another thread: the null display takes frames from any thread.
  const RECT top{0, 0, 200, 10};
  ASSERT_EQ(device->Clear(1, &top, D3DCLEAR_TARGET, 0xFF00FF00, 0, 0), D3D_OK);
  const RECT part{10, 5, 14, 15};
  HRESULT other = E_FAIL;
  std::thread([&] { other = device->Present(&part, &part, nullptr, nullptr); }).join();
  EXPECT_EQ(other, D3D_OK);
  ASSERT_TRUE(platform::null::GetPresentedFrame(hwnd, &frame));
  EXPECT_EQ(frame.count, 2u);
  EXPECT_EQ(frame.width, 4);
  EXPECT_EQ(frame.height, 10);
  EXPECT_EQ(frame.dest.left, 10);
  std::memcpy(&last, frame.pixels.data(), 4);
  EXPECT_EQ(last & 0xFFFFFF, 0x00FF00u);  // row 5 of the back buffer
  std::memcpy(&last, frame.pixels.data() + 5 * 4 * 4, 4);
  EXPECT_EQ(last & 0xFFFFFF, 0x2040C0u);  // row 10

  device->Release();
  d3d->Release();
  ASSERT_TRUE(DestroyWindow(hwnd));
  EXPECT_FALSE(platform::null::GetPresentedFrame(hwnd, &frame));
}

// Nobody can answer a box without a display: the setting does, by a button's name or number, else the
// default button.
TEST(NullDisplay, MessageBoxesAreAnsweredFromTheSetting) {
  setenv("ENGINE_VIDEO", "none", 1);
  struct Case {
    const char* setting;  // null: unset
    UINT type;
    int expected;
  } cases[] = {
      {nullptr, MB_YESNO, IDYES},
      {nullptr, MB_YESNO | MB_DEFBUTTON2, IDNO},
      {"no", MB_YESNO, IDNO},
      {"NO", MB_YESNO, IDNO},
      {"2", MB_OKCANCEL, IDCANCEL},
      {"retry", MB_YESNO, IDYES},  // not a button of this box
      {"cancel", MB_YESNOCANCEL, IDCANCEL},
  };
  for (const Case& c : cases) {
    if (c.setting)
      setenv("ENGINE_MESSAGEBOX_ANSWER", c.setting, 1);
    else
      unsetenv("ENGINE_MESSAGEBOX_ANSWER");
    EXPECT_EQ(MessageBoxA(nullptr, "text", "caption", c.type), c.expected) << (c.setting ? c.setting : "(unset)");
  }
  unsetenv("ENGINE_MESSAGEBOX_ANSWER");
}

}  // namespace
