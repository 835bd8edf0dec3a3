#pragma once
// The configuration screen (scene 13): fifty setting buttons and seven gauges over the player's settings,
// each change applied at once, with looping previews of music, a sound effect and a voice at the chosen
// volumes and help pictures under the cursor while the tutorial setting is on. Cancel puts back the
// settings the screen was entered with (the display mode among them), defaults puts back the game's own;
// the side column leads through the confirmation window to the title or out of the game.

#include <array>
#include <memory>
#include <vector>

#include "adventure/notify_update_config.h"
#include "game/adv_check_window.h"
#include "game/button_manager.h"
#include "game/game_task.h"
#include "gamebase/button.h"
#include "gamebase/divide_texture.h"
#include "gamebase/motions.h"
#include "graphics/graphics3d/texture_multi.h"
#include "sound/sound_ex.h"

class CConfigScene : public IGameTask, public VuskGameSDK4th::GameLibrary::INotifyUpdateConfig {
 public:
  static constexpr int kMenuButtons = 12;
  static constexpr int kSettingButtons = 50;
  static constexpr int kGauges = 7;
  static constexpr int kHelps = 16;
  // The side column.
  enum MenuButton : int { kMenuQuit = 6, kMenuHidden = 7, kMenuTitle = 8, kMenuDefaults = 9, kMenuCancel = 10, kMenuOk = 11 };
  // The preview switches among the setting buttons.
  enum PreviewButton : int { kBgmPreview = 33, kSePreview = 34, kVoicePreview = 35 };

  /// One frame of the player's input: the cursor, the decide key pressed this frame and held, the cancel
  /// key pressed this frame.
  struct Input {
    int x = -9999;
    int y = -9999;
    bool click = false;
    bool down = false;
    bool cancel = false;
  };

  /// Where a gauge sits: its setting and maximum, the bar, the overlay and the knob's left edge less the fill,
  /// and the corner of the area that takes the mouse.
  struct Gauge {
    int setting;
    int max;
    int barX, barY;
    int overlayX, overlayY;  // no overlay, knob or drawing for the hidden voice gauge (overlayX < 0)
    int knobX, knobY;
    int hitX, hitY;
    int knobHitX;  // the knob's hit rectangle begins at fill - knob width / 2 + this
    int help;
  };
  static const std::array<Gauge, kGauges>& Gauges();

  CConfigScene();
  ~CConfigScene() override;
  CConfigScene(const CConfigScene&) = delete;
  CConfigScene& operator=(const CConfigScene&) = delete;

  void Initialize() override;
  /// Nothing while a scene change runs; otherwise the frame's input goes to Step.
  void Update() override;
  void Draw() override;
  void Restore() override;
  void Suspend() override;
  void Resume() override;

  /// One frame of the screen with the given input.
  void Step(const Input& input);
  /// The buttons from the settings: every switch shows its setting's value; the switches that cannot be
  /// used here are disabled.
  void ShowConfig();
  void OnUpdateConfig(VuskGameSDK4th::GameLibrary::CConfigData& config) override;

  void PlayBgmPreview();
  void PlaySePreview();
  void PlayVoicePreview();
  void StopBgmPreview();
  void StopSePreview();
  void StopVoicePreview();

  VuskGameSDK4th::GameBase::CButtonEx& GetMenuButton(int i) { return m_MenuButtons[static_cast<size_t>(i)]; }
  /// Button 30 is never made (it stays invalid).
  VuskGameSDK4th::GameBase::CButtonEx& GetSettingButton(int i) { return m_SettingButtons[static_cast<size_t>(i)]; }
  CAdvCheckWindow& GetCheckWindow() { return *m_pCheckWindow; }
  VuskGameSDK4th::Base::Sound::CSoundEx& GetPreview(int i) { return m_Previews[static_cast<size_t>(i)]; }
  /// The area of gauge i that takes the mouse, and its knob's; empty without their pictures.
  RECT GetGaugeRect(int i) const;
  RECT GetKnobRect(int i) const;
  /// The bar's filled width of gauge i for its setting now.
  int GetFill(int i) const;
  int GetBarWidth() const { return m_Bar.GetSize().cx; }
  bool IsDragging() const { return m_bDrag; }
  bool IsLeaving() const { return m_bLeaving; }
  const VuskGameSDK4th::Base::Graphics::Graphics3D::CTextureMulti& GetDigitsPicture() const { return m_DigitsPicture; }

 private:
  void MakeMenuGroup();
  void MakeSettingsGroup();
  void SetHelp(VuskGameSDK4th::GameBase::CZoomMotionTexture& help,
               VuskGameSDK4th::Base::Graphics::Graphics3D::CTextureMulti* picture, RECT source, int x, int y);
  /// The settings change: display, music volume, observers; then the buttons.
  void ApplyAndShow();
  void PushDownAction(int button);
  void ReleaseAction(int button);
  void MenuAction(int button);
  void UpdateGauges(const Input& input, bool settingUnderCursor);
  void StopPreviews();
  void Leave();
  void PushUpQuestionButtons();
  int Setting(int index) const;
  void SetSetting(int index, int value);
  void DrawNumber(int value, const int (&xs)[3], int y);
  void PlayPreview(int i, const char* file, int setting);

  std::vector<int> m_SavedSettings;
  std::unique_ptr<CAdvCheckWindow> m_pCheckWindow;
  VuskGameSDK4th::Base::Graphics::Graphics3D::CTextureMulti m_Background;

  CButtonManager m_MenuGroup;
  VuskGameSDK4th::Base::Graphics::Graphics3D::CTextureMulti m_MenuSheet, m_MenuHelpPicture;
  VuskGameSDK4th::Base::Graphics::Graphics3D::CTextureMulti m_LowerSheet, m_LowerHelpPicture;
  std::array<VuskGameSDK4th::GameBase::CButtonEx, kMenuButtons> m_MenuButtons;
  std::vector<std::unique_ptr<VuskGameSDK4th::GameBase::CZoomMotionTexture>> m_MenuHelps;

  CButtonManager m_SettingsGroup;
  VuskGameSDK4th::Base::Graphics::Graphics3D::CTextureMulti m_SwitchSheet, m_SpareSheet, m_PreviewSheet, m_StepSheet;
  VuskGameSDK4th::Base::Graphics::Graphics3D::CTextureMulti m_SettingHelpPicture;
  std::array<VuskGameSDK4th::GameBase::CButtonEx, kSettingButtons> m_SettingButtons;
  std::vector<std::unique_ptr<VuskGameSDK4th::GameBase::CZoomMotionTexture>> m_SettingHelps;

  VuskGameSDK4th::Base::Graphics::Graphics3D::CTextureMulti m_LabelPicture, m_DigitsPicture;
  VuskGameSDK4th::GameBase::CDivideTexture m_Label, m_Digits;
  VuskGameSDK4th::Base::Graphics::Graphics3D::CTextureMulti m_Overlay, m_Bar, m_Knob;
  std::array<VuskGameSDK4th::Base::Sound::CSoundEx, 3> m_Previews;

  bool m_bDrag = false;
  int m_DragGauge = 0;
  bool m_bObserving = false;
  bool m_bLeaving = false;
};
