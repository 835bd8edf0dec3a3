#include "base/input/mouse.h"

#include "base/input/mouse_win32_api.h"

namespace VuskGameSDK4th::Base::Input {

CMouse::CMouse() : m_Impl(new CMouseWin32API) {}
CMouse::~CMouse() = default;

bool CMouse::Update() { return IsValid() && m_Impl->Update(); }
bool CMouse::IsDown(int code) { return IsValid() && m_Impl->IsDown(code); }
bool CMouse::IsPressed(int code) { return IsValid() && m_Impl->IsPressed(code); }
bool CMouse::IsReleased(int code) { return IsValid() && m_Impl->IsReleased(code); }
void CMouse::SetPos(int x, int y) {
  if (IsValid()) m_Impl->SetPos(x, y);
}
void CMouse::SetPos(const POINT& point) {
  if (IsValid()) m_Impl->SetPos(point);
}
void CMouse::GetPos(POINT& point) {
  point = POINT{0, 0};
  if (IsValid() && !m_Impl->IsDisabled()) m_Impl->GetPos(point);
}
void CMouse::GetPos(int& x, int& y) {
  POINT p;
  GetPos(p);
  x = p.x;
  y = p.y;
}
bool CMouse::IsDownLeft() { return IsValid() && m_Impl->IsDownLeft(); }
bool CMouse::IsDownRight() { return IsValid() && m_Impl->IsDownRight(); }
bool CMouse::IsDownMiddle() { return IsValid() && m_Impl->IsDownMiddle(); }
bool CMouse::IsPressedLeft() { return IsValid() && m_Impl->IsPressedLeft(); }
bool CMouse::IsPressedRight() { return IsValid() && m_Impl->IsPressedRight(); }
bool CMouse::IsPressedMiddle() { return IsValid() && m_Impl->IsPressedMiddle(); }
bool CMouse::IsReleasedLeft() { return IsValid() && m_Impl->IsReleasedLeft(); }
bool CMouse::IsReleasedRight() { return IsValid() && m_Impl->IsReleasedRight(); }
bool CMouse::IsReleasedMiddle() { return IsValid() && m_Impl->IsReleasedMiddle(); }
int CMouse::GetWheel() { return IsValid() ? m_Impl->GetWheel() : 0; }
void CMouse::DisableForTime(DWORD ms) {
  if (IsValid()) m_Impl->DisableForTime(ms);
}
void CMouse::DisableForFrames(DWORD frames) {
  if (IsValid()) m_Impl->DisableForFrames(frames);
}
bool CMouse::IsDisabled() { return IsValid() && m_Impl->IsDisabled(); }
bool CMouse::IsValid() { return m_Impl != nullptr; }

}  // namespace VuskGameSDK4th::Base::Input
