#include "sound/wave_sound_ds_manager.h"

#include <algorithm>

#include "base/thread/global_critical_section.h"
#include "sound/wave_sound_ds.h"

namespace VuskGameSDK4th::Base::Sound {

namespace {
struct CWaveSoundDSManagerAccess : CWaveSoundDSManager {
  CWaveSoundDSManagerAccess() = default;
};
}  // namespace

CWaveSoundDSManager& CWaveSoundDSManager::GetInstance() {
  return Thread::GetLazySingleton<CWaveSoundDSManagerAccess>();
}

void CWaveSoundDSManager::Register(CWaveSoundDS* sound) {
  Thread::CCriticalLock lock(&m_Section);
  Record record{sound->GetDevice(), sound, true};
  if (m_Releasing && sound != m_Closing)
    m_Pending.push_back(record);
  else
    m_Live.push_back(record);
}

void CWaveSoundDSManager::Unregister(CWaveSoundDS* sound) {
  Thread::CCriticalLock lock(&m_Section);
  auto same = [sound](const Record& r) { return r.sound == sound; };
  m_Pending.erase(std::remove_if(m_Pending.begin(), m_Pending.end(), same), m_Pending.end());
  if (!m_Releasing) {
    m_Live.erase(std::remove_if(m_Live.begin(), m_Live.end(), same), m_Live.end());
    return;
  }
  // The walk is going on: the list keeps its length until the walk ends, the record is only marked.
  for (Record& r : m_Live)
    if (r.sound == sound) r.alive = false;
}

void CWaveSoundDSManager::ReleaseSoundsOf(CDirectSound* device) {
  Thread::CCriticalLock lock(&m_Section);
  const bool outer = !m_Releasing;
  m_Releasing = true;
  for (size_t i = 0; i < m_Live.size(); ++i) {
    if (!m_Live[i].alive || m_Live[i].device != device) continue;
    CWaveSoundDS* previous = m_Closing;
    m_Closing = m_Live[i].sound;
    m_Closing->Close();
    m_Closing = previous;
  }
  if (!outer) return;
  m_Releasing = false;
  m_Live.insert(m_Live.end(), m_Pending.begin(), m_Pending.end());
  m_Pending.clear();
  m_Live.erase(std::remove_if(m_Live.begin(), m_Live.end(), [](const Record& r) { return !r.alive; }), m_Live.end());
}

size_t CWaveSoundDSManager::CountOf(CDirectSound* device) {
  Thread::CCriticalLock lock(&m_Section);
  size_t n = 0;
  for (const Record& r : m_Live) n += (r.alive && r.device == device) ? 1 : 0;
  for (const Record& r : m_Pending) n += r.device == device ? 1 : 0;
  return n;
}

void ReleaseWaveSoundsOf(CDirectSound* device) { CWaveSoundDSManager::GetInstance().ReleaseSoundsOf(device); }

}  // namespace VuskGameSDK4th::Base::Sound
