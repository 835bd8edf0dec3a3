#pragma once
// The menu after the title: over the title picture it offers a new game, the configuration screen and
// quitting (asked first through the confirmation window), and plays the menu music.

#include <string>
#include <vector>

#include "game/adv_check_window.h"
#include "game/game_task.h"
#include "gamebase/button.h"
#include "graphics/graphics3d/texture_multi.h"

class CMainMenuScene : public IGameTask {
 public:
  enum Button { kStart = 0, kConfig = 8, kQuit = 9, kButtons = 10 };

  /// Its pictures that the title scene, which comes before it, does not show too.
  static std::vector<std::string> OwnPictureFiles();

  void Initialize() override;
  void Update() override;
  void Draw() override;
  void Restore() override;

  /// The start button up, the unused buttons 1 to 7 disabled, configuration and quit up.
  void ShowTopMenu();

  VuskGameSDK4th::GameBase::CButton& GetButton(int index) { return m_Buttons[index]; }
  CAdvCheckWindow& GetCheckWindow() { return m_CheckWindow; }

 private:
  void Act(int button);

  VuskGameSDK4th::Base::Graphics::Graphics3D::CTextureMulti m_Background;
  VuskGameSDK4th::Base::Graphics::Graphics3D::CTextureMulti m_TitlePicture;
  VuskGameSDK4th::Base::Graphics::Graphics3D::CTextureMulti m_BottomLine;
  VuskGameSDK4th::Base::Graphics::Graphics3D::CTextureMulti m_Sheet;
  VuskGameSDK4th::GameBase::CButton m_Buttons[kButtons];
  VuskGameSDK4th::Base::Graphics::Graphics3D::CTextureMulti m_StartPicture;
  CAdvCheckWindow m_CheckWindow;
};
