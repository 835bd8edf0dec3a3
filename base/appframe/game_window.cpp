#include "base/appframe/game_window.h"

#include "platform/win_dc.h"

namespace VuskGameSDK4th::Base::AppFrame {

CGameWindow::~CGameWindow() { Destroy(); }

bool CGameWindow::Create(CWindowInfo& info) {
  // An old window goes first; the base class's own Destroy then finds none and keeps the flag, so the
  // first erase of the new window (also one sent while it is being made) is passed on.
  Destroy();
  m_bFirstErase = true;
  if (!CWindow::Create(info)) return false;
  m_bWindowActive = true;
  return true;
}

void CGameWindow::Destroy() {
  Thread::CCriticalLock lock(&m_Lock);
  const bool hadWindow = m_hWnd != nullptr;
  HideMenuBar();
  m_hMenuBar = nullptr;
  m_bMenuBarActive = false;
  CWindow::Destroy();
  m_bMinimizedFromFullScreen = false;
  m_ReturnBpp = 0;
  if (hadWindow) m_bFirstErase = false;
  m_bWindowActive = false;
}

bool CGameWindow::IsActive() {
  if (IsFullScreen()) {
    HWND active = GetActiveWindow();
    return (m_hWnd && active == m_hWnd) || (m_hMenuBar && active == m_hMenuBar);
  }
  return m_bWindowActive;
}

int CGameWindow::DesktopBits() {
  HDC dc = GetDC(nullptr);
  const int bits = GetDeviceCaps(dc, BITSPIXEL);
  ReleaseDC(nullptr, dc);
  return bits;
}

void CGameWindow::FillBlack() {
  if (!m_hWnd) return;
  HDC dc = GetDC(m_hWnd);
  HGDIOBJ old = SelectObject(dc, GetStockObject(BLACK_BRUSH));
  // The kept client size, whatever it is (a fixed 800 x 600 would leave larger windows partly stale).
  PatBlt(dc, 0, 0, m_Info.m_Width, m_Info.m_Height, PATCOPY);
  SelectObject(dc, old);
  ReleaseDC(m_hWnd, dc);
}

bool CGameWindow::SetFullScreen(int bits) {
  if (!m_pChanger) return false;
  m_bSwitching = true;
  bool ok = true;
  if (bits) {
    if (!m_hWnd) {
      m_bSwitching = false;
      return false;
    }
    ::SetMenu(m_hWnd, nullptr);
    SetWindowLongA(m_hWnd, GWL_STYLE, static_cast<LONG>(WS_POPUP | WS_VISIBLE | WS_SYSMENU | WS_MINIMIZEBOX));
    SetWindowLongA(m_hWnd, GWL_EXSTYLE, 0);
    SetWindowPos(m_hWnd, nullptr, 0, 0, m_Info.m_Width, m_Info.m_Height, SWP_FRAMECHANGED);
    if (!m_pChanger->ChangeDisplay(m_Info.m_Width, m_Info.m_Height, bits)) {
      m_bSwitching = false;
      SetFullScreen(0);
      return false;
    }
    FillBlack();
    BringWindowToTop(m_hWnd);
  } else {
    if (!IsFullScreen()) {
      m_bSwitching = false;
      return true;
    }
    const bool iconic = m_hWnd && ::IsIconic(m_hWnd);
    if (m_hWnd) ShowWindow(m_hWnd, SW_HIDE);
    HideMenuBar();
    ok = m_pChanger->Reset();
    if (ok && m_hWnd) {
      ShowWindow(m_hWnd, SW_HIDE);
      ShowWindow(m_hWnd, SW_SHOWNORMAL);
      RestoreWindowedFrame(iconic);
      FillBlack();
    }
  }
  m_bSwitching = false;
  if (!ok) return false;
  m_FullScreenBpp = bits;
  if (m_hWnd) InvalidateRect(m_hWnd, nullptr, FALSE);
  OnDisplayModeChanged(GetFullScreenBpp());
  return true;
}

LRESULT CGameWindow::WndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (m_hMenuBar && hwnd == m_hMenuBar) return MenuBarMessage(hwnd, message, wParam, lParam);
  if (const LRESULT result = OwnMessage(hwnd, message, wParam, lParam)) return result;
  if (const LRESULT result = OnMessage(hwnd, message, wParam, lParam)) return result;
  // Maximising is the switch to full screen; the default procedure must never grow the window instead.
  const bool callDefault = !(message == WM_SYSCOMMAND && (wParam & 0xFFF0) == SC_MAXIMIZE);
  return m_HookList.Dispatch(hwnd, message, wParam, lParam, m_pPrevProc, callDefault);
}

