#pragma once
// The configuration scene of the script frame (kind 3): the game's settings as a screen laid out by
// "cfg\ConfigScene.ini", with choice and toggle buttons, seven sliders with their number displays, a hint
// picture for every control under the cursor, and buttons to the other menus, the title and out of the
// game. Every change goes into the frame's settings at once and is applied; Cancel puts back what the
// settings were when the scene was entered.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "adventure/notify_update_config.h"
#include "scriptframe/closing_fade.h"
#include "scriptframe/config_mater.h"
#include "scriptframe/game_frame.h"
#include "scriptframe/menu_layout.h"
#include "scriptframe/menu_steps.h"
#include "scriptframe/message_box_task.h"
#include "scriptframe/script_button_task.h"
#include "scriptframe/script_sprite_task.h"

namespace VuskGameSDK4th::GameFrameWithScript {

class CExecuteConfigScene : public IExecuteScene, public GameLibrary::INotifyUpdateConfig {
 public:
  static constexpr const char* kLayoutFile = "cfg\\ConfigScene.ini";
  static constexpr int kButtons = 100;
  static constexpr int kMaters = 10;
  static constexpr int kUsedMaters = 7;
  /// The slider whose setting (the wait speed) runs to 200 and whose display shows 200 - the setting.
  static constexpr int kWaitMater = 3;

  CExecuteConfigScene() = default;
  ~CExecuteConfigScene() override;

  void Initialize() override;
  void Update() override;
  void Draw() override;
  void Restore() override;
  void Suspend() override;
  void Resume() override;
  void Finalize() override;

  void OnUpdateConfig(GameLibrary::CConfigData& config) override { ShowConfig(config); }
  /// Buttons and sliders as the settings stand.
  void ShowConfig(GameLibrary::CConfigData& config);

  CGameScript_ButtonSpriteTask* GetButton(int i) const { return m_pButton[static_cast<size_t>(i)].get(); }
  CConfigMater* GetMater(int i) const { return m_pMater[static_cast<size_t>(i)].get(); }
  const CMenuHints* GetHints() const { return m_pHints.get(); }
  CGameScript_MessageBoxTask* GetMessageBox() const { return m_pMessageBox.get(); }
  size_t GetObjectCount() const { return m_Objects.size(); }
  bool IsExiting() const { return m_Exit.IsRunning(); }

  /// The glyphs the number displays draw now, as (display, glyph, x, y).
  struct NumberGlyph {
    int display, glyph, x, y;
    bool operator==(const NumberGlyph& o) const {
      return display == o.display && glyph == o.glyph && x == o.x && y == o.y;
    }
  };
  std::vector<NumberGlyph> NumberGlyphs() const;

 private:
  struct Pos {
    int32_t x = 0, y = 0;
  };
  void _Read(const char* file);
  void _ReadMater(CLayoutSection& section, int index);
  void _ReadNumber(CLayoutSection& section, int index);
  // The steps of Update, besides the pictures and the box's answer: the box; the right click; the sliders
  // (true when the cursor is on one; `moved` marks those the player moved); the buttons' actions and the
  // moved sliders' settings (each true when a setting changed).
  void _UpdateBox(const MenuInput& in);
  void _CloseBoxOrLeaveOnRightClick(const MenuInput& in);
  bool _UpdateSliders(const MenuInput& in, bool open, std::array<bool, kMaters>& moved);
  bool _ActOnButtons(const std::function<void()>& startExit);
  bool _WriteMovedSliders(const std::array<bool, kMaters>& moved);
  bool _InputOpen() const;
  void _Leave();

  /// The stored values taken on entry (settings, global stores, unlock flags).
  struct Stored {
    std::vector<int> settings, globalData, cgFlags, playViewFlags, soundFlags;
    std::vector<std::string> globalStrings;
  };
  Stored m_SavedConfig;
  std::vector<std::unique_ptr<CGameScript_DivideSpriteTask>> m_Objects;
  std::vector<std::unique_ptr<CGameScript_ButtonSpriteTask>> m_pButton;
  std::vector<std::unique_ptr<CConfigMater>> m_pMater;
  std::vector<std::unique_ptr<CConfigNumber>> m_pNumber;
  Pos m_NumberPos[kMaters][4];
  std::unique_ptr<CMenuHints> m_pHints;
  std::unique_ptr<CGameScript_MessageBoxTask> m_pMessageBox;
  CClosingFade m_Exit;
};

}  // namespace VuskGameSDK4th::GameFrameWithScript
