#include "base/appframe/change_display_ddraw.h"

#include "base/appframe/app_manager.h"
#include "base/auxiliary/debug_print.h"

namespace VuskGameSDK4th::Base::AppFrame {

CChangeDisplayDDraw::CChangeDisplayDDraw() : m_hWnd(CAppManager::GetInstance().GetHWnd()) {
  if (!m_hWnd)
    Auxiliary::DebugPrint("CChangeDisplayDDraw::CChangeDisplayDDraw() CAppManager::GetHWnd()に失敗.以後Win32APIを使用します");
  else
    Auxiliary::DebugPrint(
        "CChangeDisplayDDraw::CChangeDisplayDDraw() DirectDrawインターフェースを取得できません.以後Win32APIを使用します");
}

}  // namespace VuskGameSDK4th::Base::AppFrame
