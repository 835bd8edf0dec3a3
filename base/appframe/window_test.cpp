#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>
#include <vector>

#include "base/appframe/change_display_ddraw.h"
#include "base/appframe/change_display_win32_api.h"
#include "base/appframe/game_window.h"
#include "base/testing/log_capture.h"
#include "platform/profile.h"
#include "platform/win_dc.h"
#include "platform/win_time.h"

namespace {

using namespace VuskGameSDK4th::Base::AppFrame;

void Pump() {
  MSG msg;
  while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
}

struct RecordingHook : IWinMsgHook {
  RecordingHook(UINT handles, std::vector<int>* order, int id) : handles(handles), order(order), id(id) {}
  LRESULT OnWinMessage(HWND, UINT message, WPARAM, LPARAM) override {
    if (message == WM_USER) order->push_back(id);
    return message == handles ? 1 : 0;
  }
  UINT handles;
  std::vector<int>* order;
  int id;
};

class GameWindowProbe : public CGameWindow {
 public:
  void OnDisplayModeChanged(int bits) override { reported.push_back(bits); }
  std::vector<int> reported;
};

// Display switches sleep 100 and 200 ms; the virtual clock lets them pass at once.
class WindowObjectTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { setenv("ENGINE_VIDEO", "none", 1); }
  void SetUp() override { platform::SetClockForTesting(&m_clock); }
  void TearDown() override {
    Pump();
    ChangeDisplaySettingsA(nullptr, 0);
    platform::SetClockForTesting(nullptr);
    platform::ClearFailures();
  }
  platform::VirtualClock m_clock{5000};
};

TEST_F(WindowObjectTest, CreateCentresAndWritesThePositionBack) {
  CWindowInfo info;
  EXPECT_EQ(info.m_ClassName, "Application");
  EXPECT_EQ(info.m_Width, 800);
  EXPECT_TRUE(info.m_Style & WS_VISIBLE);
  CWindow window;
  ASSERT_TRUE(window.Create(info));
  RECT outer{0, 0, 800, 600};
  AdjustWindowRectEx(&outer, info.m_Style, FALSE, 0);
  EXPECT_EQ(info.m_X, (GetSystemMetrics(SM_CXSCREEN) - (outer.right - outer.left)) / 2);
  EXPECT_EQ(info.m_Y, (GetSystemMetrics(SM_CYSCREEN) - (outer.bottom - outer.top)) / 2);
  RECT client;
  GetClientRect(window.GetHWnd(), &client);
  EXPECT_EQ(client.right, 800);
  EXPECT_EQ(client.bottom, 600);
  EXPECT_TRUE(window.IsActive());
  EXPECT_EQ(window.GetTitle(), "Application");
  ASSERT_NE(window.GetIME(), nullptr);
  HWND hwnd = window.GetHWnd();
  EXPECT_EQ(ImmAssociateContext(hwnd, nullptr), nullptr);  // the input method is off while it lives
  window.Destroy();
  EXPECT_FALSE(IsWindow(hwnd));
  EXPECT_EQ(window.GetHWnd(), nullptr);
  EXPECT_FALSE(window.Show());
}

// The client size comes from the configuration unchecked; an absurd one makes a window at the largest size a
// window can have, without overflowing while the frame and the centre are worked out.
TEST_F(WindowObjectTest, AnAbsurdClientSizeMakesTheLargestWindow) {
  CWindowInfo info;
  info.m_Width = 2147483647;
  info.m_Height = 2147483647;
  CWindow window;
  ASSERT_TRUE(window.Create(info));
  RECT client;
  GetClientRect(window.GetHWnd(), &client);
  EXPECT_GT(client.right, 30000);
  EXPECT_LE(client.right, 32767);
  EXPECT_TRUE(window.SetClientSize(info.m_Width, info.m_Height));
  EXPECT_TRUE(window.ApplyPosition());
  window.Destroy();
}

