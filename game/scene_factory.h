#pragma once
// Makes the game's scenes by id for the application's scene control, and gives them back.

#include "base/template/mediator.h"
#include "gamebase/task.h"

class CApp;

class CSceneFactory : public VuskGameSDK4th::GameBase::ITaskFactory, public VuskGameSDK4th::Base::Template::mediator<CApp> {
 public:
  explicit CSceneFactory(CApp* app) : mediator<CApp>(app) {}

  /// The scene of the id with its application set; null for an id without a scene (0, 1 and any id
  /// outside the table), and the scene control then shows none.
  VuskGameSDK4th::GameBase::ITask* CreateTask(int id) override;
  void ReleaseTask(VuskGameSDK4th::GameBase::ITask* task) override { delete task; }
};
