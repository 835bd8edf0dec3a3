#include "game/talk_task.h"

#include <utility>

#include "game/app.h"
#include "game/scene_ids.h"

namespace {
constexpr int kNowhere = -9999;
// The right-click setting's values that call a screen; 0 (hide the window) and 2 (skip while held) act
// inside the talk manager.
constexpr int kRightClickConfig = 1;
constexpr int kRightClickSave = 3;
constexpr int kRightClickLoad = 4;
}  // namespace

CTalkTask::CTalkTask(CApp* app, VuskGameSDK4th::GameBase::ITaskWithInput* inputChild)
    : mediator<CApp>(app), m_CheckWindow(app), m_pInputChild(inputChild) {}

bool CTalkTask::Input(bool click, bool rightClick, int x, int y) {
  CApp* app = GetMediator();
  auto* talk = app->GetTalkManager();
  const bool busy = app->GetSceneControl()->IsBusy();
  const bool windowClosed = m_CheckWindow.GetState() == CAdvCheckWindow::kClosed;
  // While a scene change runs or the question is up, the talk neither advances nor counts down auto mode.
  if (busy || !windowClosed) talk->LockInput();
  if (busy)
    m_CheckWindow.UpdateInput(false, kNowhere, kNowhere);
  else
    m_CheckWindow.UpdateInput(click, x, y);
  if (!windowClosed || busy)
    m_bInputConsumed = talk->HandleInput(kNowhere, kNowhere, false, false);
  else
    m_bInputConsumed = talk->HandleInput(x, y, click, rightClick);
  if (m_pInputChild) {
    if (windowClosed && !m_bInputConsumed && !busy)
      m_pInputChild->UpdateInput(x, y, click);
    else
      m_pInputChild->UpdateInput(kNowhere, kNowhere, false);
  }
  return !windowClosed || m_bInputConsumed;
}

void CTalkTask::StopVoices() {
  auto* talk = GetMediator()->GetTalkManager();
  talk->StopVoice();
  talk->StopMultiVoice();
}

void CTalkTask::ResetTitleAndExit() {
  auto* talk = GetMediator()->GetTalkManager();
  talk->ResetMsgButton(kTitle);
  talk->ResetMsgButton(kExit);
}

void CTalkTask::CallScene(int id) {
  StopVoices();
  GetMediator()->CallScene(id);
}

bool CTalkTask::Update() {
  CApp* app = GetMediator();
  const bool frozen = StepTalk();
  const bool idle = !app->GetSceneControl()->IsBusy();
  const bool cancel = app->GetVirtualKey().IsPressed(CApp::kKeyCancel);
  AnswerQuestion(idle, cancel);
  CallSceneOnRightClick(idle, cancel);
  if (ActOnWindowButtons()) return true;
  if (!app->GetTalkManager()->IsScriptEnd()) return true;
  return !(idle && !frozen && m_CheckWindow.GetState() == CAdvCheckWindow::kClosed);
}

bool CTalkTask::StepTalk() {
  auto* talk = GetMediator()->GetTalkManager();
  m_CheckWindow.Update();
  // Once Yes is given the talk stands still until the title or the exit takes over.
  const bool frozen = m_CheckWindow.GetState() != CAdvCheckWindow::kClosed && m_CheckWindow.GetAnswer() == CAdvCheckWindow::kYes;
  if (!frozen) {
    talk->Update();
    talk->UpdateMsgButtons();
  }
  if (m_pInputChild) m_pInputChild->Update();
  return frozen;
}

void CTalkTask::AnswerQuestion(bool idle, bool cancel) {
  if (m_CheckWindow.GetState() != CAdvCheckWindow::kShown || !idle) return;
  CApp* app = GetMediator();
  if (cancel) {
    app->PlayCancelSound();
    m_CheckWindow.Close();
    ResetTitleAndExit();
  }
  switch (m_CheckWindow.GetAnswer()) {
    case CAdvCheckWindow::kYes:
      LeaveAsConfirmed(app, m_CheckWindow);
      ResetTitleAndExit();
      break;
    case CAdvCheckWindow::kNo:
      m_CheckWindow.Close();
      ResetTitleAndExit();
      break;
    default:
      break;
  }
}

