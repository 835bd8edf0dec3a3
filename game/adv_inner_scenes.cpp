#include "game/adv_inner_scenes.h"

#include "base/auxiliary/debug_print.h"
#include "game/app.h"
#include "game/game_picture.h"
#include "graphics/graphics3d/d3d_texture.h"

namespace {
constexpr int kNowhere = -9999;

struct PointerInput {
  bool click, right;
  int x, y;
};

PointerInput ReadInput(CApp* app) {
  PointerInput in{};
  auto& keys = app->GetVirtualKey();
  in.right = keys.IsPressed(CApp::kKeyCancel);
  in.click = keys.IsPressed(CApp::kKeyDecide);
  app->GetMouse().GetPos(in.x, in.y);
  return in;
}

// The choice plate and its buttons.
const char* const kPlatePicture = "obj\\e_000_000.bmp";
constexpr float kPlateX = 112.0f, kPlateY = 72.0f;
constexpr int kPlateWidth = 576, kPlateHeight = 456;
constexpr int kChoiceX = 320;
constexpr int kChoiceY[CInnerSelection::kChoices] = {262, 306, 350, 394};
constexpr int kChoiceWidth = 160, kChoiceHeight = 40;
constexpr DWORD kDimColor = 0xA0000000;

// The staff roll.
const char* const kStaffPictures[2] = {"obj\\g_000_002.bmp", "obj\\g_000_003.bmp"};
const char* const kStaffMusic = "bgm\\bgm_001.ogg";
constexpr int kFadeInFrames = 150;
constexpr int kShortFadeFrames = 30;
constexpr int kGapFrames = 20;
constexpr int kHoldFrames = 65535;
constexpr int kFadeOutFrames = 150;
}  // namespace

// ---- Talk --------------------------------------------------------------------------------------------------

void CAdvTalkScene::Initialize() {
  CApp* app = GetMediator()->GetApp();
  m_pTalk = std::make_unique<CTalkTask>(app);
  const std::string script = GetMediator()->GetChapterScript();
  auto* talk = app->GetTalkManager();
  // A game loaded from a save comes back where it was saved, not at its chapter's beginning.
  if (app->TakeTalkRestorePending()) {
    talk->Restore(app->GetGameData().GetTalkManagerData());
  } else if (!talk->PlayScript(script)) {
    VuskGameSDK4th::Base::Auxiliary::DebugPrint("CAdvTalkScene::Initialize() %s を再生できません (次へ進みます)",
                                                script.c_str());
    m_bFailed = true;
  }
  // Named after the script has started: that one may be the chapter named so by the chapter before.
  talk->SetFollowingScript(GetMediator()->GetFollowingChapterScript());
}

void CAdvTalkScene::Update() {
  CApp* app = GetMediator()->GetApp();
  const PointerInput in = ReadInput(app);
  m_pTalk->Input(in.click, in.right, in.x, in.y);
  const bool holding = m_pTalk->Update();
  if ((!holding || m_bFailed) && !m_bDone && !app->GetSceneControl()->IsBusy()) {
    m_bDone = true;
    GetMediator()->NextChapter();
  }
}

void CAdvTalkScene::Draw() { m_pTalk->Draw(); }
void CAdvTalkScene::Restore() { m_pTalk->Restore(); }
void CAdvTalkScene::Suspend() { m_pTalk->Suspend(); }
void CAdvTalkScene::Resume() { m_pTalk->Resume(); }

// ---- Choice ------------------------------------------------------------------------------------------------

void CInnerSelection::Initialize() {
  CAdvMainScene* owner = GetMediator();
  LoadGamePicture(m_Plate, kPlatePicture, kPlateWidth, kPlateHeight);
  for (int i = 0; i < kChoices; ++i) {
    const std::string name = owner->GetChoiceText(i);
    if (name.empty()) continue;
    LoadGamePicture(m_ButtonPictures[i], name.c_str(), kChoiceWidth, kChoiceHeight * 3);
    auto& button = m_Buttons[i];
    button.Create(&m_ButtonPictures[i], 1, 3, 0, 0, 0, 1, 0, 2, 0, 2, 0, 2);
    button.SetAutoPushUp(false);
    button.SetEnableIntersectDown(false);
    button.SetPos(kChoiceX, kChoiceY[i]);
  }
  owner->GetApp()->GetTalkManager()->ShowMsgWindow();
}

void CInnerSelection::UpdateInput(int x, int y, bool click) {
  for (auto& button : m_Buttons) {
    if (m_Chosen == -1)
      button.UpdateInput(x, y, click);
    else
      button.UpdateInput(kNowhere, kNowhere, false);
  }
}

void CInnerSelection::Update() {
  CApp* app = GetMediator()->GetApp();
  for (int i = 0; i < kChoices; ++i) {
    auto& button = m_Buttons[i];
    button.UpdateFrame();
    if (button.IsIntersectMouseFirst()) app->PlayHoverSound();
    if (button.IsPushDown()) {
      app->PlayClickSound();
      m_Chosen = i;
    }
  }
}

void CInnerSelection::Draw() {
  CApp* app = GetMediator()->GetApp();
  const SIZE window = GetInitWindowSize();
  VuskGameSDK4th::Base::Graphics::Graphics3D::DrawFillRect(app->GetDrawFrame().GetDevice(), 0.0f, 0.0f,
                                                           static_cast<float>(window.cx),
                                                           static_cast<float>(window.cy), kDimColor);
  m_Plate.Draw(kPlateX, kPlateY, 0xFFFFFFFF);
  for (auto& button : m_Buttons) button.Draw(0xFFFFFFFF);
}

