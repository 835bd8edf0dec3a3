#pragma once
// A window object for tests: no platform window behind it unless the test gives one its handle, a hook list
// its procedure runs, activation and minimising as the test sets them, and full-screen switches recorded.

#include <string>
#include <vector>

#include "base/appframe/win_msg_hook_list.h"
#include "base/appframe/window.h"

namespace appframetest {

class FakeWindow : public VuskGameSDK4th::Base::AppFrame::IWindow {
 public:
  bool Create(VuskGameSDK4th::Base::AppFrame::CWindowInfo&) override { return answer; }
  void Destroy() override {}
  bool AnimateShow(DWORD) override { return answer; }
  bool Show() override { return answer; }
  bool AnimateHide(DWORD) override { return answer; }
  bool Hide() override { return answer; }
  bool SetStyle(DWORD) override { return answer; }
  bool SetExStyle(DWORD) override { return answer; }
  bool Move(int, int) override { return answer; }
  bool SetClientSize(int, int) override { return answer; }
  bool SetWindowSize(int, int) override { return answer; }
  bool SetTitle(const char*) override { return answer; }
  std::string GetTitle() override { return ""; }
  bool ApplyStyle() override { return answer; }
  bool ApplyExStyle() override { return answer; }
  bool ApplyPosition() override { return answer; }
  bool ApplyClientSize() override { return answer; }
  HWND GetHWnd() override { return hwnd; }
  SIZE GetInfoSize() override { return size; }
  /// Active unless the test says otherwise or minimises it.
  bool IsActive() override { return active && !iconic; }
  bool IsIconic() override { return iconic; }
  bool HasMenu() override { return false; }
  bool SetFocus() override { return answer; }
  VuskGameSDK4th::Base::AppFrame::CIME* GetIME() override { return nullptr; }
  void AddHook(VuskGameSDK4th::Base::AppFrame::IWinMsgHook* hook) override { hooks.Add(hook); }
  void RemoveHook(VuskGameSDK4th::Base::AppFrame::IWinMsgHook* hook) override { hooks.Remove(hook); }
  /// The hooks in turn, as the game window's procedure runs them; 0 when none takes the message.
  LRESULT WndProc(HWND h, UINT m, WPARAM w, LPARAM l) override { return hooks.Dispatch(h, m, w, l, nullptr, false); }
  bool SetFullScreen(int bits) override {
    switches.push_back(bits);
    bpp = bits;
    return answer;
  }
  bool IsFullScreenSupported(int) override { return answer; }
  void SelectChanger(int) override {}
  bool IsFullScreen() override { return bpp != 0; }
  int GetFullScreenBpp() override { return bpp; }

  /// What the window operations (creating, showing, moving, styling, focusing, switching) answer.
  bool answer = false;
  HWND hwnd = nullptr;
  SIZE size{800, 600};
  bool active = true;
  bool iconic = false;
  VuskGameSDK4th::Base::AppFrame::CWinMsgHookList hooks;
  /// Full-screen depth, 0 windowed; and every depth switched to, in order.
  int bpp = 0;
  std::vector<int> switches;
};

}  // namespace appframetest
