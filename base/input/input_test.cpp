#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>

#include "base/appframe/app_manager.h"
#include "base/appframe/testing/app_stub.h"
#include "base/appframe/testing/fake_window.h"
#include "base/appframe/win_msg_hook_list.h"
#include "base/input/keyboard.h"
#include "base/input/mouse.h"
#include "base/input/virtual_key.h"
#include "platform/profile.h"
#include "platform/testing/hooks.h"
#include "platform/win_input.h"
#include "platform/win_time.h"

namespace {

using namespace VuskGameSDK4th::Base;

AppFrame::CWinMsgHookList* g_hooks = nullptr;

LRESULT HookedProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (g_hooks) return g_hooks->Dispatch(hwnd, message, wParam, lParam, nullptr, true);
  return DefWindowProcA(hwnd, message, wParam, lParam);
}

// The window object just real enough for the input devices: a virtual platform window (its handle), the
// hook list its procedure consults, and an activation flag the test sets.
using appframetest::FakeWindow;
using FakeApp = appframetest::StubApp;

class InputTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    setenv("ENGINE_VIDEO", "none", 1);
    WNDCLASSEXA wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = HookedProc;
    wc.lpszClassName = "InputTestWindow";
    RegisterClassExA(&wc);
  }
  void SetUp() override {
    platform::ResetInputForTesting();
    m_window.hwnd = CreateWindowExA(0, "InputTestWindow", "", WS_POPUP | WS_VISIBLE, 100, 50, 200, 100, nullptr,
                                    nullptr, nullptr, nullptr);
    ASSERT_NE(m_window.hwnd, nullptr);
    m_window.size = SIZE{200, 100};
    g_hooks = &m_window.hooks;
    AppFrame::CAppManager::GetInstance().RegisterAppBase(&m_app);
    platform::InjectMouseMove(m_window.hwnd, 10, 10);  // the pointer starts over the window
    Pump();
  }
  void TearDown() override {
    AppFrame::CAppManager::GetInstance().UnregisterAppBase(&m_app);
    g_hooks = nullptr;
    DestroyWindow(m_window.hwnd);
    Pump();
    platform::ResetInputForTesting();
    platform::ClearFailures();
  }
  static void Pump() {
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessageA(&msg);
    }
  }
  void Key(BYTE vk, bool down) { platform::InjectKey(m_window.hwnd, vk, down); }
  void Button(int physical, bool down, int x = 10, int y = 10) {
    platform::InjectMouseButton(m_window.hwnd, physical, down, x, y);
  }

  FakeWindow m_window;
  FakeApp m_app{&m_window};
};

TEST_F(InputTest, KeyStatesRunPressedHeldReleasedUp) {
  Input::CKeyboard keyboard;
  ASSERT_TRUE(keyboard.IsValid());
  struct Step {
    bool down;
    int state;
  } steps[] = {{true, 1}, {true, 2}, {true, 2}, {false, 3}, {false, 0}};
  for (const Step& s : steps) {
    Key(VK_RETURN, s.down);
    Pump();
    ASSERT_TRUE(keyboard.Update());
    EXPECT_EQ(keyboard.GetState(VK_RETURN), s.state);
    EXPECT_EQ(keyboard.IsPressed(VK_RETURN), s.state == 1);
    EXPECT_EQ(keyboard.IsReleased(VK_RETURN), s.state == 3);
  }
  for (int code : {-1, 256, 100000}) {
    EXPECT_FALSE(keyboard.IsDown(code)) << code;
    EXPECT_EQ(keyboard.GetState(code), 0) << code;
  }
}

