/*
 * Turns a scene id into a newly made scene that already knows its application. CreateTask has
 * MakeScene pick and build the object, then sets the mediator through which the scene reaches the
 * application. The caller holds the scene until it hands it back to ReleaseTask, which deletes it.
 */
#include "game/scene_factory.h"

#include <new>

#include "base/auxiliary/debug_print.h"
#include "game/adv_main_scene.h"
#include "game/begin_script.h"
#include "game/cg_view_scene.h"
#include "game/cg_viewer_scene.h"
#include "game/config_scene.h"
#include "game/data_scene.h"
#include "game/jump_scenes.h"
#include "game/logo_scene.h"
#include "game/main_menu_scene.h"
#include "game/play_view_scene.h"
#include "game/scene_ids.h"
#include "game/sound_view_scene.h"
#include "game/title_scene.h"

namespace {
constexpr bool kLoadPage = true;
constexpr bool kSavePage = false;

// A failed allocation comes back as null from new (std::nothrow), the same answer as an unknown
// id, so one check in CreateTask covers both.
IGameTask* MakeScene(int id) {
  switch (id) {
    case SceneId::kLogo: return new (std::nothrow) CLogoScene;
    case SceneId::kTitle: return new (std::nothrow) CTitleScene;
    case SceneId::kMainMenu: return new (std::nothrow) CMainMenuScene;
    // Ids 5 and 7 build the same load page, as 6 and 8 build the same save page; the constructor
    // is not told which id was asked for.
    case SceneId::kDataLoad:
    case SceneId::kDataLoadAgain: return new (std::nothrow) CDataScene(kLoadPage);
    case SceneId::kDataSave:
    case SceneId::kDataSaveAgain: return new (std::nothrow) CDataScene(kSavePage);
    case SceneId::kCgView: return new (std::nothrow) CCgViewScene;
    case SceneId::kCgViewer: return new (std::nothrow) CCgViewerScene;
    case SceneId::kPlayView: return new (std::nothrow) CPlayViewScene;
    case SceneId::kSoundView: return new (std::nothrow) CSoundViewScene;
    case SceneId::kConfig: return new (std::nothrow) CConfigScene;
    case SceneId::kAdvNewGame: return new (std::nothrow) CAdvMainScene(0);
    case SceneId::kAdvFromChapterOne: return new (std::nothrow) CAdvMainScene(1);
    case SceneId::kAdvRestore: return new (std::nothrow) CAdvMainScene(2);
    case SceneId::kJumpToExit: return new (std::nothrow) CJumpToExitScene;
    case SceneId::kJumpToTitle: return new (std::nothrow) CJumpToTitleScene;
    case SceneId::kJumpToGameMainBegin: return new (std::nothrow) CJumpToGameMainBeginScene;
    case SceneId::kJumpToGameMainMain: return new (std::nothrow) CJumpToGameMainMainScene;
    case SceneId::kJumpToGameMainRestore: return new (std::nothrow) CJumpToGameMainRestoreScene;
    case SceneId::kBeginScript: return new (std::nothrow) CBeginScript;
    default: return nullptr;
  }
}
}  // namespace

VuskGameSDK4th::GameBase::ITask* CSceneFactory::CreateTask(int id) {
  VuskGameSDK4th::Base::Auxiliary::DebugPrint("scene set!!");
  IGameTask* scene = MakeScene(id);
  // The constructor has already run by now, so a scene cannot use its application there; such work
  // has to wait for a later call.
  if (scene) scene->SetMediator(GetMediator());
  return scene;
}
