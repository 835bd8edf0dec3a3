#pragma once
// The display changer that takes DirectDraw's exclusive full-screen mode for the application's window.
// This platform has no DirectDraw device for windows, so every operation goes to the embedded Win32-API
// changer, as the changer itself does whenever it finds no DirectDraw object.

#include "base/appframe/change_display_win32_api.h"
#include "platform/win_types.h"

namespace VuskGameSDK4th::Base::AppFrame {

class CChangeDisplayDDraw : public IChangeDisplay {
 public:
  /// Takes the calling thread's application window and logs which fallback applies.
  CChangeDisplayDDraw();
  ~CChangeDisplayDDraw() override = default;

  bool ChangeDisplay(int width, int height, int bits) override { return m_Win32.ChangeDisplay(width, height, bits); }
  bool IsSupported(int width, int height, int bits) override { return m_Win32.IsSupported(width, height, bits); }
  bool Reset() override { return m_Win32.Reset(); }
  bool IsChanged() override { return m_Win32.IsChanged(); }
  int GetKind() override { return 2; }

 private:
  HWND m_hWnd;
  CChangeDisplayWin32API m_Win32;
};

}  // namespace VuskGameSDK4th::Base::AppFrame
