#pragma once
// The game's application object: its window is a game window that reports full-screen switches.

#include "base/appframe/app_base.h"
#include "base/appframe/game_window.h"
#include "base/template/mediator.h"

namespace VuskGameSDK4th::Base::AppFrame {

class CGameAppBase : public CAppBase {
 public:
  CGameAppBase() = default;
  /// Stops and waits for the application thread first.
  ~CGameAppBase() override;

  /// Called after every full-screen switch with the new depth (0: windowed).
  virtual void OnDisplayModeChanged(int bits) {}
  /// A CGameWindowEx that reports to this application.
  void CreateWindowObject() override;

  class CGameWindowEx : public CGameWindow, public Template::mediator<CGameAppBase> {
   public:
    explicit CGameWindowEx(CGameAppBase* app) : Template::mediator<CGameAppBase>(app) {}
    void OnDisplayModeChanged(int bits) override {
      if (CGameAppBase* app = GetMediator()) app->OnDisplayModeChanged(bits);
    }
  };
};

}  // namespace VuskGameSDK4th::Base::AppFrame
