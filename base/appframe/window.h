#pragma once
// The window object: one top-level window owned by an application thread, its message hooks and its
// full-screen switching.

#include <memory>
#include <string>

#include "base/appframe/change_display.h"
#include "base/appframe/ime.h"
#include "base/appframe/win_msg_hook_list.h"
#include "base/appframe/window_info.h"
#include "base/thread/critical_section.h"
#include "platform/win_user.h"

namespace VuskGameSDK4th::Base::AppFrame {

class IWindow {
 public:
  /// Writes the computed position back into `info` when it asks for centring.
  virtual bool Create(CWindowInfo& info) = 0;
  virtual void Destroy() = 0;
  virtual bool AnimateShow(DWORD ms) = 0;
  virtual bool Show() = 0;
  virtual bool AnimateHide(DWORD ms) = 0;
  virtual bool Hide() = 0;
  virtual bool SetStyle(DWORD style) = 0;
  virtual bool SetExStyle(DWORD exStyle) = 0;
  virtual bool Move(int x, int y) = 0;
  virtual bool SetClientSize(int width, int height) = 0;
  virtual bool SetWindowSize(int width, int height) = 0;
  virtual bool SetTitle(const char* title) = 0;
  virtual std::string GetTitle() = 0;
  virtual bool ApplyStyle() = 0;
  virtual bool ApplyExStyle() = 0;
  virtual bool ApplyPosition() = 0;
  virtual bool ApplyClientSize() = 0;
  virtual HWND GetHWnd() = 0;
  /// The kept width and height of the creation information.
  virtual SIZE GetInfoSize() = 0;
  virtual bool IsActive() = 0;
  virtual bool IsIconic() = 0;
  virtual bool HasMenu() = 0;
  virtual bool SetFocus() = 0;
  virtual CIME* GetIME() = 0;
  virtual void AddHook(IWinMsgHook* hook) = 0;
  virtual void RemoveHook(IWinMsgHook* hook) = 0;
  virtual LRESULT WndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) = 0;
  /// 0 bits per pixel: windowed.
  virtual bool SetFullScreen(int bits) = 0;
  virtual bool IsFullScreenSupported(int bits) = 0;
  virtual void SelectChanger(int kind) = 0;
  virtual bool IsFullScreen() = 0;
  virtual int GetFullScreenBpp() = 0;
  virtual ~IWindow() = default;
};

/// The plain window (the debug window uses it). Every operation on the window runs on the thread that
/// created it; Create and Destroy are serialised by the window lock.
class CWindow : public IWindow {
 public:
  /// Creates the Win32-API display changer; the information starts cleared.
  CWindow();
  ~CWindow() override;
  CWindow(const CWindow&) = delete;
  CWindow& operator=(const CWindow&) = delete;

  bool Create(CWindowInfo& info) override;
  void Destroy() override;
  bool AnimateShow(DWORD ms) override;
  bool Show() override;
  bool AnimateHide(DWORD ms) override;
  bool Hide() override;
  bool SetStyle(DWORD style) override;
  bool SetExStyle(DWORD exStyle) override;
  bool Move(int x, int y) override;
  bool SetClientSize(int width, int height) override;
  bool SetWindowSize(int width, int height) override;
  bool SetTitle(const char* title) override;
  std::string GetTitle() override;
  bool ApplyStyle() override;
  bool ApplyExStyle() override;
  bool ApplyPosition() override;
  bool ApplyClientSize() override;
  HWND GetHWnd() override { return m_hWnd; }
  SIZE GetInfoSize() override { return SIZE{m_Info.m_Width, m_Info.m_Height}; }
  bool IsActive() override;
  bool IsIconic() override;
  bool HasMenu() override { return !m_Info.m_MenuName.empty(); }
  bool SetFocus() override;
  CIME* GetIME() override { return m_pIME.get(); }
  void AddHook(IWinMsgHook* hook) override { m_HookList.Add(hook); }
  void RemoveHook(IWinMsgHook* hook) override { m_HookList.Remove(hook); }
  /// OnMessage first; unless it handled the message, the hooks and then the default procedure.
  LRESULT WndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) override;
  bool SetFullScreen(int bits) override;
  /// True when the changer supports both 640 x 480 and 800 x 600 at that depth.
  bool IsFullScreenSupported(int bits) override;
  /// 1: the DirectDraw changer; anything else: the Win32-API one.
  void SelectChanger(int kind) override { CreateChanger(kind); }
  bool IsFullScreen() override { return m_pChanger && m_pChanger->IsChanged(); }
  int GetFullScreenBpp() override { return m_FullScreenBpp; }

  virtual LRESULT OnMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) { return 0; }
  virtual void CreateChanger(int kind);
  virtual void DeleteChanger();

 protected:
  /// The one procedure of every window class the objects register: finds the object in the window's user
  /// data (DefWindowProcA before it is stored) and calls its WndProc.
  static LRESULT SharedWndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
  /// The outer rectangle of the kept client size, style, menu and extended style, centred or at the kept
  /// position.
  RECT KeptWindowRect();
  /// Back from full screen: the kept menu, styles, position and size, minimised again if it was.
  void RestoreWindowedFrame(bool iconic);
  bool HasAttachedMenu();

  HWND m_hWnd = nullptr;
  CWindowInfo m_Info;
  std::unique_ptr<CIME> m_pIME;
  CWinMsgHookList m_HookList;
  WNDPROC m_pPrevProc = nullptr;
  std::unique_ptr<IChangeDisplay> m_pChanger;
  int m_FullScreenBpp = 0;
  HMENU m_hMenu = nullptr;
  Thread::CCriticalSection m_Lock;
};

}  // namespace VuskGameSDK4th::Base::AppFrame