void CTalkTask::CallSceneOnRightClick(bool idle, bool cancel) {
  CApp* app = GetMediator();
  if (m_bInputConsumed || !idle || !app->GetTalkManager()->IsMsgWindowVisible() ||
      m_CheckWindow.GetState() != CAdvCheckWindow::kClosed || !cancel)
    return;
  switch (app->GetConfigData().GetSetting(CApp::kSettingRightClick)) {
    case kRightClickConfig: CallScene(SceneId::kConfig); break;
    case kRightClickSave: CallScene(SceneId::kDataSave); break;
    case kRightClickLoad: CallScene(SceneId::kDataLoad); break;
    default: break;
  }
}

bool CTalkTask::ActOnWindowButtons() {
  CApp* app = GetMediator();
  auto* talk = app->GetTalkManager();
  // A button this screen does nothing for is drawn disabled, so that it takes neither the cursor nor a
  // click: the screen does not save or load, has no quick save and no going back to a choice. The voice
  // button stays usable while a voice can be replayed: the buttons take the next frame's click before the
  // talk manager's update enables it again.
  for (int id : {kSave, kLoad, kQuickSave, kQuickLoad, kBackSelection}) talk->DisableMsgButton(id);
  if (!talk->CanReplayVoice()) talk->DisableMsgButton(kVoice);
  for (int id = kSave; id <= kVoice; ++id)
    if (talk->IsMsgButtonEnter(id)) app->PlayHoverSound();

  if (talk->IsMsgButtonOn(kSave)) {
    app->PlayClickSound();
    CallScene(SceneId::kDataSave);
  }
  if (talk->IsMsgButtonOn(kLoad)) {
    app->PlayClickSound();
    CallScene(SceneId::kDataLoad);
  }
  ActOnModeButtons();
  auto stopModes = [talk] {
    talk->SetAutoMode(false);
    talk->SetSkipMode(false);
  };
  if (talk->IsMsgButtonOff(kConfig)) {
    stopModes();
    app->PlayClickSound();
    CallScene(SceneId::kConfig);
  }
  // Title and Exit ask first; the buttons after them wait for the answer.
  for (const auto& [button, question] : {std::pair{kTitle, CAdvCheckWindow::kBackToTitle},
                                         std::pair{kExit, CAdvCheckWindow::kQuitGame}}) {
    if (!talk->IsMsgButtonOn(button)) continue;
    stopModes();
    app->PlayClickSound();
    StopVoices();
    m_CheckWindow.Open(question);
    return true;
  }
  if (talk->IsMsgButtonOn(kBackText)) {
    stopModes();
    app->PlayClickSound();
    StopVoices();
    talk->LogBack();
  }
  if (talk->IsMsgButtonOn(kNextText)) {
    stopModes();
    app->PlayClickSound();
    StopVoices();
    talk->LogForward();
  }
  if (talk->IsMsgButtonOn(kVoice)) {
    stopModes();
    StopVoices();
    talk->ReplayVoice();
  }
  return false;
}

void CTalkTask::ActOnModeButtons() {
  CApp* app = GetMediator();
  auto* talk = app->GetTalkManager();
  if (talk->IsMsgButtonOn(kSkip)) {
    app->PlayClickSound();
    talk->SetSkipMode(true);
  }
  if (talk->IsMsgButtonOff(kSkip)) {
    app->PlayCancelSound();
    talk->SetSkipMode(false);
  }
  if (talk->IsMsgButtonOn(kAuto)) {
    app->PlayClickSound();
    talk->SetAutoMode(true);
  }
  if (talk->IsMsgButtonOff(kAuto)) {
    app->PlayCancelSound();
    talk->SetAutoMode(false);
  }
  if (talk->IsMsgButtonOn(kHideWindow)) app->PlayClickSound();
  if (talk->IsMsgButtonOff(kHideWindow)) talk->UserHideMsgWindow(false);
}

void CTalkTask::Draw() {
  CApp* app = GetMediator();
  app->GetDrawFrame().Clear(0xFF000000);
  app->GetTalkManager()->Draw();
  if (m_pInputChild) m_pInputChild->Draw();
  m_CheckWindow.Draw();
}

void CTalkTask::Restore() {
  GetMediator()->RestoreTalkManager();
  if (m_pInputChild) m_pInputChild->Restore();
  m_CheckWindow.Restore();
}

void CTalkTask::Suspend() {
  GetMediator()->GetTalkManager()->Suspend();
  if (m_pInputChild) m_pInputChild->Suspend();
  m_CheckWindow.Suspend();
}

void CTalkTask::Resume() {
  GetMediator()->GetTalkManager()->Resume();
  if (m_pInputChild) m_pInputChild->Resume();
  m_CheckWindow.Resume();
}