TEST_F(WindowObjectTest, ListBoxIsSubclassedAndOtherCasesAreOwnClasses) {
  CWindowInfo info;
  info.m_ClassName = "LISTBOX";
  info.m_Style = WS_VISIBLE | WS_OVERLAPPEDWINDOW | WS_VSCROLL | LBS_NOINTEGRALHEIGHT;
  info.m_bCenter = false;
  CWindow list;
  ASSERT_TRUE(list.Create(info));
  WNDCLASSEXA system{};
  ASSERT_TRUE(GetClassInfoExA(nullptr, "LISTBOX", &system));
  EXPECT_NE(GetWindowLongA(list.GetHWnd(), GWL_WNDPROC), reinterpret_cast<LONG_PTR>(system.lpfnWndProc));
  std::vector<int> order;
  RecordingHook hook(0, &order, 1);
  list.AddHook(&hook);
  // Unhandled by the hooks, the message reaches the list box's own procedure.
  SendMessageA(list.GetHWnd(), LB_ADDSTRING, 0, reinterpret_cast<LPARAM>("line"));
  EXPECT_EQ(SendMessageA(list.GetHWnd(), LB_GETCOUNT, 0, 0), 1);
  list.RemoveHook(&hook);

  CWindowInfo own;
  own.m_ClassName = "ListBox";
  own.m_WndClass.hInstance = reinterpret_cast<HINSTANCE>(0x400000);  // the program's instance
  CWindow window;
  ASSERT_TRUE(window.Create(own));
  SendMessageA(window.GetHWnd(), LB_ADDSTRING, 0, reinterpret_cast<LPARAM>("line"));
  EXPECT_EQ(SendMessageA(window.GetHWnd(), LB_GETCOUNT, 0, 0), 0);  // not a list box
  WNDCLASSEXA registered{};
  ASSERT_TRUE(GetClassInfoExA(own.m_WndClass.hInstance, "ListBox", &registered));
  EXPECT_STREQ(registered.lpszClassName, "ListBox");
}

TEST_F(WindowObjectTest, TheFirstHookThatHandlesAMessageEndsTheWalk) {
  CWindowInfo info;
  CWindow window;
  ASSERT_TRUE(window.Create(info));
  std::vector<int> order;
  RecordingHook first(0, &order, 1), second(WM_USER, &order, 2), third(0, &order, 3);
  window.AddHook(&first);
  window.AddHook(&second);
  window.AddHook(&third);
  EXPECT_EQ(SendMessageA(window.GetHWnd(), WM_USER, 0, 0), 1);
  EXPECT_EQ(order, (std::vector<int>{1, 2}));
  window.RemoveHook(&second);
  order.clear();
  SendMessageA(window.GetHWnd(), WM_USER, 0, 0);
  EXPECT_EQ(order, (std::vector<int>{1, 3}));
  window.Destroy();  // before the hooks go: its last messages still reach them
}

struct SelfRemovingHook : IWinMsgHook {
  LRESULT OnWinMessage(HWND, UINT message, WPARAM, LPARAM) override {
    if (message == WM_USER) {
      list->Remove(this);
      list->Remove(other);
    }
    return 0;
  }
  CWinMsgHookList* list = nullptr;
  IWinMsgHook* other = nullptr;
};

TEST_F(WindowObjectTest, HooksMayRemoveHooksWhileTheyRun) {
  CWinMsgHookList list;
  std::vector<int> order;
  SelfRemovingHook remover;
  RecordingHook removed(0, &order, 2), kept(0, &order, 3);
  remover.list = &list;
  remover.other = &removed;
  list.Add(&remover);
  list.Add(&removed);
  list.Add(&kept);
  EXPECT_EQ(list.Dispatch(nullptr, WM_USER, 0, 0, nullptr, false), 0);
  EXPECT_EQ(order, (std::vector<int>{3}));
}

