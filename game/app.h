#pragma once
// The game's application object: it owns every long-lived object of the game (input, frame timer, settings
// and read record, the live save record, texture pool, system sounds, draw frame, the menus' music channel
// and the talk manager) and runs the game loop, the only message pump and frame loop of the game window.
// Scenes reach it through their back-pointer and use these objects directly.

#include <array>
#include <functional>
#include <memory>

#include "adventure/config_data.h"
#include "adventure/game_data.h"
#include "adventure/talk_manager.h"
#include "base/appframe/app_frame.h"
#include "base/input/keyboard.h"
#include "base/input/mouse.h"
#include "base/input/virtual_key.h"
#include "base/timer/fps_timer.h"
#include "base/timer/timer.h"
#include "gamebase/scene_task_control.h"
#include "adventure/picture_read_ahead.h"
#include "gamebase/texture_pool.h"
#include "graphics/graphics3d/debug_string_layer3d.h"
#include "graphics/graphics3d/direct3d_draw_frame.h"
#include "sound/sound_ex.h"

/// The client size the game's fixed layouts are drawn for: "WindowWidth" x "WindowHeight" of the start-up
/// keys.
SIZE GetInitWindowSize();

class CApp : public VuskGameSDK4th::Base::AppFrame::CAppFrame, public VuskGameSDK4th::Base::AppFrame::IWinMsgHook {
 public:
  // The game's virtual keys.
  static constexpr int kKeyDecide = 0;   // left button, Space
  static constexpr int kKeyCancel = 1;   // right button, Enter, Esc
  static constexpr int kKeyLogUp = 2;    // Page Up
  static constexpr int kKeyLogDown = 3;  // Page Down
  static constexpr int kKeySkip = 4;     // Ctrl, while held
  // The system sounds.
  static constexpr int kSoundClick = 0;
  static constexpr int kSoundCancel = 1;
  static constexpr int kSoundHover = 2;
  // Settings the application itself applies.
  static constexpr int kSettingDisplay = 0;
  static constexpr int kSettingBgm = 8;
  static constexpr int kSettingSe = 9;
  static constexpr int kSettingRightClick = 11;
  static constexpr int kSettingTutorial = 13;
  static constexpr int kSettingConfirm = 14;
  // Global data: 1 once the logo has been shown to its end.
  static constexpr int kGlobalLogoSeen = 1;

  /// On the application thread, after the window exists: frame rate, key bindings, the settings and read
  /// records from the per-user folder, the talk manager, and the window hook.
  CApp();
  /// Unhooks, ends the talk manager, writes the settings and read records (unless the script frame kept
  /// them), then frees the rest.
  ~CApp() override;
  CApp(const CApp&) = delete;
  CApp& operator=(const CApp&) = delete;

