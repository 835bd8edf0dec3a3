#include "game/adv_main_scene.h"

#include <new>

#include "adventure/game_data.h"
#include "adventure/saved_path.h"
#include "base/auxiliary/debug_print.h"
#include "game/adv_inner_scenes.h"
#include "game/app.h"
#include "game/scene_ids.h"

namespace {
const char* const kChapterScripts[CAdvMainScene::kChapters] = {
    "scr\\001.txt", "scr\\002.txt", "scr\\003.txt", "scr\\004.txt", "scr\\005.txt", "scr\\006.txt", "scr\\007.txt",
};
constexpr int kStaffrollAt = CAdvMainScene::kChapters;
constexpr int kTitleAt = CAdvMainScene::kChapters + 1;
}  // namespace

CAdvMainScene::CAdvMainScene(int mode)
    : m_Mode(mode),
      m_pFactory(new CInnerSceneFactory(this)),
      m_pTransFactory(new VuskGameSDK4th::Base::Graphics::Graphics3D::CTrans3DFactory),
      m_pControl(new VuskGameSDK4th::GameBase::CSceneTaskControl) {
  m_pControl->SetTaskFactory(m_pFactory);
  m_pControl->SetTransFactory(m_pTransFactory);
}

CAdvMainScene::~CAdvMainScene() {
  // The control gives its scenes back to the factory, so it goes first.
  delete m_pControl;
  delete m_pTransFactory;
  delete m_pFactory;
}

void CAdvMainScene::Initialize() {
  CApp* app = App();
  // A new game starts at the first chapter's beginning, whose opening may already be read ahead.
  app->GetTalkManager()->Reset(m_Mode == 0 ? ChapterScript(0) : std::string());
  auto& data = app->GetGameData();
  if (m_Mode == 0) data.SetLocalSystemData(kChapterCounter, 0);
  if (m_Mode == 1) data.SetLocalSystemData(kChapterCounter, 1);
  NextChapter();
}

void CAdvMainScene::NextChapter() {
  CApp* app = App();
  auto& data = app->GetGameData();
  const int chapter = data.GetLocalSystemData(kChapterCounter);
  if (chapter >= 0 && chapter < kChapters) {
    PlayChapterScript(kChapterScripts[chapter]);
    // The staff roll follows the last chapter: its pictures are read and inflated meanwhile, not in the
    // frame it starts in.
    if (chapter == kChapters - 1) m_PicturesAhead.Start(CAdvStaffrollScene::PictureFiles());
  } else if (chapter == kStaffrollAt) {
    m_pControl->ChangeScene(kInnerStaffroll);
    m_pControl->StartTransition(SceneTrans::kFade, SceneTrans::kLongFrames);
  } else if (chapter == kTitleAt) {
    auto* outer = app->GetSceneControl();
    outer->ChangeScene(SceneId::kJumpToTitle);
    outer->StartTransition(SceneTrans::kFade, SceneTrans::kLongFrames);
    app->GetTalkManager()->Reset();
  } else {
    VuskGameSDK4th::Base::Auxiliary::DebugPrint("CAdvMainScene::NextChapter() 章番号 %d の続きはありません", chapter);
    return;
  }
  data.SetLocalSystemData(kChapterCounter, chapter + 1);
}

void CAdvMainScene::PlayChapterScript(const std::string& name) {
  App()->GetGameData().SetLocalSystemString(kChapterCounter, name);
  m_pControl->ChangeScene(kInnerTalk);
  m_pControl->StartTransition(SceneTrans::kCut, 0);
}

std::string CAdvMainScene::ChapterScript(int index) {
  return index >= 0 && index < kChapters ? kChapterScripts[index] : "";
}

int CAdvMainScene::SavedChapter(const VuskGameSDK4th::GameLibrary::CGameData& record) {
  // The counter names the chapter after the one being read, which the string names by its script.
  const int counter = record.GetLocalSystemData(kChapterCounter);
  const std::string script = record.GetLocalSystemString(kChapterCounter);
  if (counter < 1 || counter > kChapters || script != ChapterScript(counter - 1) ||
      record.GetTalkManagerData().m_ScriptName != script || !VuskGameSDK4th::GameLibrary::IsGameDataPath(script))
    return 0;
  return counter;
}

std::string CAdvMainScene::GetChapterScript() const { return App()->GetGameData().GetLocalSystemString(kChapterCounter); }

std::string CAdvMainScene::GetFollowingChapterScript() const {
  return ChapterScript(App()->GetGameData().GetLocalSystemData(kChapterCounter));
}

std::string CAdvMainScene::GetChoiceText(int index) const {
  if (index < 0 || index >= CInnerSelection::kChoices) return {};
  return App()->GetGameData().GetLocalSystemString(kChoicePictures + index);
}

VuskGameSDK4th::GameBase::ITask* CInnerSceneFactory::CreateTask(int id) {
  IInnerGameTask* scene = nullptr;
  switch (id) {
    case CAdvMainScene::kInnerTalk: scene = new (std::nothrow) CAdvTalkScene; break;
    case CAdvMainScene::kInnerSelection: scene = new (std::nothrow) CAdvSelectionScene; break;
    case CAdvMainScene::kInnerStaffroll: scene = new (std::nothrow) CAdvStaffrollScene; break;
    default: return nullptr;
  }
  if (scene) scene->SetMediator(GetMediator());
  return scene;
}
