#include "base/appframe/window.h"

#include <cstring>

#include "base/appframe/change_display_ddraw.h"
#include "base/appframe/change_display_win32_api.h"
#include "base/auxiliary/system_functions.h"

namespace VuskGameSDK4th::Base::AppFrame {
namespace {

// The system control classes are used as they are and subclassed after creation (exact, case-sensitive
// names: "ListBox" is an application class of its own).
bool IsSystemClass(const std::string& name) {
  for (const char* system : {"BUTTON", "COMBOBOX", "EDIT", "LISTBOX", "MDICLIENT", "SCROLLBAR", "STATIC"})
    if (name == system) return true;
  return false;
}

}  // namespace

CWindow::CWindow() {
  CreateChanger(0);
  m_Info.Clear();
}

CWindow::~CWindow() {
  Destroy();
  DeleteChanger();
}

LRESULT CWindow::SharedWndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* self = reinterpret_cast<IWindow*>(GetWindowLongA(hwnd, GWL_USERDATA));
  if (!self) return DefWindowProcA(hwnd, message, wParam, lParam);
  return self->WndProc(hwnd, message, wParam, lParam);
}

bool CWindow::Create(CWindowInfo& info) {
  Thread::CCriticalLock lock(&m_Lock);
  Destroy();
  info.m_WndClass.lpfnWndProc = SharedWndProc;
  const bool menuName = !info.m_MenuName.empty();
  int width = info.m_Width, height = info.m_Height;
  if (info.m_bClientSize) {
    RECT r{0, 0, width, height};
    AdjustWindowRectEx(&r, info.m_Style, menuName, info.m_ExStyle);
    width = r.right - r.left;
    height = r.bottom - r.top;
  }
  if (info.m_bCenter) {
    info.m_X = (GetSystemMetrics(SM_CXSCREEN) - width) / 2;
    info.m_Y = (GetSystemMetrics(SM_CYSCREEN) - height) / 2;
  }
  const bool system = IsSystemClass(info.m_ClassName);
  HINSTANCE instance = info.m_WndClass.hInstance;
  if (!system) {
    WNDCLASSEXA existing{};
    if (!GetClassInfoExA(instance, info.m_ClassName.c_str(), &existing)) {
      WNDCLASSEXA wc = info.GetWndClass();
      wc.lpszMenuName = nullptr;  // the menu is loaded and attached per window
      if (!RegisterClassExA(&wc)) {
        Destroy();
        return false;
      }
    }
  }
  m_hWnd = CreateWindowExA(info.m_ExStyle, info.m_ClassName.c_str(), info.m_Title.c_str(), info.m_Style & ~WS_VISIBLE,
                           info.m_X, info.m_Y, width, height, info.m_hParent, system ? info.m_hMenu : nullptr, instance,
                           nullptr);
  if (!m_hWnd) {
    Destroy();
    return false;
  }
  m_Info = info;
  if (!system && menuName) {
    m_hMenu = LoadMenuA(instance, m_Info.m_MenuName.c_str());
    if (m_hMenu)
      ::SetMenu(m_hWnd, m_hMenu);
    else
      m_Info.m_MenuName.clear();
  }
  SetWindowLongA(m_hWnd, GWL_USERDATA, reinterpret_cast<LONG_PTR>(static_cast<IWindow*>(this)));
  if (m_Info.m_bSetFocus) SetFocus();
  m_pIME = std::make_unique<CIME>(m_hWnd);
  if (system)
    m_pPrevProc = reinterpret_cast<WNDPROC>(
        SetWindowLongA(m_hWnd, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(&CWindow::SharedWndProc)));
  if (m_Info.m_Style & WS_VISIBLE) {
    ShowWindow(m_hWnd, SW_SHOW);
    UpdateWindow(m_hWnd);
    BringWindowToTop(m_hWnd);
  }
  return true;
}

