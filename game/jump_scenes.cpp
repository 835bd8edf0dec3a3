#include "game/jump_scenes.h"

#include "game/adv_main_scene.h"
#include "game/app.h"
#include "game/scene_ids.h"

using VuskGameSDK4th::GameBase::CSceneTaskControl;

namespace {
void ChangeWithFade(CApp* app, int id, int frames) {
  CSceneTaskControl* control = app->GetSceneControl();
  control->ChangeScene(id);
  control->StartTransition(SceneTrans::kFade, frames);
}
}  // namespace

void CJumpSceneBase::Update() {
  CApp* app = App();
  if (m_bJumped || !app || !app->GetSceneControl() || app->GetSceneControl()->IsBusy()) return;
  m_bJumped = true;
  Jump();
}

void CJumpSceneBase::Draw() {
  if (CApp* app = App()) app->GetDrawFrame().Clear(0xFF000000);
}

void CJumpToExitScene::Jump() { App()->Quit(); }

void CJumpToTitleScene::Jump() {
  App()->GetSceneControl()->ClearStack();
  ChangeWithFade(App(), SceneId::kTitle, SceneTrans::kLongFrames);
}

void CJumpToGameMainBeginScene::Initialize() {
  CApp* app = App();
  if (app != nullptr && app->GetTalkManager() != nullptr)
    app->GetTalkManager()->ReadOpeningAhead(CAdvMainScene::ChapterScript(0));
}

void CJumpToGameMainBeginScene::Jump() { ChangeWithFade(App(), SceneId::kAdvNewGame, SceneTrans::kMenuFrames); }
void CJumpToGameMainMainScene::Jump() { ChangeWithFade(App(), SceneId::kAdvFromChapterOne, SceneTrans::kMenuFrames); }
void CJumpToGameMainRestoreScene::Jump() { ChangeWithFade(App(), SceneId::kAdvRestore, SceneTrans::kMenuFrames); }
