#include "game/pending_scene.h"

#include "base/auxiliary/debug_print.h"
#include "game/app.h"
#include "game/scene_ids.h"

namespace {
constexpr int kLabelSize = 32;
constexpr float kLabelX = 48.0f;
constexpr float kLabelY = 48.0f;
}  // namespace

void CPendingScene::Initialize() {
  m_Label.GetFont().SetSize(kLabelSize, 0);
  if (!m_Label.Create(m_Name, 2, 2, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED))
    VuskGameSDK4th::Base::Auxiliary::DebugPrint("CPendingScene::Initialize() 画面名を表示できません");
}

void CPendingScene::Update() {
  CApp* app = App();
  auto* control = app->GetSceneControl();
  if (m_bLeaving || control->IsBusy()) return;
  auto& keys = app->GetVirtualKey();
  const bool decide = keys.IsPressed(CApp::kKeyDecide);
  if (!decide && !keys.IsPressed(CApp::kKeyCancel)) return;
  m_bLeaving = true;
  if (decide)
    app->PlayClickSound();
  else
    app->PlayCancelSound();
  if (!control->GetStack().empty()) {
    app->ReturnScene();
  } else {
    control->ChangeScene(SceneId::kJumpToTitle);
    control->StartTransition(SceneTrans::kFade, SceneTrans::kMenuFrames);
  }
}

void CPendingScene::Draw() {
  App()->GetDrawFrame().Clear(0xFF102040);
  m_Label.Draw(kLabelX, kLabelY, 0xFFFFFFFF);
}

void CPendingScene::Restore() {}
