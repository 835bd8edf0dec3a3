#pragma once
// The window object: one top-level window owned by an application thread, its message hooks and its
// full-screen switching.

#include <string>

#include "base/appframe/win_msg_hook.h"
#include "platform/win_user.h"

namespace VuskGameSDK4th::Base::AppFrame {

class CWindowInfo;
class CIME;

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

}  // namespace VuskGameSDK4th::Base::AppFrame
