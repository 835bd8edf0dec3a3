#include "base/appframe/window_info.h"

#include "base/appframe/app_initializer.h"
#include "platform/win_dc.h"

namespace VuskGameSDK4th::Base::AppFrame {

CWindowInfo::CWindowInfo() {
  m_WndClass.cbSize = sizeof(WNDCLASSEXA);
  m_WndClass.hInstance = CAppInitializer::GetInstanceHandle();
  m_WndClass.hIcon = LoadIconA(nullptr, IDI_WINLOGO);
  m_WndClass.hCursor = LoadCursorA(nullptr, IDC_ARROW);
  m_WndClass.hbrBackground = reinterpret_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
  m_ClassName = "Application";
  m_Title = "Application";
  m_Style = WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
  m_Width = 800;
  m_Height = 600;
  m_bCenter = true;
  m_bClientSize = true;
}

void CWindowInfo::Clear() {
  m_WndClass = WNDCLASSEXA{};
  m_ClassName.clear();
  m_MenuName.clear();
  m_Title.clear();
  m_Style = m_ExStyle = 0;
  m_X = m_Y = m_Width = m_Height = 0;
  m_hParent = nullptr;
  m_bCenter = m_bClientSize = m_bSetFocus = false;
  m_hMenu = nullptr;
}

WNDCLASSEXA CWindowInfo::GetWndClass() const {
  WNDCLASSEXA wc = m_WndClass;
  wc.cbSize = sizeof(WNDCLASSEXA);
  wc.lpszClassName = m_ClassName.c_str();
  wc.lpszMenuName = m_MenuName.empty() ? nullptr : m_MenuName.c_str();
  return wc;
}

}  // namespace VuskGameSDK4th::Base::AppFrame