void CWindow::Destroy() {
  Thread::CCriticalLock lock(&m_Lock);
  SetFullScreen(0);
  if (m_hWnd) {
    m_pIME.reset();
    ::SetMenu(m_hWnd, nullptr);
    DestroyWindow(m_hWnd);
  }
  if (m_hMenu) DestroyMenu(m_hMenu);
  m_hWnd = nullptr;
  m_hMenu = nullptr;
  m_pPrevProc = nullptr;
  m_Info.Clear();
}

bool CWindow::Show() { return m_hWnd && (ShowWindow(m_hWnd, SW_SHOW), true); }
bool CWindow::Hide() { return m_hWnd && (ShowWindow(m_hWnd, SW_HIDE), true); }

bool CWindow::AnimateShow(DWORD ms) {
  if (!m_hWnd) return false;
  if (Auxiliary::GetOSVersion() > 7) return AnimateWindow(m_hWnd, ms, AW_BLEND | AW_ACTIVATE) != FALSE;
  return Show();
}

bool CWindow::AnimateHide(DWORD ms) {
  if (!m_hWnd) return false;
  if (Auxiliary::GetOSVersion() > 7) return AnimateWindow(m_hWnd, ms, AW_BLEND | AW_HIDE) != FALSE;
  return Hide();
}

bool CWindow::SetStyle(DWORD style) {
  if (!m_hWnd) return false;
  SetWindowLongA(m_hWnd, GWL_STYLE, static_cast<LONG>(style));
  return SetWindowPos(m_hWnd, nullptr, 0, 0, 0, 0, SWP_FRAMECHANGED | SWP_NOZORDER | SWP_NOMOVE | SWP_NOSIZE);
}

bool CWindow::SetExStyle(DWORD exStyle) {
  if (!m_hWnd) return false;
  SetWindowLongA(m_hWnd, GWL_EXSTYLE, static_cast<LONG>(exStyle));
  return SetWindowPos(m_hWnd, nullptr, 0, 0, 0, 0, SWP_FRAMECHANGED | SWP_NOZORDER | SWP_NOMOVE | SWP_NOSIZE);
}

bool CWindow::Move(int x, int y) {
  return m_hWnd && SetWindowPos(m_hWnd, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
}

bool CWindow::HasAttachedMenu() { return !m_Info.m_hParent && HasMenu() && GetMenu(m_hWnd); }

bool CWindow::SetClientSize(int width, int height) {
  if (!m_hWnd) return false;
  RECT r{0, 0, width, height};
  AdjustWindowRectEx(&r, static_cast<DWORD>(GetWindowLongA(m_hWnd, GWL_STYLE)), HasAttachedMenu(),
                     static_cast<DWORD>(GetWindowLongA(m_hWnd, GWL_EXSTYLE)));
  return SetWindowPos(m_hWnd, nullptr, 0, 0, r.right - r.left, r.bottom - r.top, SWP_NOMOVE | SWP_NOZORDER);
}

bool CWindow::SetWindowSize(int width, int height) {
  return m_hWnd && SetWindowPos(m_hWnd, nullptr, 0, 0, width, height, SWP_NOMOVE | SWP_NOZORDER);
}

bool CWindow::SetTitle(const char* title) { return m_hWnd && SetWindowTextA(m_hWnd, title); }

std::string CWindow::GetTitle() {
  char text[MAX_PATH] = {};
  if (!m_hWnd || GetWindowTextA(m_hWnd, text, sizeof text) <= 0) return "";
  return text;
}

bool CWindow::ApplyStyle() { return SetStyle(m_Info.m_Style); }
bool CWindow::ApplyExStyle() { return SetExStyle(m_Info.m_ExStyle); }

bool CWindow::ApplyPosition() {
  if (!m_hWnd) return false;
  if (!m_Info.m_bCenter) return Move(m_Info.m_X, m_Info.m_Y);
  RECT r{};
  GetWindowRect(m_hWnd, &r);
  return Move((GetSystemMetrics(SM_CXSCREEN) - (r.right - r.left)) / 2,
              (GetSystemMetrics(SM_CYSCREEN) - (r.bottom - r.top)) / 2);
}

bool CWindow::ApplyClientSize() { return SetClientSize(m_Info.m_Width, m_Info.m_Height); }

bool CWindow::IsActive() { return m_hWnd && GetActiveWindow() == m_hWnd && !::IsIconic(m_hWnd); }
bool CWindow::IsIconic() { return m_hWnd && ::IsIconic(m_hWnd); }
bool CWindow::SetFocus() { return m_hWnd && ::SetFocus(m_hWnd) != nullptr; }

LRESULT CWindow::WndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (const LRESULT result = OnMessage(hwnd, message, wParam, lParam)) return result;
  return m_HookList.Dispatch(hwnd, message, wParam, lParam, m_pPrevProc, true);
}

