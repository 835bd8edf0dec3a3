#pragma once
// The adventure engine's central object: it owns the script runner, the picture layers, the message window
// with its backlog, the sound channels and the choices, steps them once a frame in a fixed order, decides
// from the player's input which of them takes it, runs skip mode, auto mode and the script's waits, and
// gathers the whole talk state for a save and rebuilds it on load. The script's commands and the scenes
// reach the managers only through its operations.

#include <memory>
#include <string>
#include <vector>

#include "adventure/config_data.h"
#include "adventure/notify_update_config.h"
#include "adventure/script_command_control.h"
#include "adventure/talk_cg_image_manager.h"
#include "adventure/talk_command_target.h"
#include "adventure/talk_manager_data.h"
#include "adventure/talk_message_manager.h"
#include "adventure/talk_selection_manager.h"
#include "adventure/talk_sound_manager.h"
#include "adventure/talk_translator.h"
#include "base/input/mouse.h"
#include "gamebase/task.h"
#include "gamebase/texture_pool.h"
#include "base/input/virtual_key.h"

namespace VuskGameSDK4th::GameLibrary {

/// The managers a talk manager runs on; any left empty is made as usual. Tests hand in recording ones.
struct TalkManagerParts {
  std::unique_ptr<CTalkCgImageManager> layers;
  std::unique_ptr<CTalkMessageManager> messages;
  std::unique_ptr<CTalkSoundManager> sounds;
  std::unique_ptr<CTalkSelectionManager> choices;
  /// Makes the sounds of the voice list and of the managers made here.
  SoundFactory soundFactory;
};

class CTalkManager : public GameBase::ITask, public ITalkCommandTarget, public INotifyUpdateConfig {
 public:
  /// The black layer under every picture.
  static constexpr int kBaseLayer = -999999;
  static constexpr int kSlashLayer = 100001;
  // The virtual keys the talk screen binds: 1 cancel (right button), 2 page up, 3 page down, 4 skip (Ctrl).
  static constexpr int kKeyCancel = 1;
  static constexpr int kKeyOlder = 2;
  static constexpr int kKeyNewer = 3;
  static constexpr int kKeySkip = 4;

  /// The texture pool, `keys` and `mouse` are not owned; keys and mouse may be null (no keys, no wheel).
  /// `replay`: the variant that plays scenes in the replay gallery.
  CTalkManager(CConfigData* config, GameBase::CTexturePool* texturePool, Base::Input::CVirtualKey* keys,
               Base::Input::IMouse* mouse, bool replay, TalkManagerParts parts = {});
  ~CTalkManager() override;
  CTalkManager(const CTalkManager&) = delete;
  CTalkManager& operator=(const CTalkManager&) = delete;

  // ITask
  void Initialize() override {}
  /// One frame: messages, the voice list, the layers and choices, the wait, then the script.
  void Update() override;
  void Draw() override;
  /// After a device reset.
  void Restore() override;
  void Suspend() override {}
  void Resume() override {}
  void Finalize() override {}
  /// The save thumbnail: every layer, the choices and the window.
  void DrawCapture() override;

  /// The player's input of the frame, down the chain choices, window buttons, unhide, wait end, message.
  /// True when the message stage took it or nothing of it was left over.
  bool HandleInput(int x, int y, bool click, bool rightClick);

  /// Loads a script and starts it at id 1 (or at `id`); false, with no script, when it does not load.
  /// The script named by SetFollowingScript, started at id 1, takes the copy the look-ahead read and keeps
  /// the preload requests made for its opening.
  bool PlayScript(const std::string& name);
  bool PlayScriptAt(const std::string& name, uint32_t id);
  bool IsScriptEnd() const { return m_bScriptEnd; }
  void LockInput() { m_bInputLock = true; }
  void SetSkipMode(bool on) { m_Data.m_bSkip = on; }
  void SetAutoMode(bool on) { m_Data.m_Value[kAutoMode] = on ? 1 : 0; }
  bool IsSkipMode() const { return m_Data.m_bSkip; }
  bool IsAutoMode() const { return m_Data.m_Value[kAutoMode] != 0; }
  bool IsWaiting();
  bool IsAutoReady();
  /// The frames auto mode waits after a text of this length has appeared.
  void StartAutoCountdown(const std::string& text);
  int GetAutoCountdown() const { return m_AutoCountdown; }
  bool IsMsgWindowShownByPlayer() const { return m_bWindowShown; }

  /// The script the game plays when this one has ended (empty: none known). The look-ahead from the last
  /// wait or message of this one goes on into its opening commands.
  void SetFollowingScript(const std::string& name);
  /// Before anything plays: names `name` as the script that follows and has the look-ahead walk into its
  /// opening now, as it would from the last wait of a script before it.
  void ReadOpeningAhead(const std::string& name);

