#include "game/menu_side_column.h"

#include "game/adv_check_window.h"
#include "game/app.h"
#include "game/game_picture.h"
#include "game/scene_ids.h"

using VuskGameSDK4th::GameBase::CButtonEx;
using VuskGameSDK4th::GameBase::CZoomMotionTexture;

namespace {

constexpr int kColumns = 9, kRows = 5;
// The sizes the layout is drawn for (stand-ins of missing pictures).
constexpr int kCellWidth = 120, kCellHeight = 28;
constexpr int kHelpWidth = 100, kHelpHeight = 94;
constexpr int kHelpFrames = 15;
constexpr int kHelpMotion = 12;  // zoom row 12, with a fade

struct Place {
  int x, y;        // the button
  int helpLeft;    // the help piece's x range in the help picture
  int helpX, helpY;
};
constexpr Place kPlaces[CMenuSideColumn::kButtons] = {
    {664, 26, 0, 576, 8},     {664, 56, 100, 576, 38},  {664, 86, 200, 576, 67},
    {664, 116, 300, 576, 96}, {664, 146, 400, 576, 124}, {664, 176, 500, 576, 153},
    {664, 236, 700, 576, 212}, {664, 524, 800, 576, 505}, {664, 206, 600, 576, 182},
};

}  // namespace

CMenuSideColumn::CMenuSideColumn() = default;

CMenuSideColumn::~CMenuSideColumn() = default;

POINT CMenuSideColumn::Position(int index) {
  const Place& p = kPlaces[index >= 0 && index < kButtons ? index : 0];
  return {p.x, p.y};
}

void CMenuSideColumn::Create(CApp* app, int own) {
  m_pApp = app;
  m_Manager.SetMediator(app);
  LoadGamePicture(m_Picture, "obj\\c_000_004.bmp", kColumns * kCellWidth, kRows * kCellHeight);
  LoadGamePicture(m_HelpPicture, "obj\\c_000_006.bmp", kButtons * kHelpWidth, kHelpHeight);
  for (int i = 0; i < kButtons; ++i) {
    CButtonEx& button = m_Buttons[i];
    button.Create(&m_Picture, kColumns, kRows, i, 0, i, 1, i, 2, i, 3, i, 4);
    button.SetAutoPushUp(false);
    button.SetEnableIntersectUp(true);
    button.SetEnableIntersectDown(false);
    button.SetPos(kPlaces[i].x, kPlaces[i].y);
    m_Help[i] = std::make_unique<CZoomMotionTexture>(kHelpMotion, true);
    m_Help[i]->SetTexture(&m_HelpPicture);
    m_Help[i]->SetSourceRect(RECT{kPlaces[i].helpLeft, 0, kPlaces[i].helpLeft + kHelpWidth, kHelpHeight});
    m_Help[i]->SetPos(kPlaces[i].helpX, kPlaces[i].helpY);
    m_Help[i]->SetAlpha(255);
    m_Help[i]->SetFrameCount(kHelpFrames);
    m_Help[i]->Hide();
    m_Manager.AddButton(&button, m_Help[i].get());
  }
  if (own >= 0 && own < kButtons) m_Buttons[own].PushDown();
  if (app->GetGalleryFlag(0) == 0) m_Buttons[kSave].Disable();
  if (app->GetGalleryFlag(1) != 0)
    for (int i : {kSave, kCgView, kPlayView, kSoundView}) m_Buttons[i].Disable();
  m_Manager.m_State = CButtonManager::kShown;
}

int CMenuSideColumn::TakeEvent() {
  int pushed = -1;
  for (int i = 0; i < kButtons; ++i) {
    if (m_Buttons[i].IsIntersectMouseFirst()) m_pApp->PlayHoverSound();
    if (m_Buttons[i].IsPushDown() && pushed < 0) {
      m_pApp->PlayClickSound();
      pushed = i;
    }
  }
  return pushed;
}

void CMenuSideColumn::Act(int button, CAdvCheckWindow& window) { ActOnMenuButton(m_pApp, button, window); }

void ActOnMenuButton(CApp* app, int button, CAdvCheckWindow& window) {
  auto* control = app->GetSceneControl();
  auto change = [control](int id) {
    control->ChangeScene(id);
    control->StartTransition(SceneTrans::kFade, SceneTrans::kMenuFrames);
  };
  switch (button) {
    case CMenuSideColumn::kSave: change(SceneId::kDataSave); break;
    case CMenuSideColumn::kLoad: change(SceneId::kDataLoad); break;
    case CMenuSideColumn::kCgView: change(SceneId::kCgView); break;
    case CMenuSideColumn::kPlayView: change(SceneId::kPlayView); break;
    case CMenuSideColumn::kSoundView: change(SceneId::kSoundView); break;
    case CMenuSideColumn::kConfig: change(SceneId::kConfig); break;
    case CMenuSideColumn::kQuit: window.Open(CAdvCheckWindow::kQuitGame); break;
    case CMenuSideColumn::kBack: ReturnFromMenuPage(app); break;
    case CMenuSideColumn::kTitle: window.Open(CAdvCheckWindow::kBackToTitle); break;
    default: break;
  }
}

void CMenuSideColumn::PopUpLeaveButtons() {
  for (int i : {kQuit, kBack, kTitle}) m_Buttons[i].PushUp();
}

bool CMenuSideColumn::TakeWayOut(CAdvCheckWindow& window, bool cancel, bool* leaving) {
  *leaving = false;
  if (window.GetState() == CAdvCheckWindow::kClosed) {
    if (!cancel) return false;
    m_pApp->PlayCancelSound();
    ReturnFromMenuPage(m_pApp);
    *leaving = true;
    return true;
  }
  const int answer = window.GetAnswer();
  const bool answered = answer != CAdvCheckWindow::kNoAnswer && window.GetState() == CAdvCheckWindow::kShown;
  if (cancel || (answered && answer == CAdvCheckWindow::kNo)) {
    if (cancel) m_pApp->PlayCancelSound();
    window.Close();
    PopUpLeaveButtons();
    return true;
  }
  if (!answered) return false;
  LeaveAsConfirmed(m_pApp, window);
  *leaving = true;
  return true;
}

void FeedButtonManagers(std::initializer_list<CButtonManager*> managers, bool open, bool click, int x, int y) {
  constexpr int kNowhere = -9999;
  for (CButtonManager* manager : managers) {
    if (open)
      manager->UpdateInput(click, x, y);
    else
      manager->UpdateInput(false, kNowhere, kNowhere);
    manager->Update();
  }
}

void ReturnFromMenuPage(CApp* app) {
  auto* control = app->GetSceneControl();
  if (!control->GetStack().empty()) {
    app->ReturnScene();
    return;
  }
  control->ChangeScene(SceneId::kJumpToTitle);
  control->StartTransition(SceneTrans::kFade, SceneTrans::kLongFrames);
}
