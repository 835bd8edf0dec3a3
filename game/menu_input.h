#pragma once
// The mouse of one frame on a page of plain buttons with the confirmation window: the first button under
// the cursor (or held down) takes it and the buttons after it see it nowhere; while the scene is busy or
// the window is not closed no button gets it, and the window gets it only while the scene is not busy.
// Then every button and the window step a frame.

#include "game/adv_check_window.h"
#include "gamebase/button.h"

/// `forEach(f)` calls f(button, outOfUse) for each button of the page in order; a button out of use sees
/// the mouse nowhere but still steps its frame.
template <class ForEachButton>
void FeedMenuMouse(ForEachButton forEach, CAdvCheckWindow& window, bool busy, bool click, int x, int y) {
  constexpr int kNowhere = -9999;
  bool taken = busy || window.GetState() != CAdvCheckWindow::kClosed;
  forEach([&](VuskGameSDK4th::GameBase::CButton& button, bool outOfUse) {
    if (taken || outOfUse) {
      button.UpdateInput(kNowhere, kNowhere, false);
      return;
    }
    button.UpdateInput(x, y, click);
    if (button.IsIntersectMouse() || button.IsPush()) taken = true;
  });
  if (busy)
    window.UpdateInput(false, kNowhere, kNowhere);
  else
    window.UpdateInput(click, x, y);
  forEach([](VuskGameSDK4th::GameBase::CButton& button, bool) { button.UpdateFrame(); });
  window.Update();
}
