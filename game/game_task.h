#pragma once
// The base of every top-level scene of the game: a task that knows the application it runs in. The scene
// factory sets the back-pointer on every scene it makes; scenes use the application's long-lived objects
// (input, settings, texture pool, sounds, draw frame, scene control) through it.

#include "base/template/mediator.h"
#include "gamebase/task.h"

class CApp;

class IGameTask : public VuskGameSDK4th::GameBase::ITask, public VuskGameSDK4th::Base::Template::mediator<CApp> {
 public:
  void Initialize() override {}
  void Update() override {}
  void Draw() override {}
  void Restore() override {}
  void Suspend() override {}
  void Resume() override {}
  void Finalize() override {}

 protected:
  CApp* App() const { return GetMediator(); }
};
