#pragma once
// A mouse whose position, buttons and wheel the test sets for the next frame, and which counts the frames it
// is told to hold itself off for.

#include "base/input/mouse.h"

namespace inputtest {

class FakeMouse : public VuskGameSDK4th::Base::Input::IMouse {
 public:
  bool Update() override { return true; }
  // Only the queries by button name answer; those by code read nothing down.
  bool IsDown(int) override { return false; }
  bool IsPressed(int) override { return false; }
  bool IsReleased(int) override { return false; }
  void SetPos(int px, int py) override { x = px, y = py; }
  void SetPos(const POINT& p) override { SetPos(p.x, p.y); }
  void GetPos(POINT& p) override { p = {x, y}; }
  void GetPos(int& px, int& py) override { px = x, py = y; }
  bool IsDownLeft() override { return downLeft; }
  bool IsDownRight() override { return downRight; }
  bool IsDownMiddle() override { return downMiddle; }
  bool IsPressedLeft() override { return pressedLeft; }
  bool IsPressedRight() override { return pressedRight; }
  bool IsPressedMiddle() override { return pressedMiddle; }
  bool IsReleasedLeft() override { return releasedLeft; }
  bool IsReleasedRight() override { return releasedRight; }
  bool IsReleasedMiddle() override { return releasedMiddle; }
  int GetWheel() override { return wheel; }
  void DisableForTime(DWORD) override {}
  /// Counted, so a test sees how long the code holds the mouse off; disabled once it was asked to be.
  void DisableForFrames(DWORD frames) override { disabledFrames += static_cast<int>(frames); }
  bool IsDisabled() override { return disabledFrames > 0; }
  bool IsValid() override { return true; }

  int x = 0, y = 0;
  bool downLeft = false, downRight = false, downMiddle = false;
  bool pressedLeft = false, pressedRight = false, pressedMiddle = false;
  bool releasedLeft = false, releasedRight = false, releasedMiddle = false;
  int wheel = 0;
  int disabledFrames = 0;
};

}  // namespace inputtest
