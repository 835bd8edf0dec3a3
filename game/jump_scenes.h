#pragma once
// The jump scenes: each waits until the transition that brought it in has ended, then requests the next
// scene once. They give the game its routes out of the program, to the title and into the story.

#include "game/game_task.h"

/// Clears the frame to black; the routes differ only in what they request.
class CJumpSceneBase : public IGameTask {
 public:
  void Update() override;
  void Draw() override;

 protected:
  /// Runs on the first frame the scene control is idle, and only then.
  virtual void Jump() = 0;

 private:
  bool m_bJumped = false;
};

/// Ends the program without the close question.
class CJumpToExitScene : public CJumpSceneBase {
 protected:
  void Jump() override;
};

/// Drops every stacked scene, then the title.
class CJumpToTitleScene : public CJumpSceneBase {
 protected:
  void Jump() override;
};

/// Into the story: a new game, from chapter one, or at the stored chapter.
class CJumpToGameMainBeginScene : public CJumpSceneBase {
 public:
  /// The new game starts at the first chapter's beginning: its opening is read ahead while this scene
  /// fades in.
  void Initialize() override;

 protected:
  void Jump() override;
};
class CJumpToGameMainMainScene : public CJumpSceneBase {
 protected:
  void Jump() override;
};
class CJumpToGameMainRestoreScene : public CJumpSceneBase {
 protected:
  void Jump() override;
};
