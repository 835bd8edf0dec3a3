#include "base/input/mouse_win32_api.h"

#include <cstring>

#include "base/appframe/app_manager.h"
#include "platform/win_input.h"

namespace VuskGameSDK4th::Base::Input {

CMouseWin32API::CMouseWin32API() {
  auto& manager = AppFrame::CAppManager::GetInstance();
  m_hWnd = manager.GetHWnd();
  AppFrame::IAppBase* app = manager.GetAppBase();
  m_pWindow = app ? app->GetWindow() : nullptr;
  manager.AddWinMsgHook(this);
}

CMouseWin32API::~CMouseWin32API() { AppFrame::CAppManager::GetInstance().RemoveWinMsgHook(this); }

LRESULT CMouseWin32API::OnWinMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  auto press = [this](int b) {
    if (!m_Held[b]) m_PressedSinceUpdate[b] = true;
    m_Held[b] = true;
  };
  switch (message) {
    case WM_LBUTTONDOWN: press(0); break;
    case WM_RBUTTONDOWN: press(1); break;
    case WM_MBUTTONDOWN: press(2); break;
    case WM_LBUTTONUP:
    case WM_NCLBUTTONUP: m_Held[0] = false; break;
    case WM_RBUTTONUP:
    case WM_NCRBUTTONUP: m_Held[1] = false; break;
    case WM_MBUTTONUP:
    case WM_NCMBUTTONUP: m_Held[2] = false; break;
    case WM_MOUSEWHEEL:
      // Whole notches only, truncated toward zero; away from the user counts negative.
      m_WheelAccumulator += static_cast<SHORT>(HIWORD(wParam)) / -WHEEL_DELTA;
      break;
    default:
      break;
  }
  return 0;
}

void CMouseWin32API::ClearAll() {
  std::memset(m_Down, 0, sizeof m_Down);
  std::memset(m_Held, 0, sizeof m_Held);
  std::memset(m_PressedSinceUpdate, 0, sizeof m_PressedSinceUpdate);
  m_Wheel = m_WheelAccumulator = 0;
  m_Index = 0;
}

bool CMouseWin32API::Update() {
  m_Disable.Countdown();
  if (m_pWindow && !m_pWindow->IsActive()) {
    ClearAll();
    return true;
  }
  m_Index ^= 1;
  m_Wheel = m_WheelAccumulator;
  m_WheelAccumulator = 0;
  for (int b = 0; b < 3; ++b) {
    m_Down[m_Index][b] = m_Held[b] || m_PressedSinceUpdate[b];
    m_PressedSinceUpdate[b] = false;
  }
  if (m_hWnd) {
    RECT client{};
    POINT p{};
    GetClientRect(m_hWnd, &client);
    GetCursorPos(&p);
    ScreenToClient(m_hWnd, &p);
    // A cursor outside the client area lets go of everything, without a release report.
    if (p.x < 0 || p.x >= client.right || p.y < 0 || p.y >= client.bottom) ClearAll();
  }
  return true;
}

int CMouseWin32API::ButtonOf(int code) {
  switch (code) {
    case kLeft: return 0;
    case kRight: return 1;
    case kMiddle: return 2;
    default: return -1;
  }
}

bool CMouseWin32API::IsDown(int code) {
  const int b = ButtonOf(code);
  return b >= 0 && Down(m_Index, b);
}

bool CMouseWin32API::IsPressed(int code) {
  const int b = ButtonOf(code);
  return b >= 0 && Down(m_Index, b) && !Down(m_Index ^ 1, b);
}

bool CMouseWin32API::IsReleased(int code) {
  const int b = ButtonOf(code);
  return b >= 0 && !Down(m_Index, b) && Down(m_Index ^ 1, b);
}

bool CMouseWin32API::Windowed() const { return m_hWnd && !(m_pWindow && m_pWindow->IsFullScreen()); }

void CMouseWin32API::GetPos(POINT& point) {
  point = POINT{0, 0};
  GetCursorPos(&point);
  if (Windowed()) ScreenToClient(m_hWnd, &point);
}

void CMouseWin32API::GetPos(int& x, int& y) {
  POINT p;
  GetPos(p);
  x = p.x;
  y = p.y;
}

void CMouseWin32API::SetPos(const POINT& point) {
  POINT p = point;
  if (Windowed()) ClientToScreen(m_hWnd, &p);
  SetCursorPos(p.x, p.y);
}

void CMouseWin32API::SetPos(int x, int y) { SetPos(POINT{x, y}); }

void CMouseWin32API::DisableForTime(DWORD ms) {
  if (ms) ClearAll();
  m_Disable.ForTime(ms);
}

void CMouseWin32API::DisableForFrames(DWORD frames) {
  if (frames) ClearAll();
  m_Disable.ForFrames(frames);
}

}  // namespace VuskGameSDK4th::Base::Input