TEST_F(WindowObjectTest, EraseBackgroundPassesOnlyOnceAfterCreate) {
  // A message the window passes on reaches its hooks (and then the default procedure); one it handles
  // itself does not. The result is 1 either way, so only the hook tells the two apart.
  struct EraseCounter : IWinMsgHook {
    LRESULT OnWinMessage(HWND, UINT message, WPARAM, LPARAM) override {
      if (message == WM_ERASEBKGND) ++seen;
      return 0;
    }
    int seen = 0;
  } counter;
  CWindowInfo info;
  info.m_Style &= ~WS_VISIBLE;  // shown later, so the first erase is the one sent here
  CGameWindow window;
  window.AddHook(&counter);
  ASSERT_TRUE(window.Create(info));
  EXPECT_EQ(counter.seen, 0);
  EXPECT_EQ(SendMessageA(window.GetHWnd(), WM_ERASEBKGND, 0, 0), 1);  // passed on: the default procedure erased
  EXPECT_EQ(counter.seen, 1);
  EXPECT_EQ(SendMessageA(window.GetHWnd(), WM_ERASEBKGND, 0, 0), 1);  // handled, nothing erased
  EXPECT_EQ(SendMessageA(window.GetHWnd(), WM_ERASEBKGND, 0, 0), 1);
  EXPECT_EQ(counter.seen, 1);
  window.RemoveHook(&counter);
  window.Destroy();
}

TEST_F(WindowObjectTest, MaximiseGoesFullScreenAndMinimiseRestoreComesBack) {
  CWindowInfo info;
  info.m_Width = 640;
  info.m_Height = 480;
  info.m_Style |= WS_MAXIMIZEBOX;
  GameWindowProbe window;
  ASSERT_TRUE(window.Create(info));
  HWND hwnd = window.GetHWnd();
  const int desktopWidth = GetSystemMetrics(SM_CXSCREEN);

  EXPECT_EQ(SendMessageA(hwnd, WM_SYSCOMMAND, SC_MAXIMIZE, 0), 1);
  EXPECT_TRUE(window.IsFullScreen());
  EXPECT_FALSE(IsZoomed(hwnd));  // the default procedure never saw it
  EXPECT_EQ(window.GetFullScreenBpp(), 32);
  EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 640);
  RECT client;
  GetClientRect(hwnd, &client);
  EXPECT_EQ(client.right, 640);
  EXPECT_EQ(client.bottom, 480);
  EXPECT_EQ(SendMessageA(hwnd, WM_SYSCOMMAND, SC_MAXIMIZE, 0), 0);  // already full screen

  SendMessageA(hwnd, WM_SYSCOMMAND, SC_MINIMIZE, 0);
  EXPECT_FALSE(window.IsFullScreen());
  EXPECT_TRUE(IsIconic(hwnd));
  EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), desktopWidth);
  EXPECT_EQ(SendMessageA(hwnd, WM_SYSCOMMAND, SC_RESTORE, 0), 1);  // from the taskbar
  EXPECT_TRUE(window.IsFullScreen());
  EXPECT_EQ(window.GetFullScreenBpp(), 32);
  EXPECT_FALSE(IsIconic(hwnd));

  EXPECT_EQ(SendMessageA(hwnd, WM_SYSCOMMAND, SC_RESTORE, 0), 1);
  EXPECT_FALSE(window.IsFullScreen());
  GetClientRect(hwnd, &client);
  EXPECT_EQ(client.right, 640);
  EXPECT_TRUE(GetWindowLongA(hwnd, GWL_STYLE) & WS_CAPTION);  // the kept style is back
  EXPECT_EQ(window.reported, (std::vector<int>{32, 0, 32, 0}));
  window.Destroy();
}

TEST_F(WindowObjectTest, LeavingTheProgramLeavesFullScreenOnlyWithTheWin32Changer) {
  for (int kind : {0, 1}) {
    CWindowInfo info;
    GameWindowProbe window;
    window.SelectChanger(kind);
    ASSERT_TRUE(window.Create(info));
    ASSERT_TRUE(window.SetFullScreen(16));
    SendMessageA(window.GetHWnd(), WM_ACTIVATE, MAKEWPARAM(WA_INACTIVE, 0), 0);
    SetActiveWindow(nullptr);
    ShowWindow(window.GetHWnd(), SW_SHOWNA);
    // Another program took the focus.
    HWND hwnd = window.GetHWnd();
    ShowWindow(hwnd, SW_HIDE);
    ShowWindow(hwnd, SW_SHOWNA);
    EXPECT_EQ(window.IsFullScreen(), kind == 1) << kind;
    window.Destroy();
    EXPECT_FALSE(window.IsFullScreen());
  }
}

