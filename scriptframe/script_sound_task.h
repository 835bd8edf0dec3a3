#pragma once
// The sound of scene scripts: one sound with a volume kind (music, effect or voice), so the configured level
// of its kind scales whatever level the script sets. Levels here are per mille; the script speaks in percent.
// A sound the script starts plays at the script's level: a fade-out leaves the sound itself at level 0, and a
// menu that faded its music out before calling a scene hears it again when it fades it back in.

#include <cstdint>

#include "gamebase/task.h"
#include "sound/sound_ex.h"

namespace VuskGameSDK4th::GameFrameWithScript {

class CGameScript_SoundTask : public GameBase::ITask {
 public:
  /// The kind of a sound that follows no configured level.
  static constexpr int kNoKind = -1;

  CGameScript_SoundTask() = default;
  ~CGameScript_SoundTask() override { m_Sound.Close(); }

  void SetKind(int kind) { m_Kind = kind; }
  int GetKind() const { return m_Kind; }
  bool Open(const char* file);
  /// The script's level; the sound gets it scaled by the kind's level.
  bool SetVolume(int level);
  void SetKindVolume(int level);
  bool FadeVolume(int level, int ms);
  /// The sound's PlayRepeat and FadeIn, from (or up to) the script's level scaled by the kind's.
  bool PlayRepeat(int count, double start);
  bool FadeIn(int count, int ms, double start);
  Base::Sound::CSoundEx& GetSound() { return m_Sound; }

  void Initialize() override {}
  void Update() override {}
  void Draw() override {}
  void Restore() override {}
  void Suspend() override {}
  void Resume() override {}
  void Finalize() override {}

 private:
  int _Applied(int level) const { return static_cast<int>(static_cast<int64_t>(level) * m_KindVolume / 1000); }

  Base::Sound::CSoundEx m_Sound;
  int32_t m_KindVolume = 1000;
  int32_t m_Volume = 1000;
  int32_t m_Kind = kNoKind;
};

}  // namespace VuskGameSDK4th::GameFrameWithScript
