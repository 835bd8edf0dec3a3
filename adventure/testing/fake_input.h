#pragma once
// Keys and a mouse whose state a test sets for the next frame.

#include <set>

#include "base/input/testing/fake_mouse.h"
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

/// The shared test mouse; the talk tests turn only its wheel.
using inputtest::FakeMouse;

/// Virtual keys 0 to 4 bound to the codes 0 to 4 of one fake device.
inline void BindTalkKeys(VuskGameSDK4th::Base::Input::CVirtualKey& keys, FakeKeys& device) {
  for (int n = 0; n <= 4; ++n) keys.Bind(n, &device, n);
}

}  // namespace adventuretest