  /// Clears the talk state: no script, no layer but the black base, no sound, an empty window and backlog
  /// (skip and auto mode stay); sounds started after it are heard even when all were faded out before. When `next` is the script named to follow, about to be started from its
  /// beginning, what the look-ahead queued for its opening stays for that start; otherwise it goes.
  void Reset(const std::string& next = std::string());
  void Restore(const TalkManagerData& data);
  TalkManagerData GetState();

  // ITalkCommandTarget
  CConfigData& GetConfigData() override { return *m_pConfig; }
  CScriptCommandControl& GetCommandControl() override { return *m_pControl; }
  std::string GetScriptName() override { return m_Data.m_ScriptName; }
  bool IsSkipping() override;
  bool IsPlayView() override { return m_bReplay; }
  void SetWait(int frames, bool fixed, bool hold, bool clickEnds, bool rightClickEnds) override;
  /// The wait lasts until the slash on its layer has ended; then the wait is over.
  void SetSlashWait() override { m_Data.m_bZangekiWait = true; }
  void ShowMsgWindow() override;
  void HideMsgWindow() override;
  void SetMessage(const MSG_INFO& message) override;
  void AddLog(const MSG_INFO& message) override;
  void ShowMsgWindowWithText() override;
  void ShowTextNow() override;

  bool LoadImage(int id, bool now, const std::string& name) override;
  bool LoadAnime(int id, bool now, const std::string& name, int frames, int step, bool blend) override;
  bool LoadAnime2(int id, bool now, const std::string& name, int speed, bool loop) override;
  bool LoadColor(int id, bool now, int width, int height, uint32_t color) override;
  bool LoadNoise(int id, bool now, int width, int height) override;
  bool LoadNoiseEx(int id, bool now, const std::string& name, int width, int height) override;
  bool LoadScrollX(int id, bool now, const std::string& name, float speed) override;
  bool LoadScrollY(int id, bool now, const std::string& name, float speed) override;
  bool LoadSand(int id, bool now, int a, int b, int c, int d) override;
  bool LoadRain(int id, bool now, int a, int b, int c, int d) override;
  bool LoadRainEx(int id, bool now, int a, int b, int c, int d, int e, int f) override;
  bool LoadAura(int id, bool now, const std::string& name, int value) override;
  bool LoadZangeki(int id, bool now, int a, int b, int c) override;
  bool LoadMovie(int id, bool now, const std::string& name) override;
  bool LoadText(int id, bool now, const std::string& text, uint32_t color, uint32_t color2, int param0, int param1,
                int width, int height) override;
  bool LoadParticle1(int id, bool now, int type, const ParticleInitializeInfo& info) override;
  void DeleteLayer(int id, bool now) override;
  void ClearLayers(bool now) override;
  void SetPos(int id, int x, int y) override;
  void SetScale(int id, float sx, float sy, int cx, int cy) override;
  void SetRotate(int id, int angle, int cx, int cy) override;
  void SetMatrix(int id, const std::array<float, 16>& matrix) override;
  void SetBright(int id, int bright) override;
  void SetBlur(int id, int blur) override;
  void SetBlendMode(int id, int mode) override;
  IntPair GetSize(int id) override;
  void SetWave(int id, bool on) override;
  void SetWaveSpeed(int id, int value) override;
  void SetWavePitch(int id, int value) override;
  void SetWaveAmplitude(int id, int value) override;
  void SetInMotion(int id, int motion, int frames) override;
  void SetOutMotion(int id, int motion, int frames) override;
  void ShowLayer(int id) override;
  void HideLayer(int id) override;
  void ShowLayerNow(int id) override;
  void HideLayerNow(int id) override;
  void ParseAnimationText(int id, const std::string& text) override;
  void StartAnimation(int id, bool loop) override;
  void StopAnimation(int id) override;
  void BeginMotionBlur(int strength) override;
  void EndMotionBlur(int frames) override;
  bool StartShake(int type) override;
  void StopShake(bool atCycleEnd) override;
  bool UpdateCg(int transition, int frames) override;
  void SetFlushColor(uint32_t color) override;
  bool LoadBitmapFadeRule(const std::string& name, int width, int height) override;
  void ReleaseBitmapFadeRule() override;
  void SetBitmapFadeSoftness(int softness) override;
  /// Finishes the running picture transition at once.
  void EndUpdateCg();

