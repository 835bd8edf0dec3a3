#pragma once
// The story (scenes 14 to 16): the seven chapter scripts one after another, each in a talk scene of an
// inner scene control of its own, then the staff roll, then back to the title. Which chapter comes next is
// the chapter counter of the live save record, so a loaded game goes on where it was saved.

#include <string>

#include "game/game_task.h"
#include "adventure/picture_read_ahead.h"
#include "gamebase/scene_task_control.h"
#include "graphics/transition/trans3d_factory.h"

class CAdvMainScene;
class CInnerSceneFactory;

namespace VuskGameSDK4th::GameLibrary {
class CGameData;
}

/// The base of the story's inner scenes: a task that knows the story scene it runs in.
class IInnerGameTask : public VuskGameSDK4th::GameBase::ITask, public VuskGameSDK4th::Base::Template::mediator<CAdvMainScene> {
 public:
  void Initialize() override {}
  void Update() override {}
  void Draw() override {}
  void Restore() override {}
  void Suspend() override {}
  void Resume() override {}
  void Finalize() override {}
};

class CAdvMainScene : public IGameTask {
 public:
  // Inner scene ids.
  static constexpr int kInnerTalk = 1;
  static constexpr int kInnerSelection = 2;
  static constexpr int kInnerStaffroll = 3;
  // Where the story keeps its state in the save record's local system data and strings.
  static constexpr int kChapterCounter = 100;  // data: the next chapter; string: the script being played
  static constexpr int kLastChoice = 101;      // data: the index of the last choice of the choice scene
  static constexpr int kChoicePictures = 101;  // strings 101..104: the choice buttons' pictures
  static constexpr int kChapters = 7;

  /// 0 a new game from the first chapter, 1 from the second, 2 at the stored chapter.
  explicit CAdvMainScene(int mode);
  ~CAdvMainScene() override;
  CAdvMainScene(const CAdvMainScene&) = delete;
  CAdvMainScene& operator=(const CAdvMainScene&) = delete;

  void Initialize() override;
  void Update() override { m_pControl->Update(); }
  void Draw() override { m_pControl->Draw(); }
  void Restore() override { m_pControl->Restore(); }
  void Suspend() override { m_pControl->Suspend(); }
  void Resume() override { m_pControl->Resume(); }
  void DrawCapture() override { Draw(); }

  /// Goes on with the story by the chapter counter: the next chapter, the staff roll after the last, then
  /// the title. A counter outside that range does nothing.
  void NextChapter();
  void PlayChapterScript(const std::string& name);
  std::string GetChapterScript() const;
  /// The script NextChapter plays next; "" when the staff roll, the title or nothing comes next.
  std::string GetFollowingChapterScript() const;
  std::string GetChoiceText(int index) const;
  /// The script of chapter `index` (0 for the first); "" outside the story.
  static std::string ChapterScript(int index);
  /// The chapter a saved record takes the story back into (1 for the first): the chapter its counter and
  /// its talk were saved in. 0 when the record holds no chapter the story can go on from (a save of the
  /// script-driven start, one made outside the story, or one whose chapter and talk disagree).
  static int SavedChapter(const VuskGameSDK4th::GameLibrary::CGameData& record);

  /// The staff roll's pictures, read ahead from the start of the last chapter.
  VuskGameSDK4th::GameLibrary::CPictureReadAhead& GetPicturesAhead() { return m_PicturesAhead; }

  int GetMode() const { return m_Mode; }
  CApp* GetApp() const { return App(); }
  VuskGameSDK4th::GameBase::CSceneTaskControl& GetInnerControl() { return *m_pControl; }

 private:
  int m_Mode;
  CInnerSceneFactory* m_pFactory;
  VuskGameSDK4th::Base::Graphics::Graphics3D::CTrans3DFactory* m_pTransFactory;
  VuskGameSDK4th::GameBase::CSceneTaskControl* m_pControl;
  VuskGameSDK4th::GameLibrary::CPictureReadAhead m_PicturesAhead;
};

/// Makes the story's inner scenes by id: 1 talk, 2 choice, 3 staff roll; none for any other id.
class CInnerSceneFactory : public VuskGameSDK4th::GameBase::ITaskFactory, public VuskGameSDK4th::Base::Template::mediator<CAdvMainScene> {
 public:
  explicit CInnerSceneFactory(CAdvMainScene* owner) : mediator<CAdvMainScene>(owner) {}
  VuskGameSDK4th::GameBase::ITask* CreateTask(int id) override;
  void ReleaseTask(VuskGameSDK4th::GameBase::ITask* task) override { delete task; }
};
