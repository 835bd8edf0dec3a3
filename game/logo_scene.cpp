#include "game/logo_scene.h"

#include "game/app.h"
#include "game/game_picture.h"
#include "game/scene_ids.h"

namespace {
const GamePicturePlace kPictures[4] = {
    {"obj\\a_000_000.bmp", 0.0f, 0.0f, 800, 600},
    {"obj\\a_000_001.bmp", 296.0f, 256.0f, 208, 88},
    {"obj\\a_000_002.bmp", 136.0f, 464.0f, 528, 40},
    {"obj\\g_000_004.bmp", 0.0f, 0.0f, 800, 600},
};
constexpr int kFadeFrames = 30;
constexpr int kHoldFrames = 300;
constexpr int kGapFrames = 20;
}  // namespace

void CLogoScene::Initialize() {
  LoadGamePictures(m_Pictures, kPictures, 4);
}

bool CLogoScene::Clicked() {
  auto& keys = App()->GetVirtualKey();
  return keys.IsPressed(CApp::kKeyDecide) || keys.IsPressed(CApp::kKeyCancel);
}

void CLogoScene::Update() {
  switch (m_State) {
    case 0:
      Fade(0, 255, kFadeFrames);
      m_State = 1;
      break;
    case 1:
      m_Alpha.Next();
      if (m_Alpha.IsEnd()) {
        Wait(kHoldFrames);
        m_State = 2;
      }
      break;
    case 2:
      m_Wait.Next();
      if (m_Wait.IsEnd() || Clicked()) {
        Fade(255, 0, kFadeFrames);
        m_State = 3;
      }
      break;
    case 3:
      m_Alpha.Next();
      if (m_Alpha.IsEnd()) {
        Wait(kGapFrames);
        m_State = 4;
      }
      break;
    case 4:
      m_Wait.Next();
      if (m_Wait.IsEnd()) {
        Fade(0, 255, kFadeFrames);
        m_State = 5;
      }
      break;
    case 5:
      m_Alpha.Next();
      if (m_Alpha.IsEnd()) {
        Wait(kHoldFrames);
        m_State = 6;
      }
      break;
    case 6:
      m_Wait.Next();
      if (m_Wait.IsEnd() || (App()->GetConfigData().GetGlobalData(CApp::kGlobalLogoSeen) != 0 && Clicked())) {
        Fade(255, 0, kFadeFrames);
        m_State = 7;
      }
      break;
    case 7:
      m_Alpha.Next();
      if (m_Alpha.IsEnd()) m_State = 8;
      break;
    case 8: {
      auto* control = App()->GetSceneControl();
      control->ChangeScene(SceneId::kTitle);
      control->StartTransition(SceneTrans::kCut, 0);
      App()->GetConfigData().SetGlobalData(CApp::kGlobalLogoSeen, 1);
      m_State = 9;
      break;
    }
    default:
      break;
  }
}

void CLogoScene::Draw() {
  App()->GetDrawFrame().Clear(0xFF000000);
  const DWORD color = static_cast<DWORD>(m_Alpha.GetValue()) * 0x1000000u + 0xFFFFFFu;
  if (m_State >= 1 && m_State <= 3) {
    for (int i = 0; i < 3; ++i) DrawGamePicture(m_Pictures, kPictures, i, color);
  } else if (m_State >= 5) {
    DrawGamePicture(m_Pictures, kPictures, 3, color);
  }
}