  /// The game loop; returns when the application stops.
  void Main() override { MainLoop(); }
  void MainLoop();
  /// Presents the painted rectangle again (the loop draws every frame; this covers an expose in between).
  LRESULT OnWinMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) override;

  /// One frame of drawing: clear, scenes, overlay, present. Nothing while the frame is late or the device
  /// is lost.
  void DrawFrame();
  /// The display mode and the music volume from the settings; then every settings observer is told.
  void ApplyConfig();
  void PlayClickSound() { PlaySystemSound(kSoundClick); }
  void PlayCancelSound() { PlaySystemSound(kSoundCancel); }
  void PlayHoverSound() { PlaySystemSound(kSoundHover); }
  /// The level of the system sounds (0..1000) the sound-effect setting gives.
  int GetSystemSoundLevel() const;
  /// Calls a scene over the current one (which stays, suspended) with the menus' fade.
  void CallScene(int id);
  /// Back to the scene below with the menus' fade.
  void ReturnScene();

  VuskGameSDK4th::Base::Timer::CFPSTimer& GetFPSTimer() { return m_FPSTimer; }
  VuskGameSDK4th::Base::Input::CKeyboard& GetKeyboard() { return m_Keyboard; }
  VuskGameSDK4th::Base::Input::CMouse& GetMouse() { return m_Mouse; }
  VuskGameSDK4th::Base::Input::CVirtualKey& GetVirtualKey() { return m_VirtualKey; }
  /// Null outside the loop.
  VuskGameSDK4th::GameBase::CSceneTaskControl* GetSceneControl() { return m_pSceneControl; }
  VuskGameSDK4th::GameLibrary::CConfigData& GetConfigData() { return m_ConfigData; }
  VuskGameSDK4th::GameLibrary::CGameData& GetGameData() { return m_GameData; }
  VuskGameSDK4th::GameLibrary::CTalkManager* GetTalkManager() { return m_pTalkManager; }
  /// The talk manager rebuilds its resources after a device restore. While the loop restores the scenes
  /// and then the talk manager, only the first call does it (the story's scenes ask as well, and every
  /// layer rebuilt twice would read its files twice); outside that pass every call does.
  void RestoreTalkManager();
  VuskGameSDK4th::GameBase::CTexturePool& GetTexturePool() { return m_TexturePool; }
  VuskGameSDK4th::Base::Sound::CSoundEx& GetSystemSound(int index) { return m_SystemSounds[index]; }
  VuskGameSDK4th::Base::Graphics::Graphics3D::CDirect3DDrawFrame& GetDrawFrame() { return m_DrawFrame; }
  VuskGameSDK4th::Base::Sound::CSoundEx& GetBgm() { return m_Bgm; }
  /// Pictures of the scene to come, read ahead while the scene before it plays (the title reads the menu's).
  VuskGameSDK4th::GameLibrary::CPictureReadAhead& GetPicturesAhead() { return m_PicturesAhead; }
  int GetBgmBaseLevel() const { return m_BgmBaseLevel; }
  void SetBgmBaseLevel(int level) { m_BgmBaseLevel = level; }
  /// Read by the gallery pages; nothing in the game sets them.
  int GetGalleryFlag(int index) const { return m_GalleryFlags[index & 1]; }
  void SetGalleryFlag(int index, int value) { m_GalleryFlags[index & 1] = value; }

  /// The script-driven frame of scene 22 owns the settings and read records of this run and writes them when
  /// it ends: the application then keeps its own copy unwritten at exit.
  void LeaveSettingsToScriptFrame() { m_bSettingsSavedByScriptFrame = true; }

  /// A game loaded from a save: the story's next talk scene restores the talk from the save record instead
  /// of starting its chapter. Taking it clears it.
  void SetTalkRestorePending(bool pending) { m_bTalkRestorePending = pending; }
  bool TakeTalkRestorePending() {
    const bool pending = m_bTalkRestorePending;
    m_bTalkRestorePending = false;
    return pending;
  }

  /// Frames the loop has updated the scenes in since it started.
  uint64_t GetFrameCount() const { return m_FrameCount; }

  /// Test seam: called on the application thread after every frame that updated the scenes, before the
  /// loop waits for the next one. An empty function removes it. A member, over the loop's own state; the
  /// soak driver and the play-through benchmark hook the frames too.
  static void SetFrameHookForTesting(std::function<void(CApp&)> hook);
  /// Test seam: scenes driven outside the loop use this scene control (not owned; null to take it away). A
  /// member, as the scene control it replaces is the application's own.
  void SetSceneControlForTesting(VuskGameSDK4th::GameBase::CSceneTaskControl* control) { m_pSceneControl = control; }

 private:
  void PlaySystemSound(int index);
  /// A lost device that could be restored: every scene and the talk manager rebuild their resources.
  void RestoreIfLost();
  /// The scenes, then the talk manager unless a scene already restored it.
  void RestoreScenesAndTalk();
  void KeepClientSize();
  void FeedOverlay();

  VuskGameSDK4th::Base::Timer::CFPSTimer m_FPSTimer;
  VuskGameSDK4th::Base::Input::CKeyboard m_Keyboard;
  VuskGameSDK4th::Base::Input::CMouse m_Mouse;
  VuskGameSDK4th::Base::Input::CVirtualKey m_VirtualKey;
  VuskGameSDK4th::GameBase::CSceneTaskControl* m_pSceneControl = nullptr;
  VuskGameSDK4th::GameLibrary::CConfigData m_ConfigData;
  VuskGameSDK4th::GameLibrary::CGameData m_GameData;
  VuskGameSDK4th::GameLibrary::CTalkManager* m_pTalkManager = nullptr;
  VuskGameSDK4th::GameBase::CTexturePool m_TexturePool;
  std::array<VuskGameSDK4th::Base::Sound::CSoundEx, 3> m_SystemSounds;
  VuskGameSDK4th::Base::Graphics::Graphics3D::CDebugStringLayer3D* m_pOverlay = nullptr;
  VuskGameSDK4th::Base::Graphics::Graphics3D::CDirect3DDrawFrame m_DrawFrame;
  VuskGameSDK4th::Base::Sound::CSoundEx m_Bgm;
  // The menus set it before they start music; 500 until then, so the first ApplyConfig has a level.
  int m_BgmBaseLevel = 500;
  std::array<int, 2> m_GalleryFlags{};
  bool m_bTalkRestorePending = false;
  uint64_t m_FrameCount = 0;
  unsigned m_RecoveriesSeen = 0;  // the draw frame's restores whose owners have been refilled
  bool m_bRestoringScenes = false;  // inside RestoreScenesAndTalk
  bool m_bTalkRestored = false;     // ... and the talk manager has been restored in it
  bool m_bSettingsSavedByScriptFrame = false;
  VuskGameSDK4th::GameLibrary::CPictureReadAhead m_PicturesAhead;  // last: its reading ends before anything else goes
};
