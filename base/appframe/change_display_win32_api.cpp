#include "base/appframe/change_display_win32_api.h"

#include "base/auxiliary/debug_print.h"
#include "platform/win_dc.h"
#include "platform/win_time.h"
#include "platform/win_version.h"

namespace VuskGameSDK4th::Base::AppFrame {
namespace {

DEVMODEA Mode(int width, int height, int bits) {
  DEVMODEA mode{};
  mode.dmSize = sizeof mode;
  mode.dmFields = DM_BITSPERPEL | DM_PELSWIDTH | DM_PELSHEIGHT;
  mode.dmBitsPerPel = static_cast<DWORD>(bits);
  mode.dmPelsWidth = static_cast<DWORD>(width);
  mode.dmPelsHeight = static_cast<DWORD>(height);
  return mode;
}

}  // namespace

CChangeDisplayWin32API::~CChangeDisplayWin32API() {
  if (m_bChanged && ChangeDisplaySettingsA(nullptr, 0) != DISP_CHANGE_SUCCESSFUL)
    Auxiliary::DebugPrint("CChangeDisplayWin32API::_Finalize() 後処理に失敗した");
}

bool CChangeDisplayWin32API::ChangeDisplay(int width, int height, int bits) {
  if (bits == 0) return Reset();
  Sleep(100);
  m_bChanged = true;
  bool done = false;
  if (!(GetVersion() & 0x80000000u)) {
    DEVMODEA mode = Mode(width, height, bits);
    HDC dc = GetDC(nullptr);
    mode.dmDisplayFrequency = static_cast<DWORD>(GetDeviceCaps(dc, VREFRESH));
    ReleaseDC(nullptr, dc);
    mode.dmFields |= DM_DISPLAYFREQUENCY;
    done = ChangeDisplaySettingsA(&mode, CDS_FULLSCREEN) == DISP_CHANGE_SUCCESSFUL;
  }
  if (!done) {
    DEVMODEA mode = Mode(width, height, bits);
    done = ChangeDisplaySettingsA(&mode, CDS_FULLSCREEN) == DISP_CHANGE_SUCCESSFUL;
  }
  if (!done) return false;
  Sleep(200);
  return true;
}

bool CChangeDisplayWin32API::IsSupported(int width, int height, int bits) {
  if (bits == 0) return true;
  DEVMODEA mode = Mode(width, height, bits == 15 ? 16 : bits);
  return ChangeDisplaySettingsA(&mode, CDS_TEST) == DISP_CHANGE_SUCCESSFUL;
}

bool CChangeDisplayWin32API::Reset() {
  if (m_bChanged) {
    if (ChangeDisplaySettingsA(nullptr, 0) != DISP_CHANGE_SUCCESSFUL) return false;
    m_bChanged = false;
  }
  return true;
}

}  // namespace VuskGameSDK4th::Base::AppFrame
