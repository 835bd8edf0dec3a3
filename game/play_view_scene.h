#pragma once
// The scene replay page (scene 11) that the menus' replay button leads to. In this game it lists no scenes
// to replay: it is a picture with the column of nine menu buttons (its own button shown pushed and out of
// use) and the confirmation window for the title and quitting.

#include "game/adv_check_window.h"
#include "game/game_task.h"
#include "gamebase/button.h"
#include "graphics/graphics3d/texture_multi.h"

class CPlayViewScene : public IGameTask {
 public:
  enum Button { kSave = 0, kLoad = 1, kCgView = 2, kPlayView = 3, kSoundView = 4, kConfig = 5, kTitle = 6, kQuit = 7, kBack = 8, kButtons = 9 };

  void Initialize() override;
  void Update() override;
  void Draw() override;
  void Restore() override;

  VuskGameSDK4th::GameBase::CButton& GetButton(int index) { return m_SideButtons[index]; }
  CAdvCheckWindow& GetCheckWindow() { return m_CheckWindow; }
  /// Where button i sits (left, top).
  static POINT Position(int index);

 private:
  void Act(int button);
  void PopUpLeaveButtons();

  VuskGameSDK4th::Base::Graphics::Graphics3D::CTextureMulti m_Background;
  VuskGameSDK4th::Base::Graphics::Graphics3D::CTextureMulti m_SideButtonPicture;
  VuskGameSDK4th::GameBase::CButton m_SideButtons[kButtons];
  CAdvCheckWindow m_CheckWindow;
};
