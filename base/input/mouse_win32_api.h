#pragma once
// The mouse over window messages: a hook on the application's window latches button presses, so a click
// shorter than a frame is still seen for one frame; the cursor comes from GetCursorPos.

#include "base/appframe/win_msg_hook.h"
#include "base/input/input_disable.h"
#include "base/input/mouse.h"

namespace VuskGameSDK4th::Base::AppFrame {
class IWindow;
}

namespace VuskGameSDK4th::Base::Input {

class CMouseWin32API : public IMouse, public AppFrame::IWinMsgHook {
 public:
  /// Takes the calling thread's window and hooks it: build on the application thread after the window
  /// exists. The destructor removes the hook.
  CMouseWin32API();
  ~CMouseWin32API() override;

  /// Button downs latch a press (unless the button was already held), ups and non-client ups release,
  /// the wheel adds whole notches. Never reports a message handled.
  LRESULT OnWinMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) override;

  bool Update() override;
  bool IsDown(int code) override;
  bool IsPressed(int code) override;
  bool IsReleased(int code) override;
  /// Client coordinates (screen coordinates without a window or in full screen).
  void SetPos(int x, int y) override;
  void SetPos(const POINT& point) override;
  void GetPos(POINT& point) override;
  void GetPos(int& x, int& y) override;
  bool IsDownLeft() override { return Down(m_Index, 0); }
  bool IsDownRight() override { return Down(m_Index, 1); }
  bool IsDownMiddle() override { return Down(m_Index, 2); }
  bool IsPressedLeft() override { return Down(m_Index, 0) && !Down(m_Index ^ 1, 0); }
  bool IsPressedRight() override { return Down(m_Index, 1) && !Down(m_Index ^ 1, 1); }
  bool IsPressedMiddle() override { return Down(m_Index, 2) && !Down(m_Index ^ 1, 2); }
  bool IsReleasedLeft() override { return !Down(m_Index, 0) && Down(m_Index ^ 1, 0); }
  bool IsReleasedRight() override { return !Down(m_Index, 1) && Down(m_Index ^ 1, 1); }
  bool IsReleasedMiddle() override { return !Down(m_Index, 2) && Down(m_Index ^ 1, 2); }
  int GetWheel() override { return m_Disable.IsDisabled() ? 0 : m_Wheel; }
  void DisableForTime(DWORD ms) override;
  void DisableForFrames(DWORD frames) override;
  bool IsDisabled() override { return m_Disable.IsDisabled(); }
  bool IsValid() override { return true; }

 private:
  bool Down(int buffer, int button) const { return !m_Disable.IsDisabled() && m_Down[buffer][button]; }
  static int ButtonOf(int code);
  bool Windowed() const;
  void ClearAll();

  HWND m_hWnd;
  AppFrame::IWindow* m_pWindow;
  int m_Index = 0;
  bool m_Down[2][3] = {};
  int m_Wheel = 0;
  int m_WheelAccumulator = 0;
  bool m_Held[3] = {};
  bool m_PressedSinceUpdate[3] = {};
  CInputDisable m_Disable;
};

}  // namespace VuskGameSDK4th::Base::Input
