#pragma once
// The keyboard, mouse, window and application a script frame runs with outside the program (tests, fuzz
// targets): input set by the caller, a window that is always active, an application that counts its quits.

#include <set>
#include <string>
#include <vector>

#include "base/appframe/app_base.h"
#include "base/appframe/testing/app_stub.h"
#include "base/appframe/window.h"
#include "base/input/key_base.h"
#include "base/input/mouse.h"

namespace scriptframetest {

namespace in = VuskGameSDK4th::Base::Input;
namespace af = VuskGameSDK4th::Base::AppFrame;

inline HWND const kFrameWindow = reinterpret_cast<HWND>(static_cast<intptr_t>(0x5353));

class FixtureKeys : public in::IKeyBase {
 public:
  bool Update() override { return true; }
  bool IsDown(int code) override { return now.count(code) != 0; }
  bool IsPressed(int code) override { return now.count(code) != 0 && before.count(code) == 0; }
  bool IsReleased(int code) override { return now.count(code) == 0 && before.count(code) != 0; }
  std::set<int> now, before;
};

class FixtureMouse : public in::IMouse {
 public:
  bool Update() override { return true; }
  bool IsDown(int) override { return false; }
  bool IsPressed(int) override { return false; }
  bool IsReleased(int) override { return false; }
  void SetPos(int px, int py) override { x = px, y = py; }
  void SetPos(const POINT& p) override { SetPos(p.x, p.y); }
  void GetPos(POINT& p) override { p = {x, y}; }
  void GetPos(int& px, int& py) override { px = x, py = y; }
  bool IsDownLeft() override { return false; }
  bool IsDownRight() override { return false; }
  bool IsDownMiddle() override { return false; }
  bool IsPressedLeft() override { return false; }
  bool IsPressedRight() override { return false; }
  bool IsPressedMiddle() override { return false; }
  bool IsReleasedLeft() override { return false; }
  bool IsReleasedRight() override { return false; }
  bool IsReleasedMiddle() override { return false; }
  int GetWheel() override { return 0; }
  void DisableForTime(DWORD) override {}
  /// Counted, so a test sees how long a scene holds the mouse off.
  void DisableForFrames(DWORD frames) override { disabledFrames += static_cast<int>(frames); }
  bool IsDisabled() override { return false; }
  bool IsValid() override { return true; }
  int x = -9999, y = -9999;
  int disabledFrames = 0;
};

class FixtureWindow : public af::IWindow {
 public:
  bool Create(af::CWindowInfo&) override { return true; }
  void Destroy() override {}
  bool AnimateShow(DWORD) override { return true; }
  bool Show() override { return true; }
  bool AnimateHide(DWORD) override { return true; }
  bool Hide() override { return true; }
  bool SetStyle(DWORD) override { return true; }
  bool SetExStyle(DWORD) override { return true; }
  bool Move(int, int) override { return true; }
  bool SetClientSize(int, int) override { return true; }
  bool SetWindowSize(int, int) override { return true; }
  bool SetTitle(const char*) override { return true; }
  std::string GetTitle() override { return ""; }
  bool ApplyStyle() override { return true; }
  bool ApplyExStyle() override { return true; }
  bool ApplyPosition() override { return true; }
  bool ApplyClientSize() override { return true; }
  HWND GetHWnd() override { return kFrameWindow; }
  SIZE GetInfoSize() override { return {800, 600}; }
  bool IsActive() override { return true; }
  bool IsIconic() override { return false; }
  bool HasMenu() override { return false; }
  bool SetFocus() override { return true; }
  af::CIME* GetIME() override { return nullptr; }
  void AddHook(af::IWinMsgHook*) override {}
  void RemoveHook(af::IWinMsgHook*) override {}
  LRESULT WndProc(HWND, UINT, WPARAM, LPARAM) override { return 0; }
  bool SetFullScreen(int bits) override {
    switches.push_back(bits);
    bpp = bits;
    return true;
  }
  bool IsFullScreenSupported(int) override { return true; }
  void SelectChanger(int) override {}
  bool IsFullScreen() override { return bpp != 0; }
  int GetFullScreenBpp() override { return bpp; }
  int bpp = 0;
  std::vector<int> switches;
};

/// The stand-in application with the frame's window of its own (what the base class's window points to).
class FixtureApp : public appframetest::StubApp {
 public:
  FixtureApp() { StubApp::window = &window; }
  FixtureWindow window;
};

}  // namespace scriptframetest
