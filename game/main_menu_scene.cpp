#include "game/main_menu_scene.h"

#include "game/app.h"
#include "game/game_picture.h"
#include "game/menu_input.h"
#include "game/scene_ids.h"
#include "base/auxiliary/debug_print.h"

namespace {
constexpr int kButtonX = 376;
constexpr int kStartY = 360, kConfigY = 392, kQuitY = 424;
constexpr int kSheetColumns = 10, kSheetRows = 5;
// The sizes the layout is drawn for (stand-ins of missing pictures).
constexpr int kCellWidth = 160, kCellHeight = 28;
const char* const kMenuMusic = "bgm\\bgm_005.ogg";
const char* const kSheetPicture = "obj\\b_000_004.bmp";
const char* const kStartPicture = "obj\\g_000_001.bmp";
constexpr int kMusicBaseLevel = 500;
}  // namespace

std::vector<std::string> CMainMenuScene::OwnPictureFiles() { return {kSheetPicture, kStartPicture}; }

void CMainMenuScene::Initialize() {
  CApp* app = App();
  m_CheckWindow.SetMediator(app);
  LoadGamePicture(m_Background, "obj\\b_000_000.bmp", 800, 600);
  LoadGamePicture(m_TitlePicture, "obj\\g_000_000.bmp", 720, 200);
  LoadGamePicture(m_BottomLine, "obj\\b_000_002.bmp", 672, 20);
  // Read and decoded while the title played (when the game came from it); the textures are made here.
  auto& ahead = app->GetPicturesAhead();
  LoadGamePicture(m_Sheet, kSheetPicture, kSheetColumns * kCellWidth, kSheetRows * kCellHeight,
                  ahead.Take(kSheetPicture).get());
  LoadGamePicture(m_StartPicture, kStartPicture, kCellWidth, kSheetRows * kCellHeight, ahead.Take(kStartPicture).get());
  for (int column : {8, 9}) {
    VuskGameSDK4th::GameBase::CButton& button = m_Buttons[column];
    button.Create(&m_Sheet, kSheetColumns, kSheetRows, column, 0, column, 1, column, 2, column, 3, column, 4);
    button.SetAutoPushUp(true);
    button.SetEnableIntersectDown(false);
    button.SetPos(kButtonX, column == kConfig ? kConfigY : kQuitY);
  }
  VuskGameSDK4th::GameBase::CButton& start = m_Buttons[kStart];
  start.Create(&m_StartPicture, 1, kSheetRows, 0, 0, 0, 1, 0, 2, 0, 3, 0, 4);
  start.SetAutoPushUp(false);
  start.SetEnableIntersectDown(false);
  start.SetPos(kButtonX, kStartY);
  ShowTopMenu();

  auto& bgm = app->GetBgm();
  if (!bgm.Open(kMenuMusic)) VuskGameSDK4th::Base::Auxiliary::DebugPrint("音楽 %s を開けません (無音になります)", kMenuMusic);
  app->SetBgmBaseLevel(kMusicBaseLevel);
  bgm.SetVolumeLevel(app->GetConfigData().GetSetting(CApp::kSettingBgm) * kMusicBaseLevel / 100);
  bgm.Play(true, 0.0);
}

void CMainMenuScene::ShowTopMenu() {
  m_Buttons[kStart].PushUp();
  for (int i = 1; i <= 7; ++i) m_Buttons[i].Disable();
  m_Buttons[kConfig].PushUp();
  m_Buttons[kQuit].PushUp();
}

void CMainMenuScene::Update() {
  CApp* app = App();
  auto* control = app->GetSceneControl();
  auto& keys = app->GetVirtualKey();
  const bool busy = control->IsBusy();
  const bool click = keys.IsPressed(CApp::kKeyDecide);
  int x = 0, y = 0;
  app->GetMouse().GetPos(x, y);

  FeedMenuMouse(
      [this](auto&& feed) {
        for (int i = 0; i < kButtons; ++i) feed(m_Buttons[i], i == 1 || i == 2);
      },
      m_CheckWindow, busy, click, x, y);
  if (busy) return;

  if (keys.IsPressed(CApp::kKeyCancel) && m_CheckWindow.GetState() != CAdvCheckWindow::kClosed) {
    app->PlayCancelSound();
    m_CheckWindow.Close();
    return;
  }
  const int state = m_CheckWindow.GetState();
  if (m_CheckWindow.GetType() == CAdvCheckWindow::kQuitGame && m_CheckWindow.GetAnswer() != CAdvCheckWindow::kNoAnswer &&
      state != CAdvCheckWindow::kOpening && state != CAdvCheckWindow::kClosing) {
    if (m_CheckWindow.GetAnswer() == CAdvCheckWindow::kYes) {
      control->ChangeScene(SceneId::kJumpToExit);
      control->StartTransition(SceneTrans::kFade, SceneTrans::kLongFrames);
    } else {
      app->PlayCancelSound();
      m_CheckWindow.Close();
    }
  }
  for (int i = 0; i < kButtons; ++i) {
    auto& button = m_Buttons[i];
    if (button.IsIntersectMouseFirst()) app->PlayHoverSound();
    if (button.IsPushDown()) {
      app->PlayClickSound();
      Act(i);
    }
  }
}

void CMainMenuScene::Act(int button) {
  CApp* app = App();
  auto* control = app->GetSceneControl();
  switch (button) {
    case kStart:
      app->GetBgm().Stop();
      control->ChangeScene(SceneId::kJumpToGameMainBegin);
      control->StartTransition(SceneTrans::kFade, SceneTrans::kLongFrames);
      break;
    case kConfig:
      control->CallScene(SceneId::kConfig);
      control->StartTransition(SceneTrans::kFade, SceneTrans::kMenuFrames);
      break;
    case kQuit:
      m_CheckWindow.Open(CAdvCheckWindow::kQuitGame);
      break;
    default:
      break;
  }
}

void CMainMenuScene::Draw() {
  m_Background.Draw(0.0f, 0.0f, 0xFFFFFFFF);
  m_TitlePicture.Draw(40.0f, 0.0f, 0xFFFFFFFF);
  m_BottomLine.Draw(64.0f, 576.0f, 0xFFFFFFFF);
  for (auto& button : m_Buttons) button.Draw(0xFFFFFFFF);
  m_CheckWindow.Draw();
}

void CMainMenuScene::Restore() {
  for (auto& button : m_Buttons) button.Restore();
  m_CheckWindow.Restore();
}
