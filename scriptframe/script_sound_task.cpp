#include "scriptframe/script_sound_task.h"

namespace VuskGameSDK4th::GameFrameWithScript {

bool CGameScript_SoundTask::Open(const char* file) {
  SetVolume(m_Volume);
  return file != nullptr && m_Sound.Open(file);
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

}  // namespace VuskGameSDK4th::GameFrameWithScript
