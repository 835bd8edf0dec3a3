#include "scriptframe/script_sound_task.h"

namespace VuskGameSDK4th::GameFrameWithScript {

bool CGameScript_SoundTask::Open(const char* file) {
  // A newly opened sound starts at full level: it gets the script's level scaled by its kind's at once, so
  // "GetVolumeSound" reads what it will play at.
  if (file == nullptr || !m_Sound.Open(file)) return false;
  SetVolume(m_Volume);
  return true;
}

bool CGameScript_SoundTask::SetVolume(int level) {
  m_Volume = level;
  return m_Sound.SetVolumeLevel(_Applied(level));
}

void CGameScript_SoundTask::SetKindVolume(int level) {
  m_KindVolume = level;
  SetVolume(m_Volume);
}

bool CGameScript_SoundTask::FadeVolume(int level, int ms) {
  m_Volume = level;
  return m_Sound.FadeVolume(_Applied(level), ms);
}

bool CGameScript_SoundTask::PlayRepeat(int count, double start) {
  m_Sound.SetVolumeLevel(_Applied(m_Volume));
  return m_Sound.PlayRepeat(count, start);
}

bool CGameScript_SoundTask::FadeIn(int count, int ms, double start) {
  // The sound fades up to the level it holds when asked: after a fade-out that is 0, so it gets the script's
  // level back first.
  m_Sound.SetVolumeLevel(_Applied(m_Volume));
  return m_Sound.FadeIn(count, ms, start);
}

}  // namespace VuskGameSDK4th::GameFrameWithScript
