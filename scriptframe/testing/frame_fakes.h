#pragma once
// The keyboard, mouse, window and application a script frame runs with outside the program (tests, fuzz
// targets): input set by the caller, a window that is always active, an application that counts its quits.

#include <set>
#include <string>
#include <vector>

#include "base/appframe/app_base.h"
#include "base/appframe/testing/app_stub.h"
#include "base/appframe/testing/fake_window.h"
#include "base/appframe/window.h"
#include "base/input/key_base.h"
#include "base/input/testing/fake_mouse.h"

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

/// The shared test mouse, starting away from every button.
class FixtureMouse : public inputtest::FakeMouse {
 public:
  FixtureMouse() { x = y = -9999; }
};

/// The shared test window as the frame's: always active, every operation succeeding.
class FixtureWindow : public appframetest::FakeWindow {
 public:
  FixtureWindow() {
    answer = true;
    hwnd = kFrameWindow;
  }
};

/// The stand-in application with the frame's window of its own (what the base class's window points to).
class FixtureApp : public appframetest::StubApp {
 public:
  FixtureApp() { StubApp::window = &window; }
  FixtureWindow window;
};

}  // namespace scriptframetest
