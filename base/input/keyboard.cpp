#include "base/input/keyboard.h"

#include "base/input/keyboard_win32_api.h"

namespace VuskGameSDK4th::Base::Input {

CKeyboard::CKeyboard() : m_Impl(new CKeyboardWin32API) {}
CKeyboard::~CKeyboard() = default;

bool CKeyboard::Update() { return IsValid() && m_Impl->Update(); }
bool CKeyboard::IsDown(int code) { return IsValid() && m_Impl->IsDown(code); }
bool CKeyboard::IsPressed(int code) { return IsValid() && m_Impl->IsPressed(code); }
bool CKeyboard::IsReleased(int code) { return IsValid() && m_Impl->IsReleased(code); }
int CKeyboard::GetState(int code) { return IsValid() ? m_Impl->GetState(code) : 0; }
void CKeyboard::DisableForTime(DWORD ms) {
  if (IsValid()) m_Impl->DisableForTime(ms);
}
void CKeyboard::DisableForFrames(DWORD frames) {
  if (IsValid()) m_Impl->DisableForFrames(frames);
}
bool CKeyboard::IsDisabled() { return IsValid() && m_Impl->IsDisabled(); }
bool CKeyboard::IsValid() { return m_Impl != nullptr; }

}  // namespace VuskGameSDK4th::Base::Input
