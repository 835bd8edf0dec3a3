#pragma once
// The game window: maximising switches to full screen, minimising from full screen returns to the desktop
// and restoring goes back, deactivation leaves full screen (with the Win32-API changer), and in full
// screen a menu bar window appears when the pointer touches the top edge.

#include "base/appframe/window.h"

namespace VuskGameSDK4th::Base::AppFrame {

class CGameWindow : public CWindow {
 public:
  CGameWindow() = default;
  ~CGameWindow() override;

  /// Sets the first-erase flag before and the window-active flag after a successful creation.
  bool Create(CWindowInfo& info) override;
  /// Hides the menu bar window and clears the game window's flags first.
  void Destroy() override;
  /// In full screen: the window or its menu bar window is active. Windowed: the last WM_ACTIVATE said so.
  bool IsActive() override;
  LRESULT WndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) override;
  /// As CWindow's, and besides: the window is cleared black (its kept client size), hidden and shown again
  /// around leaving, and OnDisplayModeChanged reports every switch.
  bool SetFullScreen(int bits) override;
  /// Called after every full-screen switch with the new depth (0: windowed).
  virtual void OnDisplayModeChanged(int bits) {}

 protected:
  LRESULT OwnMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
  LRESULT MenuBarMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
  void ShowMenuBar();
  void CreateMenuBar();
  void HideMenuBar();
  void FillBlack();
  static int DesktopBits();

  bool m_bMinimizedFromFullScreen = false;
  int m_ReturnBpp = 0;
  bool m_bMenuBarShown = false;
  bool m_bFirstErase = false;
  HWND m_hMenuBar = nullptr;
  int m_MenuBarWidth = 0;
  int m_MenuBarHeight = 0;
  bool m_bWindowActive = false;
  bool m_bMenuBarActive = false;
  // Leaving full screen hides the window, which deactivates it; the WM_ACTIVATEAPP that follows must not
  // start a second switch inside the first.
  bool m_bSwitching = false;
};

}  // namespace VuskGameSDK4th::Base::AppFrame