TEST_F(InputTest, KeyboardClearsWhenInactiveOrUnreadable) {
  Input::CKeyboard keyboard;
  Key(VK_SPACE, true);
  keyboard.Update();
  EXPECT_TRUE(keyboard.IsDown(VK_SPACE));
  m_window.active = false;
  EXPECT_TRUE(keyboard.Update());
  EXPECT_FALSE(keyboard.IsDown(VK_SPACE));
  EXPECT_FALSE(keyboard.IsReleased(VK_SPACE));  // both frames were cleared
  m_window.active = true;
  keyboard.Update();
  EXPECT_TRUE(keyboard.IsPressed(VK_SPACE));
  platform::InjectFailure("GetKeyboardState", 1);
  EXPECT_FALSE(keyboard.Update());
  EXPECT_FALSE(keyboard.IsDown(VK_SPACE));
}

TEST_F(InputTest, SwappedButtonsReadAsLogicalButtonsOnTheKeyboard) {
  Input::CKeyboard keyboard;
  Input::CMouse mouse;
  platform::SetSwapButtonsForTesting(1);
  Button(2, true);  // the physical right button is the logical left one
  Pump();
  keyboard.Update();
  mouse.Update();
  EXPECT_TRUE(keyboard.IsDown(VK_LBUTTON));
  EXPECT_FALSE(keyboard.IsDown(VK_RBUTTON));
  EXPECT_TRUE(mouse.IsDownLeft());
}

TEST_F(InputTest, DisableForFramesBlocksTheNextUpdatesOfBothDevices) {
  Input::CKeyboard keyboard;
  Input::CMouse mouse;
  Key(VK_ESCAPE, true);
  Button(1, true);
  Pump();
  keyboard.DisableForFrames(2);
  mouse.DisableForFrames(2);
  Button(1, true);  // the mouse forgot its state: press again, as a held button would not report
  Pump();
  const bool expected[] = {false, false, true};
  for (bool works : expected) {
    keyboard.Update();
    mouse.Update();
    EXPECT_EQ(keyboard.IsDown(VK_ESCAPE), works);
    EXPECT_EQ(mouse.IsDownLeft(), works);
    EXPECT_EQ(keyboard.IsDisabled(), !works);
  }
}

TEST_F(InputTest, DisableForTimeEndsAfterTheTime) {
  platform::VirtualClock clock(1000);
  platform::SetClockForTesting(&clock);
  Input::CKeyboard keyboard;
  Key(VK_ESCAPE, true);
  keyboard.DisableForTime(100);
  clock.Advance(99);
  keyboard.Update();
  EXPECT_FALSE(keyboard.IsDown(VK_ESCAPE));
  clock.Advance(1);
  keyboard.Update();
  EXPECT_TRUE(keyboard.IsDown(VK_ESCAPE));
  keyboard.DisableForTime(50);
  keyboard.DisableForTime(0);
  EXPECT_FALSE(keyboard.IsDisabled());
  platform::SetClockForTesting(nullptr);
}

TEST_F(InputTest, AClickBetweenTwoPollsReadsPressedOnceThenReleased) {
  Input::CMouse mouse;
  Button(1, true);
  Button(1, false);
  Pump();
  mouse.Update();
  EXPECT_TRUE(mouse.IsDownLeft());
  EXPECT_TRUE(mouse.IsPressedLeft());
  EXPECT_TRUE(mouse.IsPressed(Input::IMouse::kLeft));
  mouse.Update();
  EXPECT_FALSE(mouse.IsDownLeft());
  EXPECT_TRUE(mouse.IsReleasedLeft());
  mouse.Update();
  EXPECT_FALSE(mouse.IsReleasedLeft());
  EXPECT_FALSE(mouse.IsDown(3));  // not a button code
}

TEST_F(InputTest, HeldButtonsAndTheMiddleButton) {
  Input::CMouse mouse;
  Button(3, true);
  Pump();
  mouse.Update();
  mouse.Update();
  EXPECT_TRUE(mouse.IsDownMiddle());
  EXPECT_FALSE(mouse.IsPressedMiddle());
  Button(3, false);
  Pump();
  mouse.Update();
  EXPECT_TRUE(mouse.IsReleased(Input::IMouse::kMiddle));
}