void CInnerSelection::Restore() {
  for (auto& button : m_Buttons) button.Restore();
}

void CAdvSelectionScene::Initialize() {
  CAdvMainScene* owner = GetMediator();
  m_Selection.SetMediator(owner);
  m_pTalk = std::make_unique<CTalkTask>(owner->GetApp(), &m_Selection);
  m_Selection.Initialize();
}

void CAdvSelectionScene::Update() {
  CAdvMainScene* owner = GetMediator();
  CApp* app = owner->GetApp();
  const PointerInput in = ReadInput(app);
  m_pTalk->Input(in.click, in.right, in.x, in.y);
  m_pTalk->Update();
  if (m_Selection.GetChosen() != -1 && !app->GetSceneControl()->IsBusy() && !m_bDone) {
    m_bDone = true;
    app->GetGameData().SetLocalSystemData(CAdvMainScene::kLastChoice, m_Selection.GetChosen());
    owner->NextChapter();
  }
}

void CAdvSelectionScene::Draw() { m_pTalk->Draw(); }
void CAdvSelectionScene::Restore() { m_pTalk->Restore(); }
void CAdvSelectionScene::Suspend() { m_pTalk->Suspend(); }
void CAdvSelectionScene::Resume() { m_pTalk->Resume(); }

// ---- Staff roll --------------------------------------------------------------------------------------------

std::vector<std::string> CAdvStaffrollScene::PictureFiles() { return {kStaffPictures[0], kStaffPictures[1]}; }

void CAdvStaffrollScene::Initialize() {
  CAdvMainScene* owner = GetMediator();
  CApp* app = owner->GetApp();
  for (int i = 0; i < 2; ++i) {
    const SIZE window = GetInitWindowSize();
    // Read and decoded while the last chapter played (when the story came through it); the texture is made
    // here.
    const auto decoded = owner->GetPicturesAhead().Take(kStaffPictures[i]);
    LoadGamePicture(m_Pictures[i], kStaffPictures[i], window.cx, window.cy, decoded.get());
  }
  if (!m_Music.Open(kStaffMusic))
    VuskGameSDK4th::Base::Auxiliary::DebugPrint("CAdvStaffrollScene::Initialize() 音楽 %s を開けません (無音になります)",
                                                kStaffMusic);
  m_Music.SetVolumeLevel(app->GetConfigData().GetSetting(CApp::kSettingBgm) * 10);
  m_Music.Play(true, 0.0);
}

void CAdvStaffrollScene::Update() {
  CApp* app = GetMediator()->GetApp();
  auto& keys = app->GetVirtualKey();
  const bool pressed = keys.IsPressed(CApp::kKeyDecide) || keys.IsPressed(CApp::kKeyCancel);
  switch (m_State) {
    case 0:
      m_Alpha.Init(0, 255, kFadeInFrames);
      m_State = 1;
      break;
    case 1:
      m_Alpha.Next();
      if (m_Alpha.IsEnd()) {
        m_Wait.Init(0, kHoldFrames, kHoldFrames);
        m_State = 2;
      }
      break;
    case 2:
      m_Wait.Next();
      if (m_Wait.IsEnd() || pressed) {
        m_Alpha.Init(255, 0, kShortFadeFrames);
        m_State = 3;
      }
      break;
    case 3:
      m_Alpha.Next();
      if (m_Alpha.IsEnd()) {
        m_Wait.Init(0, kGapFrames, kGapFrames);
        m_State = 4;
      }
      break;
    case 4:
      m_Wait.Next();
      if (m_Wait.IsEnd()) {
        m_Alpha.Init(0, 255, kShortFadeFrames);
        m_State = 5;
      }
      break;
    case 5:
      m_Alpha.Next();
      if (m_Alpha.IsEnd()) {
        m_Wait.Init(0, kHoldFrames, kHoldFrames);
        m_State = 6;
      }
      break;
    case 6:
      m_Wait.Next();
      // The second picture can be cut short only by a player who has seen the logo to its end.
      if (m_Wait.IsEnd() || (app->GetConfigData().GetGlobalData(CApp::kGlobalLogoSeen) != 0 && pressed)) {
        m_Alpha.Init(255, 0, kFadeOutFrames);
        m_State = 7;
      }
      break;
    case 7:
      m_Alpha.Next();
      m_Music.SetVolumeLevel(app->GetConfigData().GetSetting(CApp::kSettingBgm) * m_Alpha.GetValue() * 10 / 255);
      if (m_Alpha.IsEnd()) m_State = 8;
      break;
    case 8:
      m_Music.Stop();
      m_Music.Close();
      m_State = 9;
      GetMediator()->NextChapter();
      break;
    default:
      break;
  }
}

void CAdvStaffrollScene::Draw() {
  CApp* app = GetMediator()->GetApp();
  app->GetDrawFrame().Clear(0xFF000000);
  const DWORD color = static_cast<DWORD>(m_Alpha.GetValue()) * 0x1000000u + 0xFFFFFFu;
  if (m_State >= 1 && m_State <= 3) m_Pictures[0].Draw(0.0f, 0.0f, color);
  if (m_State >= 5 && m_State <= 9) m_Pictures[1].Draw(0.0f, 0.0f, color);
}

void CAdvStaffrollScene::Finalize() {
  // Left before the roll ended (the game closed): the music stops with the scene.
  m_Music.Stop();
  m_Music.Close();
}
