#pragma once
// The in-game talk screen: it feeds the player's input to the application's talk manager, steps and draws
// it, turns the message window's buttons and the right-click setting into actions (skip, auto, backlog,
// voice replay, calls of the save, load and configuration screens) and asks before going to the title or
// quitting. The chapter sequencer's talk and choice scenes each own one; the choice scene hands it a child
// that takes the input the talk leaves over.

#include "base/template/mediator.h"
#include "game/adv_check_window.h"
#include "gamebase/task.h"

class CApp;

class CTalkTask : public VuskGameSDK4th::Base::Template::mediator<CApp> {
 public:
  // The message window's buttons.
  enum MsgButton : int {
    kSave = 0, kLoad = 1, kQuickSave = 2, kQuickLoad = 3, kBackSelection = 4, kSkip = 5, kAuto = 6, kHideWindow = 7,
    kConfig = 8, kTitle = 9, kExit = 10, kBackText = 11, kNextText = 12, kVoice = 13,
  };

  /// `inputChild` may be null; it is not owned.
  explicit CTalkTask(CApp* app, VuskGameSDK4th::GameBase::ITaskWithInput* inputChild = nullptr);
  CTalkTask(const CTalkTask&) = delete;
  CTalkTask& operator=(const CTalkTask&) = delete;

  /// Once a frame before Update. True when the confirmation window is open or the talk took the input.
  bool Input(bool click, bool rightClick, int x, int y);
  /// False only once the script has ended and nothing holds the screen: the owner then moves on.
  bool Update();
  void Draw();
  void Restore();
  void Suspend();
  void Resume();

  CAdvCheckWindow& GetCheckWindow() { return m_CheckWindow; }

 private:
  // The steps of Update, in order: the question window and the talk itself (true while a Yes holds the talk
  // still); the question's answer or its cancel; the right click's screen; the message-window buttons
  // (true when Title or Exit opened the question).
  bool StepTalk();
  void AnswerQuestion(bool idle, bool cancel);
  void CallSceneOnRightClick(bool idle, bool cancel);
  bool ActOnWindowButtons();
  void ActOnModeButtons();
  void StopVoices();
  void ResetTitleAndExit();
  void CallScene(int id);

  CAdvCheckWindow m_CheckWindow;
  VuskGameSDK4th::GameBase::ITaskWithInput* m_pInputChild;
  bool m_bInputConsumed = false;
};
