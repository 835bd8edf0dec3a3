#pragma once
// The default display changer: the desktop mode through ChangeDisplaySettingsA.

#include "base/appframe/change_display.h"

namespace VuskGameSDK4th::Base::AppFrame {

class CChangeDisplayWin32API : public IChangeDisplay {
 public:
  CChangeDisplayWin32API() = default;
  /// Gives a changed mode back; a failure is logged.
  ~CChangeDisplayWin32API() override;
  CChangeDisplayWin32API(const CChangeDisplayWin32API&) = delete;
  CChangeDisplayWin32API& operator=(const CChangeDisplayWin32API&) = delete;

  /// Sleeps 100 ms, tries the mode at the desktop's refresh rate (NT family) and then without one, and
  /// after a success sleeps 200 ms more: displays need the time to settle.
  bool ChangeDisplay(int width, int height, int bits) override;
  /// 15 bits per pixel are tested as 16; 0 is always supported.
  bool IsSupported(int width, int height, int bits) override;
  bool Reset() override;
  bool IsChanged() override { return m_bChanged; }
  int GetKind() override { return 1; }

 private:
  bool m_bChanged = false;
};

}  // namespace VuskGameSDK4th::Base::AppFrame
