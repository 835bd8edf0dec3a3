#pragma once
// The talk manager's choices: a plate picture over a darkened screen and up to 20 choice buttons, each
// drawn from the picture named by its choice. The plate and the button positions come from the start-up
// keys; a restored game that had choices on screen shows them again.

#include <array>
#include <string>
#include <vector>

#include "adventure/config_data.h"
#include "adventure/talk_manager_data.h"
#include "base/appframe/initializer_script.h"
#include "gamebase/button.h"
#include "gamebase/task.h"
#include "gamebase/texture_pool.h"
#include "graphics/graphics3d/texture_multi.h"

namespace VuskGameSDK4th::GameLibrary {

class CTalkSelectionManager : public GameBase::ITask {
 public:
  static constexpr int kMaxChoices = 20;
  /// The start-up keys place this many buttons; choices beyond them have no place on screen.
  static constexpr int kPlacedChoices = 9;
  /// Rows a choice picture is divided into when "SelectPlateDivideNum" gives none.
  static constexpr int kDefaultRows = 3;
  /// The darkening over the whole window while choices are shown: black at alpha 160.
  static constexpr DWORD kShade = 0xA0000000;
  static constexpr int kHidden = 0;
  static constexpr int kShown = 2;

  /// The plate and button keys are read here; the division of the choice pictures at each build.
  explicit CTalkSelectionManager(CConfigData* config);
  CTalkSelectionManager(CConfigData* config, const Base::AppFrame::CInitializerScript& init);
  ~CTalkSelectionManager() override;
  CTalkSelectionManager(const CTalkSelectionManager&) = delete;
  CTalkSelectionManager& operator=(const CTalkSelectionManager&) = delete;

  void Initialize() override {}
  /// Every button counts its push-up.
  void Update() override;
  void Draw() override;
  /// The buttons rebuild their device objects after a reset.
  void Restore() override;
  void Suspend() override;
  void Resume() override;
  void Finalize() override {}

  /// Hides the choices and stores them (at most 20); does not show them.
  virtual void SetChoices(const std::vector<std::string>& names);
  /// Builds plate and buttons unless the plate is still loaded from an earlier show.
  virtual void Show();
  /// Releases plate, buttons and their pictures.
  virtual void Hide();
  virtual bool IsShown() const { return m_Data.m_bSelecting; }
  /// The buttons take the cursor in order; the first that reports a click ends the round (true). Without a
  /// click, whether any button has the cursor over it.
  virtual bool InputToChoices(int x, int y, bool click);
  virtual TalkSelectionManagerData GetState() const { return m_Data; }
  virtual void Restore(const TalkSelectionManagerData& data);

  CConfigData* GetConfigData() const { return m_pConfig; }
  int GetChoiceCount() const { return m_Count; }
  /// The button of a choice (0 to 19); a button without a picture is not valid.
  GameBase::CButton& GetButton(int choice) { return m_Buttons[static_cast<size_t>(choice)]; }

 private:
  void _Build();
  void _Release();

  CConfigData* m_pConfig;
  // A copy: the key table is read once at start-up and only read afterwards.
  Base::AppFrame::CInitializerScript m_Init;
  std::string m_PlateFile;
  int m_PlateX = 0;
  int m_PlateY = 0;
  int m_ButtonPos[kPlacedChoices][2] = {};
  Base::Graphics::Graphics3D::CTextureMulti m_Plate;
  int m_State = kHidden;
  int m_Count = 0;
  std::array<std::string, kMaxChoices> m_Names;
  std::array<GameBase::CButton, kMaxChoices> m_Buttons;
  std::array<GameBase::ITexture*, kMaxChoices> m_ButtonTextures{};
  GameBase::CTexturePool m_Pool;
  TalkSelectionManagerData m_Data;
};

}  // namespace VuskGameSDK4th::GameLibrary