TEST_F(InputTest, WheelCountsWholeNotchesTowardTheUserPositive) {
  Input::CMouse mouse;
  struct Case {
    std::vector<int> deltas;
    int notches;
  } cases[] = {{{60}, 0}, {{-240}, 2}, {{120}, -1}, {{120, 120, -360}, 1}, {{-119, -119}, 0}};
  for (const Case& c : cases) {
    for (int d : c.deltas) platform::InjectMouseWheel(m_window.hwnd, d);
    Pump();
    mouse.Update();
    EXPECT_EQ(mouse.GetWheel(), c.notches) << c.deltas.front();
  }
  mouse.Update();
  EXPECT_EQ(mouse.GetWheel(), 0);
}

TEST_F(InputTest, LeavingTheClientAreaLetsGoWithoutARelease) {
  Input::CMouse mouse;
  Button(1, true, 20, 30);
  Pump();
  mouse.Update();
  EXPECT_TRUE(mouse.IsDownLeft());
  POINT p;
  mouse.GetPos(p);
  EXPECT_EQ(p.x, 20);
  EXPECT_EQ(p.y, 30);
  platform::InjectMouseMove(m_window.hwnd, 200, 30);  // one past the right edge
  Pump();
  mouse.Update();
  EXPECT_FALSE(mouse.IsDownLeft());
  EXPECT_FALSE(mouse.IsReleasedLeft());
  mouse.DisableForFrames(1);
  mouse.GetPos(p);
  EXPECT_EQ(p.x, 0);  // disabled: (0, 0)
  mouse.SetPos(5, 6);
  mouse.DisableForFrames(0);
  mouse.GetPos(p);
  EXPECT_EQ(p.x, 5);
  EXPECT_EQ(p.y, 6);
}

TEST_F(InputTest, InactiveWindowClearsTheMouse) {
  Input::CMouse mouse;
  Button(1, true);
  Pump();
  m_window.active = false;
  EXPECT_TRUE(mouse.Update());
  EXPECT_FALSE(mouse.IsDownLeft());
}

TEST_F(InputTest, VirtualKeysBindSeveralKeysOnceEach) {
  Input::CKeyboard keyboard;
  Input::CMouse mouse;
  Input::CVirtualKey keys;
  keys.Bind(1, &mouse, Input::IMouse::kRight);
  keys.Bind(1, &keyboard, VK_RETURN);
  keys.Bind(1, &keyboard, VK_ESCAPE);
  keys.Bind(1, &keyboard, VK_RETURN);
  EXPECT_EQ(keys.GetBindings(1).size(), 3u);
  for (int number : {-1, 255, 1000}) {
    keys.Bind(number, &keyboard, VK_SPACE);
    EXPECT_FALSE(keys.IsDown(number));
    EXPECT_TRUE(keys.GetBindings(number).empty());
  }
  Key(VK_ESCAPE, true);
  Pump();
  keyboard.Update();
  mouse.Update();
  EXPECT_TRUE(keys.IsPressed(1));
  EXPECT_FALSE(keys.IsPressed(0));
  Key(VK_ESCAPE, false);
  Button(2, true);
  Pump();
  keyboard.Update();
  mouse.Update();
  EXPECT_TRUE(keys.IsDown(1));
  EXPECT_TRUE(keys.IsReleased(1));  // Esc let go while the right button went down
}

TEST_F(InputTest, AppManagerFindsTheWindowByThreadAndHandle) {
  auto& manager = AppFrame::CAppManager::GetInstance();
  EXPECT_EQ(manager.GetHWnd(), m_window.hwnd);
  EXPECT_EQ(manager.GetAppBase(m_window.hwnd), &m_app);
  const DWORD owner = AppFrame::CAppManager::CallingThreadId();
  std::thread([&] {
    EXPECT_EQ(manager.GetHWnd(), nullptr);
    manager.AttachThread(owner);
    EXPECT_EQ(manager.GetHWnd(), m_window.hwnd);
  }).join();
}

}  // namespace
