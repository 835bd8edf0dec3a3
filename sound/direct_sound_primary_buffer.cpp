#include "sound/direct_sound_primary_buffer.h"

#include "sound/direct_sound.h"

namespace VuskGameSDK4th::Base::Sound {

bool CDirectSoundPrimaryBuffer::CreatePrimary(const WAVEFORMATEX* format) {
  Thread::CCriticalLock lock(&m_Section);
  _ReleaseLocked();
  if (!m_Owner || !m_Owner->GetInterface() || !format) return false;
  DSBUFFERDESC desc{};
  desc.dwSize = sizeof(DSBUFFERDESC);
  desc.dwFlags = DSBCAPS_PRIMARYBUFFER | DSBCAPS_CTRLVOLUME;
  if (FAILED(m_Owner->GetInterface()->CreateSoundBuffer(&desc, &m_Buffer, nullptr))) {
    m_Buffer = nullptr;
    return false;
  }
  if (FAILED(m_Buffer->SetFormat(format))) {
    _ReleaseLocked();
    return false;
  }
  return true;
}

}  // namespace VuskGameSDK4th::Base::Sound
