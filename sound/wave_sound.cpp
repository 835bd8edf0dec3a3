#include "sound/wave_sound.h"

#include "sound/direct_sound_manager.h"
#include "sound/wave_sound_ds.h"

namespace VuskGameSDK4th::Base::Sound {

CWaveSound::CWaveSound(HWND window) : m_Window(window) {}

CWaveSound::~CWaveSound() { Close(); }

bool CWaveSound::Open(const char* name) {
  Close();
  m_OpenFailure.clear();
  CDirectSound* device = CDirectSoundManager::GetInstance().Get(m_Window);
  if (!device) {
    m_OpenFailure = "このウィンドウにはサウンドデバイスがありません";
    return false;
  }
  m_Sound = std::make_unique<CWaveSoundDS>(device);
  if (!m_Sound->Open(name)) {
    m_OpenFailure = m_Sound->GetOpenFailure();
    Close();
    return false;
  }
  return true;
}

void CWaveSound::Close() {
  if (m_Sound) m_Sound->Close();
  m_Sound.reset();
}

bool CWaveSound::Play(bool loop, double start) { return m_Sound ? m_Sound->Play(loop, start) : false; }
bool CWaveSound::Stop() { return m_Sound ? m_Sound->Stop() : false; }
bool CWaveSound::Pause() { return m_Sound ? m_Sound->Pause() : false; }
bool CWaveSound::Replay() { return m_Sound ? m_Sound->Replay() : false; }
bool CWaveSound::SetCurrentPos(double seconds) { return m_Sound ? m_Sound->SetCurrentPos(seconds) : false; }
double CWaveSound::GetCurrentPos() { return m_Sound ? m_Sound->GetCurrentPos() : 0.0; }
bool CWaveSound::SetVolume(LONG volume) { return m_Sound ? m_Sound->SetVolume(volume) : false; }
LONG CWaveSound::GetVolume() { return m_Sound ? m_Sound->GetVolume() : 0; }
bool CWaveSound::SetPan(LONG pan) { return m_Sound ? m_Sound->SetPan(pan) : false; }
LONG CWaveSound::GetPan() { return m_Sound ? m_Sound->GetPan() : 0; }
bool CWaveSound::SetFrequency(DWORD frequency) { return m_Sound ? m_Sound->SetFrequency(frequency) : false; }
DWORD CWaveSound::GetFrequency() { return m_Sound ? m_Sound->GetFrequency() : 0; }
bool CWaveSound::IsPlay() { return m_Sound ? m_Sound->IsPlay() : false; }
bool CWaveSound::IsPause() { return m_Sound ? m_Sound->IsPause() : false; }
bool CWaveSound::IsLoop() { return m_Sound ? m_Sound->IsLoop() : false; }
double CWaveSound::GetLength() { return m_Sound ? m_Sound->GetLength() : 0.0; }
std::string CWaveSound::GetFileName() { return m_Sound ? m_Sound->GetFileName() : std::string(); }
bool CWaveSound::Restore() { return m_Sound ? m_Sound->Restore() : false; }

}  // namespace VuskGameSDK4th::Base::Sound
