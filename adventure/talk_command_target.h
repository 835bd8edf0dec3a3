#pragma once
// What the commands of the adventure scripts call on the talk manager they run for. The talk manager
// implements it; the command tests put a recording target in its place.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "adventure/talk_manager_data.h"

namespace VuskGameSDK4th::GameLibrary {

class CConfigData;
class CScriptCommandControl;

/// A request to build a picture layer ahead of the command that shows it. `values` hold the kind's
/// integer parameters in the order of its load.
struct LayerPreload {
  enum Kind { kImage, kAnime, kNoise, kZangeki, kSand, kRain, kRainEx, kAura, kScrollX, kScrollY, kNoiseEx,
              kParticle1, kAnime2 };
  Kind m_Kind = kImage;
  int m_Layer = 0;
  int m_Now = 0;
  std::string m_Name;
  std::array<int, 6> m_Values{};
  float m_Speed = 0.0f;
  ParticleInitializeInfo m_Particle;
  /// The blur the script gives the layer before the wait the look-ahead stops at (0: none seen).
  int m_Blur = 0;
};

class ITalkCommandTarget {
 public:
  virtual ~ITalkCommandTarget() = default;

  virtual CConfigData& GetConfigData() = 0;
  virtual CScriptCommandControl& GetCommandControl() = 0;
  /// The script being played, as the read record knows it.
  virtual std::string GetScriptName() = 0;
  virtual bool IsSkipping() = 0;
  /// True for the replay variant of the talk manager.
  virtual bool IsPlayView() = 0;

  virtual void SetWait(int frames, bool fixed, bool hold, bool clickEnds, bool rightClickEnds) = 0;
  /// The wait also lasts until the slash layer has ended.
  virtual void SetSlashWait() = 0;

  virtual void ShowMsgWindow() = 0;
  virtual void HideMsgWindow() = 0;
  /// Shows the message and adds it to the backlog.
  virtual void SetMessage(const MSG_INFO& message) = 0;
  /// The backlog only.
  virtual void AddLog(const MSG_INFO& message) = 0;
  virtual void ShowMsgWindowWithText() = 0;
  /// The whole text at once.
  virtual void ShowTextNow() = 0;

  // Picture layers. `now`: the change takes effect at once, else when the next picture update starts.
  virtual bool LoadImage(int id, bool now, const std::string& name) = 0;
  virtual bool LoadAnime(int id, bool now, const std::string& name, int frames, int step, bool blend) = 0;
  virtual bool LoadAnime2(int id, bool now, const std::string& name, int speed, bool loop) = 0;
  virtual bool LoadColor(int id, bool now, int width, int height, uint32_t color) = 0;
  virtual bool LoadNoise(int id, bool now, int width, int height) = 0;
  virtual bool LoadNoiseEx(int id, bool now, const std::string& name, int width, int height) = 0;
  virtual bool LoadScrollX(int id, bool now, const std::string& name, float speed) = 0;
  virtual bool LoadScrollY(int id, bool now, const std::string& name, float speed) = 0;
  virtual bool LoadSand(int id, bool now, int a, int b, int c, int d) = 0;
  virtual bool LoadRain(int id, bool now, int a, int b, int c, int d) = 0;
  virtual bool LoadRainEx(int id, bool now, int a, int b, int c, int d, int e, int f) = 0;
  virtual bool LoadAura(int id, bool now, const std::string& name, int value) = 0;
  virtual bool LoadZangeki(int id, bool now, int a, int b, int c) = 0;
  virtual bool LoadMovie(int id, bool now, const std::string& name) = 0;
  virtual bool LoadText(int id, bool now, const std::string& text, uint32_t color, uint32_t color2, int param0,
                        int param1, int width, int height) = 0;
  virtual bool LoadParticle1(int id, bool now, int type, const ParticleInitializeInfo& info) = 0;
  virtual void DeleteLayer(int id, bool now) = 0;
  /// Every layer goes, and the black base layer comes back.
  virtual void ClearLayers(bool now) = 0;

