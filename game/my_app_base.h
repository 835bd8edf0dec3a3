#pragma once
// The game's application object: the window described by "cfg\init.ini", the game's frame on the
// application thread, and the question before the game ends.

#include "base/appframe/game_app_base.h"

class CMyAppBase : public VuskGameSDK4th::Base::AppFrame::CGameAppBase {
 public:
  CMyAppBase() = default;
  ~CMyAppBase() override;

  /// Builds the game's frame on the application thread, runs its loop and destroys it.
  void Main() override;
  /// Title, client size ("WindowTitle", "WindowWidth", "WindowHeight"; 0 when missing), a maximise box and
  /// the program's icon "ICO_00".
  void SetWindowInfo(VuskGameSDK4th::Base::AppFrame::CWindowInfo& info) override;
  /// Yes / No on the game window; true for Yes.
  bool OnCloseQuery() override;
};