void CWindow::RestoreWindowedFrame(bool iconic) {
  const RECT r = KeptWindowRect();
  if (m_hMenu) ::SetMenu(m_hWnd, m_hMenu);
  SetWindowLongA(m_hWnd, GWL_STYLE, static_cast<LONG>(m_Info.m_Style));
  SetWindowLongA(m_hWnd, GWL_EXSTYLE, static_cast<LONG>(m_Info.m_ExStyle));
  SetWindowPos(m_hWnd, HWND_NOTOPMOST, r.left, r.top, r.right - r.left, r.bottom - r.top, SWP_FRAMECHANGED);
  if (iconic) ShowWindow(m_hWnd, SW_SHOWMINNOACTIVE);
}

RECT CWindow::KeptWindowRect() {
  RECT r{0, 0, m_Info.m_Width, m_Info.m_Height};
  AdjustWindowRectEx(&r, m_Info.m_Style, HasAttachedMenu() || (m_hMenu != nullptr), m_Info.m_ExStyle);
  const int width = r.right - r.left, height = r.bottom - r.top;
  int x = m_Info.m_X, y = m_Info.m_Y;
  if (m_Info.m_bCenter) {
    x = (GetSystemMetrics(SM_CXSCREEN) - width) / 2;
    y = (GetSystemMetrics(SM_CYSCREEN) - height) / 2;
  }
  return RECT{x, y, x + width, y + height};
}

bool CWindow::SetFullScreen(int bits) {
  if (!m_pChanger) return false;
  if (bits) {
    if (!m_hWnd) return false;
    ::SetMenu(m_hWnd, nullptr);
    SetWindowLongA(m_hWnd, GWL_STYLE, static_cast<LONG>(WS_POPUP | WS_VISIBLE | WS_SYSMENU | WS_MINIMIZEBOX));
    SetWindowLongA(m_hWnd, GWL_EXSTYLE, 0);
    SetWindowPos(m_hWnd, HWND_TOPMOST, 0, 0, m_Info.m_Width, m_Info.m_Height, SWP_FRAMECHANGED);
    if (!m_pChanger->ChangeDisplay(m_Info.m_Width, m_Info.m_Height, bits)) {
      SetFullScreen(0);
      return false;
    }
    BringWindowToTop(m_hWnd);
  } else {
    if (!IsFullScreen()) return true;
    const bool iconic = m_hWnd && ::IsIconic(m_hWnd);
    if (!m_pChanger->Reset()) return false;
    if (m_hWnd) {
      RestoreWindowedFrame(iconic);
    }
  }
  m_FullScreenBpp = bits;
  if (m_hWnd) InvalidateRect(m_hWnd, nullptr, FALSE);
  return true;
}

bool CWindow::IsFullScreenSupported(int bits) {
  return m_pChanger && m_pChanger->IsSupported(640, 480, bits) && m_pChanger->IsSupported(800, 600, bits);
}

void CWindow::CreateChanger(int kind) {
  DeleteChanger();
  if (kind == 1)
    m_pChanger = std::make_unique<CChangeDisplayDDraw>();
  else
    m_pChanger = std::make_unique<CChangeDisplayWin32API>();
}

void CWindow::DeleteChanger() { m_pChanger.reset(); }

}  // namespace VuskGameSDK4th::Base::AppFrame
