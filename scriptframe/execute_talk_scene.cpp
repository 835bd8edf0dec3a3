/*
 * Plays an adventure script through one of the frame's talk managers and turns the player's input
 * into box answers, talk input or scene changes. Update samples mouse and keys once, then runs its
 * steps in a fixed order, since later steps read what earlier ones left in the box, the exit fade
 * and the talk manager. While a transition, the exit fade or the box is in the way, the talk still
 * steps but gets no cursor and no clicks. Initialize builds the box and registers the settings
 * observer; Finalize undoes both.
 */
#include "scriptframe/execute_talk_scene.h"


namespace VuskGameSDK4th::GameFrameWithScript {

namespace {
// Passed as both coordinates when input is withheld, so the usual input call is still made but the
// cursor is far from any button.
constexpr int kNoMouse = -9999;
constexpr int kConfirmSetting = 14;
// The value of this setting picks the screen a right click calls: 1 configuration, 3 save, 4 load;
// other values call nothing.
constexpr int kRightClickSetting = 11;
}  // namespace

// Looked up on each call instead of being kept, so the scene holds no pointer of its own to the
// manager. The result can be null, and callers test it.
GameLibrary::CTalkManager* CExecuteTalkScene::_Talk() const {
  CGameFrameWithScript* frame = GetMediator();
  if (frame == nullptr) return nullptr;
  return m_bPlayView ? frame->GetPlayViewTalkManager() : frame->GetTalkManager();
}

// The box is left out on purpose: it must go on taking input while it shuts out the talk, so
// _FeedTalk tests _BoxBusy separately.
bool CExecuteTalkScene::_Blocked() const { return m_Exit.IsRunning() || GetMediator()->IsTransition(); }

// A moving box counts as busy too, so a click made during the movement does not advance the text
// behind it.
bool CExecuteTalkScene::_BoxBusy() const {
  return m_pMessageBox != nullptr && (m_pMessageBox->IsShown() || m_pMessageBox->IsMoving());
}

void CExecuteTalkScene::Initialize() {
  CGameFrameWithScript* frame = GetMediator();
  frame->UpdatePhaseWindow();
  frame->AddConfigObserver(this);
  GameLibrary::CConfigData* config = frame->GetConfigData();
  m_pMessageBox = std::make_unique<CGameScript_MessageBoxTask>(frame->GetTexturePool(), config->GetWindowWidth(),
                                                               config->GetWindowHeight());
}

void CExecuteTalkScene::_StopVoices() {
  if (GameLibrary::CTalkManager* talk = _Talk()) {
    talk->StopVoice();
    talk->StopMultiVoice();
  }
}

// Needed whenever the question behind Title or Exit is dropped or its action begins; otherwise the
// button would keep its pressed state.
void CExecuteTalkScene::_ResetTitleAndExit() {
  if (GameLibrary::CTalkManager* talk = _Talk()) {
    talk->ResetMsgButton(kTitle);
    talk->ResetMsgButton(kExit);
  }
}

void CExecuteTalkScene::_GoToTitle() {
  GetMediator()->JumpToTitle();
  _ResetTitleAndExit();
}

// Only the fade begins here; m_Exit.Step in Update carries it on. From now on _Blocked holds, so
// neither box nor talk receives the player's input.
void CExecuteTalkScene::_StartExit() {
  m_Exit.Start(GetMediator());
  _ResetTitleAndExit();
}

// Voices are cut before the scene is called, so no line goes on speaking over the save, load or
// configuration screen.
void CExecuteTalkScene::_Call(int kind) {
  _StopVoices();
  GetMediator()->CallInnerScene(kind, 1, 20);
}

void CExecuteTalkScene::Update() {
  CGameFrameWithScript* frame = GetMediator();
  GameLibrary::CTalkManager* talk = _Talk();
  if (talk == nullptr) return;
  // Without a mouse or keys the defaults stay: position -9999 and no click.
  PlayerInput in;
  if (frame->GetMouse() != nullptr) frame->GetMouse()->GetPos(in.x, in.y);
  Base::Input::CVirtualKey* keys = frame->GetVirtualKey();
  in.click = keys != nullptr && keys->IsPressed(0);
  in.right = keys != nullptr && keys->IsPressed(1);

  _UpdateBox(in);
  m_Exit.Step(frame);  // the application quits without asking once the exit fade is black
  _CloseBoxOnRightClick(in);
  // The result is kept for _CallSceneOnRightClick, so a right click that the talk has used does
  // not also open a screen.
  const bool taken = _FeedTalk(*talk, in);
  talk->Update();
  talk->UpdateMsgButtons();
  _CallSceneOnRightClick(*talk, in, taken);
  _ActOnBoxButtons();
  _ActOnWindowButtons(*talk);
  _ReturnAtScriptEnd(*talk);
}

// The box is updated even when blocked, with empty input, so a movement already begun goes on
// while clicks are ignored.
void CExecuteTalkScene::_UpdateBox(const PlayerInput& in) {
  if (m_pMessageBox == nullptr) return;
  if (!_Blocked())
    m_pMessageBox->UpdateInput(in.x, in.y, in.click);
  else
    m_pMessageBox->UpdateInput(kNoMouse, kNoMouse, false);
  m_pMessageBox->Update();
}

// Acts like the box's second button, but with the cancel sound. A click during a movement is
// ignored, so the box is not closed halfway.
void CExecuteTalkScene::_CloseBoxOnRightClick(const PlayerInput& in) {
  if (!in.right || _Blocked() || m_pMessageBox == nullptr || !m_pMessageBox->IsShown() || m_pMessageBox->IsMoving())
    return;
  GetMediator()->PlayCancelSound();
  m_pMessageBox->Close();
  _ResetTitleAndExit();
}

bool CExecuteTalkScene::_FeedTalk(GameLibrary::CTalkManager& talk, const PlayerInput& in) {
  if (!_Blocked() && !_BoxBusy()) return talk.HandleInput(in.x, in.y, in.click, in.right);
  return talk.HandleInput(kNoMouse, kNoMouse, false, false);
}

// A screen opens only if the message window is visible and nothing else claims the click. With the
// setting at 3, for example, a free right click stops the voices and calls the save screen.
void CExecuteTalkScene::_CallSceneOnRightClick(GameLibrary::CTalkManager& talk, const PlayerInput& in, bool taken) {
  CGameFrameWithScript* frame = GetMediator();
  if (taken || frame->IsTransition() || !talk.IsMsgWindowVisible() || m_Exit.IsRunning() || _BoxBusy() || !in.right)
    return;
  switch (frame->GetConfigData()->GetSetting(kRightClickSetting)) {
    case 1: _Call(kInnerConfig); break;
    case 3: _Call(kInnerSave); break;
    case 4: _Call(kInnerLoad); break;
    default: break;
  }
}

// Button 0 agrees and button 1 declines. The box's index tells which question was open, and so
// whether agreeing starts the exit fade or jumps to the title.
void CExecuteTalkScene::_ActOnBoxButtons() {
  if (m_pMessageBox == nullptr) return;
  CGameFrameWithScript* frame = GetMediator();
  if (m_pMessageBox->IsButtonEnter(0) || m_pMessageBox->IsButtonEnter(1)) frame->PlayHoverSound();
  if (m_pMessageBox->IsButtonPushDown(0)) {
    frame->PlayClickSound();
    if (m_pMessageBox->GetIndex() == MSGBOX_EXIT)
      _StartExit();
    else if (m_pMessageBox->GetIndex() == MSGBOX_GOTOTITLE)
      _GoToTitle();
  }
  if (m_pMessageBox->IsButtonPushDown(1)) {
    frame->PlayClickSound();
    m_pMessageBox->Close();
    _ResetTitleAndExit();
  }
}

void CExecuteTalkScene::_ActOnWindowButtons(GameLibrary::CTalkManager& talk) {
  CGameFrameWithScript* frame = GetMediator();
  // The buttons this scene does nothing for are disabled every frame, so they are drawn greyed and take
  // neither the cursor (no sound, no label) nor a click.
  for (int id : {kQuickSave, kQuickLoad, kBackSelection}) talk.DisableMsgButton(id);
  // Runs after the disabling above, so the three greyed buttons stay silent under the cursor.
  for (int i = 0; i <= kVoice; ++i)
    if (talk.IsMsgButtonEnter(i)) frame->PlayHoverSound();
  if (talk.IsMsgButtonOn(kSave)) {
    frame->PlayClickSound();
    _Call(kInnerSave);
  }
  if (talk.IsMsgButtonOn(kLoad)) {
    frame->PlayClickSound();
    _Call(kInnerLoad);
  }
  _ActOnModeButtons(talk);
  if (talk.IsMsgButtonOn(kConfig)) {
    frame->PlayClickSound();
    _Call(kInnerConfig);
  }
  _ActOnLeaveButtons(talk);
  if (talk.IsMsgButtonOn(kLogBack)) {
    frame->PlayClickSound();
    _StopVoices();
    talk.LogBack();
  }
  if (talk.IsMsgButtonOn(kLogForward)) {
    frame->PlayClickSound();
    _StopVoices();
    talk.LogForward();
  }
  // The running voices are stopped first, so the replayed line does not sound over them.
  if (talk.IsMsgButtonOn(kVoice)) {
    _StopVoices();
    talk.ReplayVoice();
  }
}

// Skip and Auto are toggles: "on" and "off" arrive as separate signals, each with its own sound.
// For Hide, "on" only makes the sound here, while "off" brings the message window back.
void CExecuteTalkScene::_ActOnModeButtons(GameLibrary::CTalkManager& talk) {
  CGameFrameWithScript* frame = GetMediator();
  if (talk.IsMsgButtonOn(kSkip)) {
    frame->PlayClickSound();
    talk.SetSkipMode(true);
  }
  if (talk.IsMsgButtonOff(kSkip)) {
    frame->PlayCancelSound();
    talk.SetSkipMode(false);
  }
  if (talk.IsMsgButtonOn(kAuto)) {
    frame->PlayClickSound();
    talk.SetAutoMode(true);
  }
  if (talk.IsMsgButtonOff(kAuto)) {
    frame->PlayCancelSound();
    talk.SetAutoMode(false);
  }
  if (talk.IsMsgButtonOn(kHide)) frame->PlayClickSound();
  if (talk.IsMsgButtonOff(kHide)) talk.UserHideMsgWindow(false);
}

// Without a box the action runs at once, whatever the setting says. With one, Open picks the
// question before Show, and the answer is read by _ActOnBoxButtons in a later frame, as that step
// has already run in this one.
void CExecuteTalkScene::_ActOnLeaveButtons(GameLibrary::CTalkManager& talk) {
  CGameFrameWithScript* frame = GetMediator();
  // With confirmation on, Title and Exit ask in the box first.
  const bool confirm = m_pMessageBox != nullptr && frame->GetConfigData()->GetSetting(kConfirmSetting) != 0;
  if (talk.IsMsgButtonOn(kTitle)) {
    frame->PlayClickSound();
    if (confirm) {
      m_pMessageBox->Open(MSGBOX_GOTOTITLE);
      m_pMessageBox->Show();
    } else {
      _GoToTitle();
    }
  }
  if (talk.IsMsgButtonOn(kExit)) {
    frame->PlayClickSound();
    if (confirm) {
      m_pMessageBox->Open(MSGBOX_EXIT);
      m_pMessageBox->Show();
    } else {
      _StartExit();
    }
  }
}

// The script still counts as ended in the frames that follow, so m_bReturned keeps ReturnScene
// from being requested again. During a transition the return waits.
void CExecuteTalkScene::_ReturnAtScriptEnd(GameLibrary::CTalkManager& talk) {
  // The script's end returns to the caller, once.
  if (talk.IsScriptEnd() && !GetMediator()->IsTransition() && !m_bReturned) {
    GetMediator()->ReturnScene(0, 0);
    m_bReturned = true;
  }
}

// Painted back to front: black, talk, box, then the exit fade, which has to cover the box as well.
void CExecuteTalkScene::Draw() {
  CGameFrameWithScript* frame = GetMediator();
  if (frame->GetDrawFrame() != nullptr) frame->GetDrawFrame()->Clear(0xFF000000);
  if (GameLibrary::CTalkManager* talk = _Talk()) talk->Draw();
  if (m_pMessageBox != nullptr) m_pMessageBox->Draw();
  m_Exit.Draw(frame);
}

void CExecuteTalkScene::DrawCapture() {
  CGameFrameWithScript* frame = GetMediator();
  if (frame->GetDrawFrame() != nullptr) frame->GetDrawFrame()->Clear(0xFF000000);
  if (GameLibrary::CTalkManager* talk = _Talk()) talk->DrawCapture();
}

// The box exists only between Initialize and Finalize, so this slot and the next two test for it.
void CExecuteTalkScene::Restore() {
  if (m_pMessageBox != nullptr) m_pMessageBox->Restore();
  if (GameLibrary::CTalkManager* talk = _Talk()) talk->Restore();
}

void CExecuteTalkScene::Suspend() {
  if (m_pMessageBox != nullptr) m_pMessageBox->Suspend();
  if (GameLibrary::CTalkManager* talk = _Talk()) talk->Suspend();
}

void CExecuteTalkScene::Resume() {
  if (m_pMessageBox != nullptr) m_pMessageBox->Resume();
  if (GameLibrary::CTalkManager* talk = _Talk()) talk->Resume();
}

// Unregistering keeps the frame from notifying a scene that is gone. The talk manager is left
// alone, since it belongs to the frame.
void CExecuteTalkScene::Finalize() {
  m_pMessageBox.reset();
  GetMediator()->RemoveConfigObserver(this);
}

}  // namespace VuskGameSDK4th::GameFrameWithScript
