#include "sound/wave_sound_ds_static.h"

#include "sound/audio_file.h"
#include "sound/direct_sound_buffer.h"
#include "sound/sound_ramp.h"

namespace VuskGameSDK4th::Base::Sound {

CWaveSoundDSStatic::CWaveSoundDSStatic(CDirectSound* device) : m_Device(device) {}

CWaveSoundDSStatic::~CWaveSoundDSStatic() { Close(); }

bool CWaveSoundDSStatic::Create(const char* name, IAudioFile* file) {
  Close();
  const WAVEFORMATEX* format = file ? file->GetFormat() : nullptr;
  if (!format || !name) return false;
  const double length = file->GetLength();
  const DWORD size = static_cast<DWORD>(length * format->nAvgBytesPerSec);
  if (size == 0) return false;
  m_Buffer = std::make_unique<CDirectSoundBuffer>(m_Device);
  if (!m_Buffer->Create(format, size, false)) {
    Close();
    return false;
  }
  void* part1 = nullptr;
  void* part2 = nullptr;
  DWORD bytes1 = 0;
  DWORD bytes2 = 0;
  if (m_Buffer->Lock(0, size, &part1, &bytes1, &part2, &bytes2) != kBufferOk) {
    Close();
    return false;
  }
  // Bytes a short file cannot give stay silent (the buffer was made silent).
  bool end = false;
  file->Read(part1, bytes1, false, end);
  if (part2 && !end) file->Read(part2, bytes2, false, end);
  if (!m_Buffer->Unlock(part1, bytes1, part2, bytes2)) {
    Close();
    return false;
  }
  m_Name = name;
  m_Length = length;
  m_BytesPerSecond = format->nAvgBytesPerSec;
  m_Loop = false;
  m_Paused = false;
  m_Buffer->SetCurrentPosition(0);
  return true;
}

bool CWaveSoundDSStatic::Open(const char* name) {
  CAudioFile file;
  return file.Open(name) && Create(name, &file);
}

void CWaveSoundDSStatic::Close() {
  if (m_Buffer) Stop();
  m_Buffer.reset();
  m_Name.clear();
  m_Length = 0.0;
  m_BytesPerSecond = 0;
  m_Loop = false;
  m_Paused = false;
}

bool CWaveSoundDSStatic::Play(bool loop, double start) {
  if (!m_Buffer) return false;
  m_Paused = false;
  if (IsPlay()) Stop();
  SetCurrentPos(start);
  m_Loop = loop;
  int result = m_Buffer->Play(loop);
  if (result == kBufferLost) {
    Restore();
    result = m_Buffer ? m_Buffer->Play(loop) : kBufferFailed;
  }
  m_Active = result == kBufferOk;
  return m_Active;
}

bool CWaveSoundDSStatic::Stop() {
  if (!m_Buffer) return false;
  m_Paused = false;
  m_Active = false;
  if (IsPlay()) {
    RampToSilenceAndStop(*m_Buffer);
    m_Buffer->SetCurrentPosition(0);
  }
  return true;
}

bool CWaveSoundDSStatic::Pause() {
  if (!m_Buffer || m_Paused) return false;
  m_Paused = true;
  m_Active = false;
  if (IsPlay()) RampToSilenceAndStop(*m_Buffer);
  return true;
}

bool CWaveSoundDSStatic::Replay() {
  if (!m_Buffer || !m_Paused) return false;
  m_Paused = false;
  // The pause's fade gives way to the sound it faded.
  m_Buffer->EndFade();
  int result = m_Buffer->Play(m_Loop);
  if (result == kBufferLost) {
    Restore();
    result = m_Buffer ? m_Buffer->Play(m_Loop) : kBufferFailed;
  }
  m_Active = result == kBufferOk;
  return m_Active;
}

bool CWaveSoundDSStatic::SetCurrentPos(double seconds) {
  if (!m_Buffer || !(seconds >= 0.0)) return false;
  return m_Buffer->SetCurrentPosition(static_cast<DWORD>(static_cast<uint64_t>(seconds * m_BytesPerSecond)));
}

double CWaveSoundDSStatic::GetCurrentPos() {
  DWORD play = 0;
  if (!m_Buffer || m_BytesPerSecond == 0 || !m_Buffer->GetCurrentPosition(&play, nullptr)) return 0.0;
  return static_cast<double>(play) / m_BytesPerSecond;
}

bool CWaveSoundDSStatic::SetVolume(LONG volume) { return m_Buffer && m_Buffer->SetVolume(volume); }
LONG CWaveSoundDSStatic::GetVolume() {
  LONG volume = 0;
  return m_Buffer && m_Buffer->GetVolume(&volume) ? volume : 0;
}
bool CWaveSoundDSStatic::SetPan(LONG pan) { return m_Buffer && m_Buffer->SetPan(pan); }
LONG CWaveSoundDSStatic::GetPan() {
  LONG pan = 0;
  return m_Buffer && m_Buffer->GetPan(&pan) ? pan : 0;
}
bool CWaveSoundDSStatic::SetFrequency(DWORD frequency) { return m_Buffer && m_Buffer->SetFrequency(frequency); }
DWORD CWaveSoundDSStatic::GetFrequency() {
  DWORD frequency = 0;
  return m_Buffer && m_Buffer->GetFrequency(&frequency) ? frequency : 0;
}

bool CWaveSoundDSStatic::_IsPlayingStatus() {
  DWORD status = 0;
  return m_Buffer && m_Buffer->GetStatus(&status) == kBufferOk && (status & (DSBSTATUS_PLAYING | DSBSTATUS_LOOPING));
}

bool CWaveSoundDSStatic::IsPlay() {
  if (!m_Buffer) return false;
  DWORD status = 0;
  if (m_Buffer->GetStatus(&status) == kBufferLost && !m_Restoring) Restore();
  return _IsPlayingStatus();
}

bool CWaveSoundDSStatic::Restore() {
  DWORD status = 0;
  if (!m_Buffer || m_Restoring || m_Buffer->GetStatus(&status) == kBufferOk) return m_Buffer != nullptr;
  // Asked from the status alone: IsPlay would come back here while the buffer stays lost.
  m_Restoring = true;
  m_Buffer->Restore();
  const CDirectSoundBuffer::Settings settings = m_Buffer->SaveSettings();
  const double position = GetCurrentPos();
  const bool paused = m_Paused;
  const bool loop = m_Loop;
  // A lost buffer has stopped; a looping sound still playing when it was lost is resumed.
  const bool wasPlaying = (status & DSBSTATUS_PLAYING) || (loop && m_Active);
  const std::string name = m_Name;
  m_Buffer->Stop();
  CAudioFile file;
  const bool rebuilt = file.Open(name.c_str()) && Create(name.c_str(), &file);
  if (rebuilt) {
    SetCurrentPos(position);
    m_Buffer->ApplySettings(settings);
    m_Loop = loop;
    if (wasPlaying)
      m_Active = m_Buffer->Play(loop) == kBufferOk;
    else
      m_Paused = paused;
  }
  m_Restoring = false;
  return rebuilt;
}

}  // namespace VuskGameSDK4th::Base::Sound
