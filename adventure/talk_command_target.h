#pragma once
// What the commands of the adventure scripts call on the talk manager they run for. The talk manager
// implements it; the command tests put a recording target in its place.

#include <array>
#include <cstdint>
#include <string>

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

  // The look-ahead's requests; dropped when they cannot be served.
  virtual void PreloadLayer(const LayerPreload& request) = 0;
  virtual void PreloadSound(int group, int slot, const std::string& name) = 0;
  /// Reads a file ahead into the file pool.
  virtual void PreloadFile(const std::string& name) = 0;
};

}  // namespace VuskGameSDK4th::GameLibrary
