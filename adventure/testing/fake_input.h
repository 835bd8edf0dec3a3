#pragma once
// Keys and a mouse whose state a test sets for the next frame.

#include <set>

#include "base/input/mouse.h"
#include "base/input/virtual_key.h"

namespace adventuretest {

/// A device whose codes are down or pressed as the test says.
class FakeKeys : public VuskGameSDK4th::Base::Input::IKeyBase {
 public:
  bool Update() override { return true; }
  bool IsDown(int code) override { return down.count(code) != 0; }
  bool IsPressed(int code) override { return pressed.count(code) != 0; }
  bool IsReleased(int) override { return false; }
  void Clear() {
    down.clear();
    pressed.clear();
  }

  std::set<int> down;
  std::set<int> pressed;
};

/// A mouse that only has a wheel.
class FakeMouse : public VuskGameSDK4th::Base::Input::IMouse {
 public:
  bool Update() override { return true; }
  bool IsDown(int) override { return false; }
  bool IsPressed(int) override { return false; }
  bool IsReleased(int) override { return false; }
  void SetPos(int, int) override {}
  void SetPos(const POINT&) override {}
  void GetPos(POINT& point) override { point = POINT{0, 0}; }
  void GetPos(int& x, int& y) override { x = y = 0; }
  bool IsDownLeft() override { return false; }
  bool IsDownRight() override { return false; }
  bool IsDownMiddle() override { return false; }
  bool IsPressedLeft() override { return false; }
  bool IsPressedRight() override { return false; }
  bool IsPressedMiddle() override { return false; }
  bool IsReleasedLeft() override { return false; }
  bool IsReleasedRight() override { return false; }
  bool IsReleasedMiddle() override { return false; }
  int GetWheel() override { return wheel; }
  void DisableForTime(DWORD) override {}
  void DisableForFrames(DWORD) override {}
  bool IsDisabled() override { return false; }
  bool IsValid() override { return true; }

  int wheel = 0;
};

/// Virtual keys 0 to 4 bound to the codes 0 to 4 of one fake device.
inline void BindTalkKeys(VuskGameSDK4th::Base::Input::CVirtualKey& keys, FakeKeys& device) {
  for (int n = 0; n <= 4; ++n) keys.Bind(n, &device, n);
}

}  // namespace adventuretest
