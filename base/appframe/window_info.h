#pragma once
// The creation parameters of a window object.

#include <string>

#include "platform/win_user.h"

namespace VuskGameSDK4th::Base::AppFrame {

class CWindowInfo {
 public:
  /// The defaults: class "Application" (instance of the start-up object, icon IDI_WINLOGO, cursor
  /// IDC_ARROW, black background, no menu), title "Application", a visible popup with caption, system menu
  /// and minimise box, 800 x 600 client pixels centred on the screen.
  CWindowInfo();
  virtual ~CWindowInfo() = default;
  CWindowInfo(const CWindowInfo&) = default;
  CWindowInfo& operator=(const CWindowInfo&) = default;

  /// Every field zero or empty.
  void Clear();
  /// The class description with its name pointers set (valid while this object lives unchanged).
  WNDCLASSEXA GetWndClass() const;

  WNDCLASSEXA m_WndClass{};  // name fields unused: see m_ClassName and m_MenuName
  std::string m_ClassName;
  std::string m_MenuName;
  std::string m_Title;
  DWORD m_Style = 0;
  DWORD m_ExStyle = 0;
  int m_X = 0;
  int m_Y = 0;
  int m_Width = 0;
  int m_Height = 0;
  HWND m_hParent = nullptr;
  bool m_bCenter = false;
  bool m_bClientSize = false;
  bool m_bSetFocus = false;
  /// A menu handle, or for a system control class its identifier.
  HMENU m_hMenu = nullptr;
};

}  // namespace VuskGameSDK4th::Base::AppFrame
