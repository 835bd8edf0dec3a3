#include "sound/direct_sound_buffer.h"

#include <cstring>

#include "sound/direct_sound.h"
#include "sound/direct_sound_config.h"

namespace VuskGameSDK4th::Base::Sound {

CDirectSoundBuffer::CDirectSoundBuffer(CDirectSound* owner) : m_Owner(owner) {}

CDirectSoundBuffer::~CDirectSoundBuffer() { Release(); }

void CDirectSoundBuffer::_ReleaseLocked() {
  if (m_Notify) m_Notify->Release();
  m_Notify = nullptr;
  if (m_Buffer) m_Buffer->Release();
  m_Buffer = nullptr;
}

void CDirectSoundBuffer::Release() {
  Thread::CCriticalLock lock(&m_Section);
  _ReleaseLocked();
}

bool CDirectSoundBuffer::Create(const WAVEFORMATEX* format, DWORD bytes, bool notify) {
  Thread::CCriticalLock lock(&m_Section);
  _ReleaseLocked();
  if (!m_Owner || !m_Owner->GetInterface() || !format) return false;
  WAVEFORMATEX copy = *format;
  DSBUFFERDESC desc{};
  desc.dwSize = sizeof(DSBUFFERDESC);
  desc.dwBufferBytes = bytes;
  desc.lpwfxFormat = &copy;
  desc.dwFlags = DSBCAPS_GETCURRENTPOSITION2 | DSBCAPS_CTRLVOLUME;
  if (CDirectSoundConfig::IsCtrlPan()) desc.dwFlags |= DSBCAPS_CTRLPAN;
  if (CDirectSoundConfig::IsCtrlFrequency()) desc.dwFlags |= DSBCAPS_CTRLFREQUENCY;
  if (CDirectSoundConfig::IsGlobalFocus()) desc.dwFlags |= DSBCAPS_GLOBALFOCUS;
  if (!CDirectSoundConfig::IsHardwareMixing()) desc.dwFlags |= DSBCAPS_LOCSOFTWARE;
  if (notify) desc.dwFlags |= DSBCAPS_CTRLPOSITIONNOTIFY;
  if (FAILED(m_Owner->GetInterface()->CreateSoundBuffer(&desc, &m_Buffer, nullptr))) {
    m_Buffer = nullptr;
    return false;
  }
  if (notify) {
    void* object = nullptr;
    if (SUCCEEDED(m_Buffer->QueryInterface(IID_IDirectSoundNotify, &object))) m_Notify = static_cast<IUnknown*>(object);
  }
  // Silence: 8-bit PCM is unsigned, so its silence is 0x80, not zero.
  void* part1 = nullptr;
  void* part2 = nullptr;
  DWORD bytes1 = 0;
  DWORD bytes2 = 0;
  if (FAILED(m_Buffer->Lock(0, bytes, &part1, &bytes1, &part2, &bytes2, 0))) {
    _ReleaseLocked();
    return false;
  }
  const int silence = format->wBitsPerSample == 8 ? 0x80 : 0;
  if (part1) std::memset(part1, silence, bytes1);
  if (part2) std::memset(part2, silence, bytes2);
  if (FAILED(m_Buffer->Unlock(part1, bytes1, part2, bytes2))) {
    _ReleaseLocked();
    return false;
  }
  return true;
}

bool CDirectSoundBuffer::SetFormat(const WAVEFORMATEX* format) {
  Thread::CCriticalLock lock(&m_Section);
  return _IsValid() && format && SUCCEEDED(m_Buffer->SetFormat(format));
}

bool CDirectSoundBuffer::GetFormat(WAVEFORMATEX* format) {
  Thread::CCriticalLock lock(&m_Section);
  return _IsValid() && format && SUCCEEDED(m_Buffer->GetFormat(format, sizeof(WAVEFORMATEX), nullptr));
}

bool CDirectSoundBuffer::SetVolume(LONG volume) {
  Thread::CCriticalLock lock(&m_Section);
  return _IsValid() && SUCCEEDED(m_Buffer->SetVolume(volume));
}

bool CDirectSoundBuffer::GetVolume(LONG* volume) {
  Thread::CCriticalLock lock(&m_Section);
  return _IsValid() && volume && SUCCEEDED(m_Buffer->GetVolume(volume));
}

bool CDirectSoundBuffer::SetPan(LONG pan) {
  Thread::CCriticalLock lock(&m_Section);
  return _IsValid() && SUCCEEDED(m_Buffer->SetPan(pan));
}

bool CDirectSoundBuffer::GetPan(LONG* pan) {
  Thread::CCriticalLock lock(&m_Section);
  return _IsValid() && pan && SUCCEEDED(m_Buffer->GetPan(pan));
}

bool CDirectSoundBuffer::SetFrequency(DWORD frequency) {
  Thread::CCriticalLock lock(&m_Section);
  return _IsValid() && SUCCEEDED(m_Buffer->SetFrequency(frequency));
}

bool CDirectSoundBuffer::GetFrequency(DWORD* frequency) {
  Thread::CCriticalLock lock(&m_Section);
  return _IsValid() && frequency && SUCCEEDED(m_Buffer->GetFrequency(frequency));
}

bool CDirectSoundBuffer::SetCurrentPosition(DWORD position) {
  Thread::CCriticalLock lock(&m_Section);
  return _IsValid() && SUCCEEDED(m_Buffer->SetCurrentPosition(position));
}

bool CDirectSoundBuffer::GetCurrentPosition(DWORD* play, DWORD* write) {
  Thread::CCriticalLock lock(&m_Section);
  return _IsValid() && SUCCEEDED(m_Buffer->GetCurrentPosition(play, write));
}

int CDirectSoundBuffer::Play(bool loop) {
  Thread::CCriticalLock lock(&m_Section);
  if (!_IsValid()) return kBufferFailed;
  HRESULT hr = m_Buffer->Play(0, 0, loop ? DSBPLAY_LOOPING : 0);
  if (hr == DSERR_BUFFERLOST) return kBufferLost;
  return SUCCEEDED(hr) ? kBufferOk : kBufferFailed;
}

bool CDirectSoundBuffer::Stop() {
  Thread::CCriticalLock lock(&m_Section);
  return _IsValid() && SUCCEEDED(m_Buffer->Stop());
}

bool CDirectSoundBuffer::StopWithFade(DWORD ms) {
  Thread::CCriticalLock lock(&m_Section);
  return _IsValid() && SUCCEEDED(platform::StopSoundBufferWithFade(m_Buffer, ms));
}

bool CDirectSoundBuffer::EndFade() {
  Thread::CCriticalLock lock(&m_Section);
  return _IsValid() && SUCCEEDED(platform::EndSoundBufferFade(m_Buffer));
}

int CDirectSoundBuffer::Lock(DWORD offset, DWORD bytes, void** part1, DWORD* bytes1, void** part2, DWORD* bytes2) {
  Thread::CCriticalLock lock(&m_Section);
  if (!_IsValid()) return kBufferFailed;
  HRESULT hr = m_Buffer->Lock(offset, bytes, part1, bytes1, part2, bytes2, 0);
  if (hr == DSERR_BUFFERLOST) return kBufferLost;
  return SUCCEEDED(hr) ? kBufferOk : kBufferFailed;
}

bool CDirectSoundBuffer::Unlock(void* part1, DWORD bytes1, void* part2, DWORD bytes2) {
  Thread::CCriticalLock lock(&m_Section);
  return _IsValid() && SUCCEEDED(m_Buffer->Unlock(part1, bytes1, part2, bytes2));
}

int CDirectSoundBuffer::GetStatus(DWORD* status) {
  Thread::CCriticalLock lock(&m_Section);
  if (!_IsValid() || !status) return kBufferFailed;
  if (FAILED(m_Buffer->GetStatus(status))) return kBufferFailed;
  return (*status & DSBSTATUS_BUFFERLOST) ? kBufferLost : kBufferOk;
}

int CDirectSoundBuffer::Restore() {
  Thread::CCriticalLock lock(&m_Section);
  if (!_IsValid()) return kBufferFailed;
  HRESULT hr = m_Buffer->Restore();
  if (hr == DSERR_BUFFERLOST) return kBufferLost;
  return SUCCEEDED(hr) ? kBufferOk : kBufferFailed;
}

IDirectSoundBuffer* CDirectSoundBuffer::GetInterface() {
  Thread::CCriticalLock lock(&m_Section);
  return m_Buffer;
}

CDirectSoundBuffer::Settings CDirectSoundBuffer::SaveSettings() {
  Settings settings;
  GetVolume(&settings.volume);
  if (CDirectSoundConfig::IsCtrlPan()) GetPan(&settings.pan);
  if (CDirectSoundConfig::IsCtrlFrequency()) GetFrequency(&settings.frequency);
  return settings;
}

void CDirectSoundBuffer::ApplySettings(const Settings& settings) {
  SetVolume(settings.volume);
  if (CDirectSoundConfig::IsCtrlPan()) SetPan(settings.pan);
  if (CDirectSoundConfig::IsCtrlFrequency()) SetFrequency(settings.frequency);
}

}  // namespace VuskGameSDK4th::Base::Sound