LRESULT CGameWindow::OwnMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_ACTIVATE:
      m_bWindowActive = LOWORD(wParam) != WA_INACTIVE;
      return 0;
    case WM_ERASEBKGND:
      if (m_bFirstErase) {
        m_bFirstErase = false;
        return 0;
      }
      return 1;
    case WM_ACTIVATEAPP:
      if (!m_bSwitching && !IsActive() && IsFullScreen() && m_pChanger && m_pChanger->GetKind() == 1)
        SetFullScreen(0);
      return 0;
    case WM_SYSCOMMAND:
      switch (wParam & 0xFFF0) {
        case SC_MINIMIZE:
          if (!IsFullScreen()) return 0;
          m_ReturnBpp = GetFullScreenBpp();
          m_bMinimizedFromFullScreen = true;
          ShowWindow(m_hWnd, SW_MINIMIZE);
          SetFullScreen(0);
          ShowWindow(m_hWnd, SW_MINIMIZE);
          return 1;
        case SC_MAXIMIZE: {
          if (IsFullScreen()) return 0;
          bool switched;
          if (m_bMinimizedFromFullScreen) {
            m_bMinimizedFromFullScreen = false;
            ShowWindow(m_hWnd, SW_SHOWMAXIMIZED);
            switched = SetFullScreen(m_ReturnBpp);
          } else {
            if (::IsIconic(m_hWnd)) ShowWindow(m_hWnd, SW_SHOWMAXIMIZED);
            switched = SetFullScreen(DesktopBits());
          }
          return switched ? 1 : 0;
        }
        case SC_RESTORE:
          if (IsFullScreen()) {
            if (::IsIconic(m_hWnd)) return 0;
            SetFullScreen(0);
            return 1;
          }
          if (!m_bMinimizedFromFullScreen) return 0;
          m_bMinimizedFromFullScreen = false;
          ShowWindow(m_hWnd, SW_SHOWMAXIMIZED);
          SetFullScreen(m_ReturnBpp);
          return 1;
        case SC_KEYMENU:
          return IsFullScreen() && !m_bMenuBarShown ? 1 : 0;
        default:
          return 0;
      }
    case WM_MOUSEMOVE:
      if (IsFullScreen()) {
        const int y = static_cast<SHORT>(HIWORD(lParam));
        if (m_bMenuBarShown && y >= m_MenuBarHeight)
          HideMenuBar();
        else if (!m_bMenuBarShown && y == 0)
          ShowMenuBar();
      }
      return 0;
    default:
      return 0;
  }
}

LRESULT CGameWindow::MenuBarMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_ACTIVATE:
      m_bMenuBarActive = LOWORD(wParam) != WA_INACTIVE;
      return 0;
    case WM_ERASEBKGND:
      return 1;
    case WM_CLOSE:
    case WM_COMMAND:
    case WM_SYSCOMMAND:
    case WM_MOUSEMOVE:
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP:
    case WM_MBUTTONDOWN:
    case WM_MBUTTONUP:
    case WM_MOUSEWHEEL:
    case WM_NCLBUTTONUP:
    case WM_NCRBUTTONUP:
    case WM_NCMBUTTONUP:
      SendMessageA(m_hWnd, message, wParam, lParam);
      return 1;
    default:
      return DefWindowProcA(hwnd, message, wParam, lParam);
  }
}

void CGameWindow::ShowMenuBar() {
  if (!m_hMenuBar) CreateMenuBar();
  if (!m_hMenuBar) return;
  ShowWindow(m_hMenuBar, SW_SHOW);
  BringWindowToTop(m_hMenuBar);
  m_bMenuBarShown = true;
}

void CGameWindow::CreateMenuBar() {
  if (m_hMenuBar) {
    HWND old = m_hMenuBar;
    m_hMenuBar = nullptr;
    SetWindowLongA(old, GWL_USERDATA, 0);  // its last messages are not the game window's
    DestroyWindow(old);
  }
  const DWORD style = (m_Info.m_Style & ~WS_VISIBLE) | WS_MAXIMIZE;
  RECT r{0, 0, m_Info.m_Width, 0};
  AdjustWindowRectEx(&r, style, m_hMenu != nullptr, WS_EX_TOPMOST);
  m_MenuBarWidth = m_Info.m_Width;
  m_MenuBarHeight = r.bottom - r.top;
  HWND bar = CreateWindowExA(WS_EX_TOPMOST, m_Info.m_ClassName.c_str(), m_Info.m_Title.c_str(), style, 0, 0,
                             m_MenuBarWidth, m_MenuBarHeight, m_hWnd, nullptr, m_Info.m_WndClass.hInstance, nullptr);
  if (!bar) {
    m_MenuBarWidth = m_MenuBarHeight = 0;
    m_bMenuBarActive = false;
    return;
  }
  SetWindowPos(bar, nullptr, 0, 0, m_MenuBarWidth, m_MenuBarHeight, SWP_NOMOVE | SWP_NOZORDER);
  DeleteMenu(GetSystemMenu(bar, FALSE), static_cast<UINT>(SC_MOVE), MF_BYCOMMAND);
  if (m_hMenu) ::SetMenu(bar, m_hMenu);
  m_hMenuBar = bar;
  SetWindowLongA(bar, GWL_USERDATA, reinterpret_cast<LONG_PTR>(static_cast<IWindow*>(this)));
  m_bMenuBarActive = true;
}

void CGameWindow::HideMenuBar() {
  if (m_hMenuBar) {
    HWND bar = m_hMenuBar;
    m_hMenuBar = nullptr;
    m_bMenuBarActive = false;
    SetWindowLongA(bar, GWL_USERDATA, 0);  // its last messages are not the game window's
    DestroyWindow(bar);
    if (m_hWnd) {
      SetActiveWindow(m_hWnd);
      BringWindowToTop(m_hWnd);
    }
  }
  m_bMenuBarShown = false;
}

}  // namespace VuskGameSDK4th::Base::AppFrame
