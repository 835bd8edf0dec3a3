/*
 * Carries out one frame's shared menu work on objects the scene passes in and keeps no state
 * between calls. A push on the title or exit button acts at once or puts a question to the box; on
 * a later frame the answer step reads the box's index to learn which question Yes belongs to.
 * Leaving the game uses the closing-fade callback either way. The answer step does not update the
 * box's input, so the caller must do that first.
 */
#include "scriptframe/menu_steps.h"

namespace VuskGameSDK4th::GameFrameWithScript {

namespace {
bool InRect(const RECT& r, int x, int y) { return x >= r.left && x < r.right && y >= r.top && y < r.bottom; }
}  // namespace

bool UpdateMenuButtons(CGameFrameWithScript* frame, std::vector<std::unique_ptr<CGameScript_ButtonSpriteTask>>& buttons,
                       CMenuHints& hints, bool open, int x, int y, bool click, bool feedback) {
  constexpr int kNoInput = -1;
  bool blocked = false, keepHints = false;
  for (size_t i = 0; i < buttons.size(); ++i) {
    CGameScript_ButtonSpriteTask& b = *buttons[i];
    if (open && !blocked)
      b.UpdateButtonInput(x, y, click);
    else
      b.UpdateButtonInput(kNoInput, kNoInput, false);
    // Tested with the real cursor even while input is withheld, so hints can be kept then too. It
    // comes after the button's own input, so the first one hit still gets its click.
    if (b.GetButton() != nullptr && InRect(b.GetButtonRect(), x, y)) {
      blocked = true;
      if (!((b.GetKind() == 0 || b.GetKind() == 3) && b.IsPush())) keepHints = true;
    }
    b.Update();
    if (!feedback) continue;
    if (b.IsIntersectMouseFirst()) {
      frame->PlayHoverSound();
      // The button's index is its hint slot, so hints must be set up in button order.
      hints.Show(static_cast<int>(i));
    }
    if (b.IsPushDown()) frame->PlayClickSound();
  }
  return keepHints;
}

void ActOnMenuSideButtons(CGameFrameWithScript* frame, const std::function<bool(int)>& pushed,
                          CGameScript_MessageBoxTask& box, const std::function<void()>& startClosingFade) {
  static const int kJumps[6] = {kInnerSave, kInnerLoad, kInnerCgView, kInnerPlayView, kInnerSoundView, kInnerConfig};
  for (int i = 0; i < 6; ++i)
    if (pushed(i)) frame->JumpInnerScene(kJumps[i], 1, 20);
  const bool confirm = frame->GetConfigData()->GetSetting(kConfirmSetting) != 0;
  auto ask = [&box](int question) {
    box.Open(question);
    box.Show();
  };
  if (pushed(6)) {
    if (confirm)
      ask(MSGBOX_GOTOTITLE);
    else
      frame->JumpToTitle();
  }
  if (pushed(7)) {
    if (confirm)
      ask(MSGBOX_EXIT);
    else
      startClosingFade();
  }
}

MenuBoxAnswer AnswerMenuBox(CGameFrameWithScript* frame, CGameScript_MessageBoxTask& box,
                            const std::function<void()>& startClosingFade, CGameScript_ButtonSpriteTask& titleButton,
                            CGameScript_ButtonSpriteTask& exitButton) {
  MenuBoxAnswer answer;
  if (box.IsButtonEnter(0) || box.IsButtonEnter(1)) frame->PlayHoverSound();
  if (box.IsButtonPushDown(0)) {
    frame->PlayClickSound();
    // A question other than the two below is only handed back to the caller, and Yes does not
    // close the box here.
    answer.yes = box.GetIndex();
    if (answer.yes == MSGBOX_EXIT)
      startClosingFade();
    else if (answer.yes == MSGBOX_GOTOTITLE)
      frame->JumpToTitle();
  }
  if (box.IsButtonPushDown(1)) {
    frame->PlayClickSound();
    box.Close();
    // Either button may have asked the question, so both are let up.
    titleButton.PushUp();
    exitButton.PushUp();
    answer.no = true;
  }
  return answer;
}

}  // namespace VuskGameSDK4th::GameFrameWithScript
