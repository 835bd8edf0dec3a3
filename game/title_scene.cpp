#include "game/title_scene.h"

#include "base/math/sin_table.h"
#include "game/app.h"
#include "game/game_picture.h"
#include "game/main_menu_scene.h"
#include "game/scene_ids.h"

namespace {
enum Picture { kBackground, kTitle, kBottomLine, kPrompt };
const GamePicturePlace kPictures[4] = {
    {"obj\\b_000_000.bmp", 0.0f, 0.0f, 800, 600},
    {"obj\\g_000_000.bmp", 40.0f, 0.0f, 720, 200},
    {"obj\\b_000_002.bmp", 64.0f, 576.0f, 672, 20},
    {"obj\\b_000_003.bmp", 40.0f, 456.0f, 720, 40},
};
constexpr DWORD kOpaque = 0xFFFFFFFF;
constexpr DWORD kInvisible = 0x00FFFFFF;
constexpr int kPhaseStep = 4;
constexpr int kPhaseTurn = 512;
constexpr int kBlinkFrames = 15;

DWORD WithAlpha(int alpha) { return static_cast<DWORD>(alpha) * 0x1000000u + 0xFFFFFFu; }
}  // namespace

void CTitleScene::Initialize() {
  LoadGamePictures(m_Pictures, kPictures, 4);
  // The menu comes next: what it shows beyond the title's pictures is read and inflated meanwhile, not in
  // the frame it starts in.
  App()->GetPicturesAhead().Start(CMainMenuScene::OwnPictureFiles());
  if (auto* talk = App()->GetTalkManager()) {
    talk->StopSound(1, 0, 0);
    talk->StopSound(0, 0, 0);
    talk->StopSound(2, 0, 0);
    talk->StopAllSound();
  }
  App()->GetBgm().Stop();
}

void CTitleScene::Update() {
  auto& keys = App()->GetVirtualKey();
  switch (m_State) {
    case 0:
      Fade(0, 255, 60);
      m_State = 1;
      break;
    case 1:
      m_Alpha.Next();
      if (m_Alpha.IsEnd()) {
        Wait(10);
        m_State = 2;
      }
      break;
    case 2:
      m_Wait.Next();
      if (m_Wait.IsEnd()) {
        Fade(0, 255, 120);
        m_State = 3;
      }
      break;
    case 3:
      m_Alpha.Next();
      if (m_Alpha.IsEnd()) {
        Wait(2);
        m_State = 4;
      }
      break;
    case 4:
      m_Wait.Next();
      if (m_Wait.IsEnd()) {
        Fade(0, 255, 15);
        m_State = 5;
      }
      break;
    case 5:
      m_Alpha.Next();
      if (m_Alpha.IsEnd()) {
        Wait(30);
        m_State = 6;
      }
      break;
    case 6:
      m_Wait.Next();
      if (m_Wait.IsEnd()) {
        m_PromptPhase = 0;
        m_PromptAlpha = 0;
        m_State = 7;
      }
      break;
    case 7: {
      m_PromptPhase = (m_PromptPhase + kPhaseStep) % kPhaseTurn;
      const int alpha = static_cast<int>(static_cast<int64_t>(VuskGameSDK4th::Base::Math::GetSin(m_PromptPhase)) * 255 / 65536);
      m_PromptAlpha = alpha < 0 ? 0 : alpha;
      if (keys.IsPressed(CApp::kKeyDecide) || keys.IsPressed(CApp::kKeyCancel)) {
        App()->PlayClickSound();
        m_Count = 0;
        m_State = 8;
      }
      break;
    }
    case 8:
      if (++m_Count > kBlinkFrames) m_State = 9;
      break;
    case 9: {
      auto* control = App()->GetSceneControl();
      control->ChangeScene(SceneId::kMainMenu);
      control->StartTransition(SceneTrans::kFade, SceneTrans::kMenuFrames);
      m_State = 10;
      break;
    }
    default:
      break;
  }
}

void CTitleScene::Draw() {
  if (m_State == 0) return;
  const auto draw = [this](int picture, DWORD color) { DrawGamePicture(m_Pictures, kPictures, picture, color); };
  const DWORD alpha = WithAlpha(m_Alpha.GetValue());
  if (m_State <= 2) {
    draw(kBackground, alpha);
    return;
  }
  draw(kBackground, kOpaque);
  if (m_State <= 4) {
    draw(kTitle, alpha);
    return;
  }
  draw(kTitle, kOpaque);
  if (m_State <= 6) {
    draw(kBottomLine, alpha);
    return;
  }
  draw(kBottomLine, kOpaque);
  if (m_State == 7)
    draw(kPrompt, WithAlpha(m_PromptAlpha));
  else
    draw(kPrompt, (m_Count / 2) % 2 == 1 ? kOpaque : kInvisible);
}
