#pragma once
// The game's frame object and its loop: one message pump a frame, keyboard and mouse polled while the
// window is active, a fixed frame rate.

#include <memory>

#include "base/appframe/app_frame.h"
#include "base/input/keyboard.h"
#include "base/input/mouse.h"
#include "base/input/virtual_key.h"
#include "base/timer/fps_timer.h"

class CApp : public VuskGameSDK4th::Base::AppFrame::CAppFrame, public VuskGameSDK4th::Base::AppFrame::IWinMsgHook {
 public:
  /// On the application thread, after the window exists: the frame rate from "FPS", the input devices
  /// and the game's key bindings, and the frame's own window hook.
  CApp();
  ~CApp() override;

  /// The game loop; returns when the application stops.
  void Main() override;
  /// Validates WM_PAINT: the loop draws every frame anyway.
  LRESULT OnWinMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) override;

  VuskGameSDK4th::Base::Input::CVirtualKey& GetVirtualKey() { return m_VirtualKey; }

 private:
  void Frame(bool active);
  void KeepClientSize();

  VuskGameSDK4th::Base::Timer::CFPSTimer m_FPSTimer;
  std::unique_ptr<VuskGameSDK4th::Base::Input::CKeyboard> m_pKeyboard;
  std::unique_ptr<VuskGameSDK4th::Base::Input::CMouse> m_pMouse;
  VuskGameSDK4th::Base::Input::CVirtualKey m_VirtualKey;
  int m_Width = 0;
  int m_Height = 0;
};