  virtual void SetPos(int id, int x, int y) = 0;
  virtual void SetScale(int id, float sx, float sy, int cx, int cy) = 0;
  virtual void SetRotate(int id, int angle, int cx, int cy) = 0;
  virtual void SetMatrix(int id, const std::array<float, 16>& matrix) = 0;
  virtual void SetBright(int id, int bright) = 0;
  virtual void SetBlur(int id, int blur) = 0;
  virtual void SetBlendMode(int id, int mode) = 0;
  /// The layer's drawn size, (0, 0) without a layer.
  virtual IntPair GetSize(int id) = 0;
  virtual void SetWave(int id, bool on) = 0;
  virtual void SetWaveSpeed(int id, int value) = 0;
  virtual void SetWavePitch(int id, int value) = 0;
  virtual void SetWaveAmplitude(int id, int value) = 0;
  virtual void SetInMotion(int id, int motion, int frames) = 0;
  virtual void SetOutMotion(int id, int motion, int frames) = 0;
  /// With the appear motion while effects are on, else at once.
  virtual void ShowLayer(int id) = 0;
  virtual void HideLayer(int id) = 0;
  virtual void ShowLayerNow(int id) = 0;
  virtual void HideLayerNow(int id) = 0;
  virtual void ParseAnimationText(int id, const std::string& text) = 0;
  virtual void StartAnimation(int id, bool loop) = 0;
  virtual void StopAnimation(int id) = 0;
  virtual void BeginMotionBlur(int strength) = 0;
  virtual void EndMotionBlur(int frames) = 0;
  virtual bool StartShake(int type) = 0;
  virtual void StopShake(bool atCycleEnd) = 0;
  /// Commits the pending picture changes with a transition; the frames are scaled by the wait speed.
  virtual bool UpdateCg(int transition, int frames) = 0;
  // The screen transitions' shared settings: the flush colour and the rule picture of the rule fade.
  virtual void SetFlushColor(uint32_t color) = 0;
  virtual bool LoadBitmapFadeRule(const std::string& name, int width, int height) = 0;
  virtual void ReleaseBitmapFadeRule() = 0;
  virtual void SetBitmapFadeSoftness(int softness) = 0;

  // Sound channels: group 0 music, 1 sound effects, 2 voices, 30 slots each. A group or slot outside them
  // is refused.
  virtual bool LoadSound(int group, int slot, const std::string& name) = 0;
  virtual bool PlaySound(int group, int slot, int count, int fadeMs, double start) = 0;
  virtual bool StopSound(int group, int slot, int fadeMs) = 0;
  virtual void StopSoundGroup(int group, int fadeMs) = 0;
  virtual bool SetSoundVolume(int group, int slot, int volume) = 0;
  virtual bool SetSoundPan(int group, int slot, int pan) = 0;
  virtual bool FadeSoundVolume(int group, int slot, int volume, int ms) = 0;
  virtual bool FadeSoundPan(int group, int slot, int pan, int ms) = 0;
  /// The voices played one after another.
  virtual void SetVoiceList(const std::vector<std::string>& names) = 0;
  virtual void PlayVoiceList() = 0;
  virtual void StopMultiVoice() = 0;

  // The look-ahead's requests; dropped when they cannot be served.
  virtual void PreloadLayer(const LayerPreload& request) = 0;
  virtual void PreloadSound(int group, int slot, const std::string& name) = 0;
  /// Reads a file ahead into the file pool.
  virtual void PreloadFile(const std::string& name) = 0;
  /// The script the game plays when this one has ended, read for the look-ahead on the first call; null
  /// when none is named or it cannot be read.
  virtual const CScriptCommandControl* GetFollowingScript() { return nullptr; }
};

}  // namespace VuskGameSDK4th::GameLibrary