TEST_F(WindowObjectTest, TheMenuBarAppearsAtTheTopEdgeInFullScreenOnly) {
  CWindowInfo info;
  GameWindowProbe window;
  ASSERT_TRUE(window.Create(info));
  HWND hwnd = window.GetHWnd();
  SendMessageA(hwnd, WM_MOUSEMOVE, 0, MAKELPARAM(10, 0));
  EXPECT_EQ(GetActiveWindow(), hwnd);  // windowed: no bar
  ASSERT_TRUE(window.SetFullScreen(32));
  SendMessageA(hwnd, WM_MOUSEMOVE, 0, MAKELPARAM(10, 0));
  HWND bar = GetActiveWindow();  // the shown bar takes the activation
  ASSERT_NE(bar, nullptr);
  EXPECT_NE(bar, hwnd);
  EXPECT_TRUE(window.IsActive());  // the bar counts as the game window
  EXPECT_EQ(SendMessageA(hwnd, WM_SYSCOMMAND, SC_KEYMENU, 0), 0);  // Alt reaches the shown bar
  SendMessageA(hwnd, WM_MOUSEMOVE, 0, MAKELPARAM(10, 200));
  EXPECT_FALSE(IsWindow(bar));
  EXPECT_EQ(GetActiveWindow(), hwnd);
  EXPECT_TRUE(window.IsActive());
  EXPECT_EQ(SendMessageA(hwnd, WM_SYSCOMMAND, SC_KEYMENU, 0), 1);  // swallowed while the bar is hidden
  window.Destroy();
}

TEST_F(WindowObjectTest, AFailedSwitchReturnsToTheWindow) {
  CWindowInfo info;
  GameWindowProbe window;
  ASSERT_TRUE(window.Create(info));
  platform::InjectFailure("ChangeDisplaySettings", 2);  // with and without the refresh rate
  EXPECT_FALSE(window.SetFullScreen(32));
  EXPECT_FALSE(window.IsFullScreen());
  EXPECT_TRUE(GetWindowLongA(window.GetHWnd(), GWL_STYLE) & WS_CAPTION);
  window.Destroy();
}

TEST_F(WindowObjectTest, Win32ChangerTestsModesAndGivesTheDesktopBack) {
  const int desktopWidth = GetSystemMetrics(SM_CXSCREEN);
  {
    CChangeDisplayWin32API changer;
    EXPECT_EQ(changer.GetKind(), 1);
    EXPECT_TRUE(changer.IsSupported(800, 600, 15));  // asked as 16
    EXPECT_TRUE(changer.IsSupported(800, 600, 0));
    EXPECT_FALSE(changer.IsSupported(800, 600, 24));
    const DWORD before = timeGetTime();
    ASSERT_TRUE(changer.ChangeDisplay(800, 600, 16));
    EXPECT_EQ(static_cast<DWORD>(timeGetTime() - before), 300u);  // the settling sleeps
    EXPECT_TRUE(changer.IsChanged());
    HDC dc = GetDC(nullptr);
    EXPECT_EQ(GetDeviceCaps(dc, BITSPIXEL), 16);
    ReleaseDC(nullptr, dc);
    ASSERT_TRUE(changer.ChangeDisplay(800, 600, 0));  // 0 bits: Reset
    EXPECT_FALSE(changer.IsChanged());
    ASSERT_TRUE(changer.ChangeDisplay(640, 480, 32));
    EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 640);
  }
  EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), desktopWidth);  // the destructor gave the mode back
}

TEST_F(WindowObjectTest, DirectDrawChangerWithoutApplicationFallsBackToWin32) {
  enginetest::LogCapture log;
  CChangeDisplayDDraw changer;
  EXPECT_EQ(log.Count("CChangeDisplayDDraw::CChangeDisplayDDraw() CAppManager::GetHWnd()に失敗.以後Win32APIを使用します"),
            1u);
  EXPECT_EQ(changer.GetKind(), 2);
  EXPECT_TRUE(changer.IsSupported(800, 600, 15));
  ASSERT_TRUE(changer.ChangeDisplay(800, 600, 32));
  EXPECT_TRUE(changer.IsChanged());
  EXPECT_TRUE(changer.Reset());
  EXPECT_FALSE(changer.IsChanged());
}

}  // namespace
