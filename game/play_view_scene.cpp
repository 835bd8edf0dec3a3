#include "game/play_view_scene.h"

#include "game/app.h"
#include "game/game_picture.h"
#include "game/menu_input.h"
#include "game/menu_side_column.h"
#include "game/scene_ids.h"

namespace {

constexpr int kColumns = 9, kRows = 5;
// The sizes the layout is drawn for (stand-ins of missing pictures).
constexpr int kCellWidth = 120, kCellHeight = 28;
// The column of the button picture each button shows: this page orders title, quit and back differently
// from the picture (whose columns follow the side column's buttons).
constexpr int kColumnOf[CPlayViewScene::kButtons] = {0, 1, 2, 3, 4, 5, 8, 6, 7};
constexpr POINT kPositions[CPlayViewScene::kButtons] = {{664, 26},  {664, 56},  {664, 86},  {664, 116}, {664, 146},
                                                        {664, 176}, {664, 206}, {664, 236}, {664, 524}};

}  // namespace

POINT CPlayViewScene::Position(int index) { return kPositions[index >= 0 && index < kButtons ? index : 0]; }

void CPlayViewScene::Initialize() {
  CApp* app = App();
  m_CheckWindow.SetMediator(app);
  LoadGamePicture(m_Background, "obj\\c_000_021.bmp", 800, 600);
  LoadGamePicture(m_SideButtonPicture, "obj\\c_000_004.bmp", kColumns * kCellWidth, kRows * kCellHeight);
  for (int i = 0; i < kButtons; ++i) {
    VuskGameSDK4th::GameBase::CButton& button = m_SideButtons[i];
    const int c = kColumnOf[i];
    // The disabled look is the pushed one: this page's own button shows as chosen.
    button.Create(&m_SideButtonPicture, kColumns, kRows, c, 0, c, 1, c, 2, c, 3, c, 2);
    button.SetAutoPushUp(false);
    button.SetEnableIntersectDown(false);
    button.SetPos(kPositions[i].x, kPositions[i].y);
  }
  m_SideButtons[kPlayView].Disable();
}

void CPlayViewScene::PopUpLeaveButtons() {
  for (int i : {kTitle, kQuit, kBack}) m_SideButtons[i].PushUp();
}

void CPlayViewScene::Update() {
  CApp* app = App();
  auto* control = app->GetSceneControl();
  auto& keys = app->GetVirtualKey();
  const bool busy = control->IsBusy();
  const bool click = keys.IsPressed(CApp::kKeyDecide);
  int x = 0, y = 0;
  app->GetMouse().GetPos(x, y);

  FeedMenuMouse(
      [this](auto&& feed) {
        for (auto& button : m_SideButtons) feed(button, false);
      },
      m_CheckWindow, busy, click, x, y);
  if (busy) return;

  const int state = m_CheckWindow.GetState();
  if (keys.IsPressed(CApp::kKeyCancel)) {
    app->PlayCancelSound();
    if (state == CAdvCheckWindow::kClosed) {
      ReturnFromMenuPage(app);
    } else if (state != CAdvCheckWindow::kClosing) {
      m_CheckWindow.Close();
      PopUpLeaveButtons();
    }
    return;
  }
  if (m_CheckWindow.GetAnswer() != CAdvCheckWindow::kNoAnswer && state != CAdvCheckWindow::kOpening &&
      state != CAdvCheckWindow::kClosing && state != CAdvCheckWindow::kClosed) {
    if (m_CheckWindow.GetAnswer() == CAdvCheckWindow::kYes) {
      LeaveAsConfirmed(app, m_CheckWindow);
    } else {
      app->PlayCancelSound();
      m_CheckWindow.Close();
      PopUpLeaveButtons();
    }
    return;
  }
  for (int i = 0; i < kButtons; ++i) {
    auto& button = m_SideButtons[i];
    if (button.IsIntersectMouseFirst()) app->PlayHoverSound();
    if (button.IsPushDown()) {
      app->PlayClickSound();
      Act(i);
      return;
    }
  }
}

void CPlayViewScene::Act(int button) {
  // The picture's columns are in the side column's order, so a button's column names its action there. The
  // page's own button (out of use) does nothing.
  if (button >= 0 && button < kButtons && button != kPlayView) ActOnMenuButton(App(), kColumnOf[button], m_CheckWindow);
}

void CPlayViewScene::Draw() {
  m_Background.Draw(0.0f, 0.0f, 0xFFFFFFFF);
  for (auto& button : m_SideButtons) button.Draw(0xFFFFFFFF);
  m_CheckWindow.Draw();
}

void CPlayViewScene::Restore() {
  for (auto& button : m_SideButtons) button.Restore();
  m_CheckWindow.Restore();
}