  bool LoadSound(int group, int slot, const std::string& name) override;
  bool PlaySound(int group, int slot, int count, int fadeMs, double start) override;
  bool StopSound(int group, int slot, int fadeMs) override;
  void StopSoundGroup(int group, int fadeMs) override;
  bool SetSoundVolume(int group, int slot, int volume) override;
  bool SetSoundPan(int group, int slot, int pan) override;
  bool FadeSoundVolume(int group, int slot, int volume, int ms) override;
  bool FadeSoundPan(int group, int slot, int pan, int ms) override;
  bool IsSoundPlaying(int group, int slot);
  void StopAllSound();
  void FadeOutAllSound(int ms);
  void RestoreAllSoundVolume(int ms);
  void SetVoiceList(const std::vector<std::string>& names) override;
  void PlayVoiceList() override;
  void StopMultiVoice() override;
  bool IsVoiceListRunning() const { return m_bVoiceListRunning; }

  void PreloadLayer(const LayerPreload& request) override;
  void PreloadSound(int group, int slot, const std::string& name) override;
  void PreloadFile(const std::string& name) override;
  const CScriptCommandControl* GetFollowingScript() override;

  // The message window, backlog and voice for the talk screen.
  void UserHideMsgWindow(bool keep);
  bool IsMsgWindowVisible();
  void SetPhaseWindow(const std::string& name, int x, int y);
  std::string GetPhaseWindowName();
  void LogForward();
  void LogBack();
  void ReplayVoice();
  void StopVoice();
  bool CanReplayVoice();
  // The window's buttons by id (0 Save ... 5 Skip, 6 Auto ... 11 BackText, 12 NextText, 13 Voice).
  bool IsMsgButtonEnter(int id);
  bool IsMsgButtonOn(int id);
  bool IsMsgButtonOff(int id);
  void ResetMsgButton(int id);
  void DisableMsgButton(int id);
  /// Keeps Skip and Auto pushed exactly while their modes are on, and BackText, NextText and Voice
  /// enabled exactly while they can act.
  void UpdateMsgButtons();

  // INotifyUpdateConfig
  void OnUpdateConfig(CConfigData& config) override;

  CTalkCgImageManager& GetLayers() { return *m_pLayers; }
  CTalkMessageManager& GetMessages() { return *m_pMessages; }
  CTalkSoundManager& GetSounds() { return *m_pSounds; }
  CTalkSelectionManager& GetChoices() { return *m_pChoices; }

 private:
  // Entries of the live record's int array.
  static constexpr size_t kLogOpen = 0;
  static constexpr size_t kLogIndex = 1;
  static constexpr size_t kAutoMode = 2;

  bool _Load(int kind, int id, bool now, const GraphicsData& args);
  /// The layer loads the talk manager carries out itself: a running transition ends, the queued request
  /// is taken, the layer recorded.
  bool _LoadOwn(int kind, int id, bool now, const GraphicsData& args);
  void _PutBaseLayer();
  /// The slash effect's layer is there and has not ended.
  bool _IsSlashRunning() const;
  /// Forgets the file pool's requests and, unless the look-ahead's requests for the following script are
  /// kept, empties the picture and sound queues.
  void _ClearQueues(bool keepFollowing = false);
  int _VoiceListLevel(const std::string& name) const;
  void _PlayVoiceListEntry();
  bool _KeyPressed(int key);
  bool _KeyDown(int key);
  int _Wheel();

  std::vector<std::string> m_VoiceList;
  size_t m_VoiceListPosition = 0;
  bool m_bVoiceListRunning = false;
  std::unique_ptr<Base::Sound::CSoundEx> m_pVoiceListPlayer;
  bool m_bInputLock = false;
  bool m_bReplay;
  int m_AutoCountdown = 0;
  CConfigData* m_pConfig;
  GameBase::CTexturePool* m_pTexturePool;
  Base::Input::CVirtualKey* m_pKeys;
  Base::Input::IMouse* m_pMouse;
  std::unique_ptr<CTalkCgImageManager> m_pLayers;
  std::unique_ptr<CTalkMessageManager> m_pMessages;
  std::unique_ptr<CTalkSoundManager> m_pSounds;
  std::unique_ptr<CTalkSelectionManager> m_pChoices;
  CTalkTranslatorFactory m_Factory;
  std::unique_ptr<CScriptCommandControl> m_pControl;
  // The script that follows this one: its name, and the copy read for the look-ahead (empty until then,
  // and when it could not be read).
  std::string m_FollowingName;
  CScriptCommandControl m_Following{nullptr};
  bool m_bFollowingRead = false;
  bool m_bScriptEnd = false;
  TalkManagerData m_Data;
  bool m_bWindowShown = true;
};

}  // namespace VuskGameSDK4th::GameLibrary
