#include "base/appframe/change_display_ddraw.h"

#include <atomic>

#include "base/appframe/app_manager.h"
#include "base/auxiliary/debug_print.h"
#include "platform/ddraw.h"
#include "platform/win_time.h"

namespace VuskGameSDK4th::Base::AppFrame {

namespace {
std::atomic<DirectDrawDisplayFinder> g_Finder{nullptr};
}  // namespace

void SetDirectDrawDisplayFinder(DirectDrawDisplayFinder finder) { g_Finder.store(finder); }

IDirectDrawDisplay* FindDirectDrawDisplay(HWND window) {
  DirectDrawDisplayFinder finder = g_Finder.load();
  return finder != nullptr && window != nullptr ? finder(window) : nullptr;
}

CChangeDisplayDDraw::CChangeDisplayDDraw() : m_hWnd(CAppManager::GetInstance().GetHWnd()) {
  if (!m_hWnd) {
    Auxiliary::DebugPrint("CChangeDisplayDDraw::CChangeDisplayDDraw() CAppManager::GetHWnd()に失敗.以後Win32APIを使用します");
    return;
  }
  m_bDirectDraw = FindDirectDrawDisplay(m_hWnd) != nullptr;
  if (!m_bDirectDraw)
    Auxiliary::DebugPrint(
        "CChangeDisplayDDraw::CChangeDisplayDDraw() DirectDrawインターフェースを取得できません.以後Win32APIを使用します");
}

CChangeDisplayDDraw::~CChangeDisplayDDraw() {
  if (m_bDirectDraw && m_bChanged) Reset();
}

bool CChangeDisplayDDraw::ChangeDisplay(int width, int height, int bits) {
  if (!m_bDirectDraw) return m_Win32.ChangeDisplay(width, height, bits);
  IDirectDrawDisplay* directDraw = FindDirectDrawDisplay(m_hWnd);
  if (directDraw == nullptr) return false;
  if (bits == 0) return Reset();
  Sleep(100);
  m_bChanged = true;
  if (!directDraw->SetCooperativeLevel(DDSCL_FULLSCREEN | DDSCL_EXCLUSIVE | DDSCL_MULTITHREADED)) {
    Auxiliary::DebugPrint("CChangeDisplayDDraw::ChangeDisplay() SetCooperativeLevelに失敗");
    return false;
  }
  if (!directDraw->SetDisplayMode(static_cast<DWORD>(width), static_cast<DWORD>(height), static_cast<DWORD>(bits), 0)) {
    Auxiliary::DebugPrint("CChangeDisplayDDraw::ChangeDisplay() SetDisplayModeに失敗");
    return false;
  }
  Sleep(200);
  return true;
}

bool CChangeDisplayDDraw::Reset() {
  if (!m_bDirectDraw) return m_Win32.Reset();
  if (!m_bChanged) return true;
  IDirectDrawDisplay* directDraw = FindDirectDrawDisplay(m_hWnd);
  if (directDraw == nullptr) return false;
  Sleep(100);
  m_bChanged = false;
  if (!directDraw->RestoreDisplayMode()) {
    Auxiliary::DebugPrint("CChangeDisplayDDraw::Reset() RestoreDisplayModeに失敗");
    return false;
  }
  if (!directDraw->SetCooperativeLevel(DDSCL_NORMAL | DDSCL_MULTITHREADED)) {
    Auxiliary::DebugPrint("CChangeDisplayDDraw::Reset() SetCooperativeLevelに失敗");
    return false;
  }
  Sleep(200);
  return true;
}

}  // namespace VuskGameSDK4th::Base::AppFrame
