#include "base/input/keyboard_win32_api.h"

#include <cstring>

#include "base/appframe/app_manager.h"
#include "platform/win_input.h"

namespace VuskGameSDK4th::Base::Input {

CKeyboardWin32API::CKeyboardWin32API() {
  AppFrame::IAppBase* app = AppFrame::CAppManager::GetInstance().GetAppBase();
  m_pWindow = app ? app->GetWindow() : nullptr;
}

void CKeyboardWin32API::ClearAll() {
  std::memset(m_Buffer, 0, sizeof m_Buffer);
  m_Index = 0;
}

bool CKeyboardWin32API::Update() {
  m_Disable.Countdown();
  const bool active = !m_pWindow || m_pWindow->IsActive();
  if (active) {
    m_Index ^= 1;
    if (GetKeyboardState(m_Buffer[m_Index])) return true;
  }
  ClearAll();
  return !active;
}

int CKeyboardWin32API::Code(int code) const {
  if (GetSystemMetrics(SM_SWAPBUTTON)) {
    if (code == VK_LBUTTON) return VK_RBUTTON;
    if (code == VK_RBUTTON) return VK_LBUTTON;
  }
  return code;
}

bool CKeyboardWin32API::Bit(int buffer, int code) const {
  if (code < 0 || code > 255) return false;
  return (m_Buffer[buffer][Code(code)] & 0x80) != 0;
}

bool CKeyboardWin32API::IsDown(int code) { return !m_Disable.IsDisabled() && Bit(m_Index, code); }

bool CKeyboardWin32API::IsPressed(int code) {
  return !m_Disable.IsDisabled() && Bit(m_Index, code) && !Bit(m_Index ^ 1, code);
}

bool CKeyboardWin32API::IsReleased(int code) {
  return !m_Disable.IsDisabled() && !Bit(m_Index, code) && Bit(m_Index ^ 1, code);
}

int CKeyboardWin32API::GetState(int code) {
  if (IsDown(code)) return IsPressed(code) ? 1 : 2;
  return IsReleased(code) ? 3 : 0;
}

void CKeyboardWin32API::DisableForTime(DWORD ms) { m_Disable.ForTime(ms); }
void CKeyboardWin32API::DisableForFrames(DWORD frames) { m_Disable.ForFrames(frames); }
bool CKeyboardWin32API::IsDisabled() { return m_Disable.IsDisabled(); }

}  // namespace VuskGameSDK4th::Base::Input
