#pragma once
// The display changer that takes DirectDraw's exclusive full-screen mode for the application's window. It
// finds the window's DirectDraw object through the finder the graphics library registers
// (direct_draw_display.h); without one every operation goes to the embedded Win32-API changer.

#include "base/appframe/change_display_win32_api.h"
#include "base/appframe/direct_draw_display.h"
#include "platform/win_types.h"

namespace VuskGameSDK4th::Base::AppFrame {

class CChangeDisplayDDraw : public IChangeDisplay {
 public:
  /// Takes the calling thread's application window and its DirectDraw object; logs which fallback applies
  /// when there is none.
  CChangeDisplayDDraw();
  /// Gives a changed mode back.
  ~CChangeDisplayDDraw() override;

  /// False when the window's DirectDraw object is gone; 0 bits per pixel means Reset. Otherwise exclusive
  /// full screen and the mode at the default refresh rate, each failure logged.
  bool ChangeDisplay(int width, int height, int bits) override;
  /// Always the Win32-API changer's test.
  bool IsSupported(int width, int height, int bits) override { return m_Win32.IsSupported(width, height, bits); }
  /// True when nothing is changed; else the desktop mode and the normal cooperative level come back.
  bool Reset() override;
  bool IsChanged() override { return m_bDirectDraw ? m_bChanged : m_Win32.IsChanged(); }
  int GetKind() override { return 2; }

 private:
  HWND m_hWnd;
  /// A DirectDraw object was found at construction; each operation then finds it again, since the
  /// graphics library may have released it meanwhile.
  bool m_bDirectDraw = false;
  bool m_bChanged = false;
  CChangeDisplayWin32API m_Win32;
};

}  // namespace VuskGameSDK4th::Base::AppFrame
