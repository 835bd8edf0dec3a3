#include "sound/direct_sound.h"

#include "base/auxiliary/debug_print.h"
#include "base/thread/com_initialize.h"
#include "sound/direct_sound_config.h"
#include "sound/direct_sound_primary_buffer.h"

namespace VuskGameSDK4th::Base::Sound {

using Auxiliary::DebugPrint;

CDirectSound::CDirectSound(HWND window, const WAVEFORMATEX* format) : m_Window(window) {
  if (!_Initialize(format)) DebugPrint("CDirectSound::CDirectSound() DirectSound作成に失敗しました");
}

CDirectSound::~CDirectSound() { _Finalize(); }

bool CDirectSound::_Initialize(const WAVEFORMATEX* format) {
  if (!Thread::ComInitialize()) return false;
  m_ComInitialized = true;
  void* object = nullptr;
  if (FAILED(CoCreateInstance(CLSID_DirectSound, nullptr, CLSCTX_INPROC_SERVER, IID_IDirectSound, &object))) {
    DebugPrint("CDirectSound::_Initialize() CoCreateInstanceに失敗しました");
    _Finalize();
    return false;
  }
  m_DirectSound = static_cast<IDirectSound*>(object);
  if (FAILED(m_DirectSound->Initialize(nullptr))) {
    DebugPrint("CDirectSound::_Initialize() Initializeに失敗しました");
    _Finalize();
    return false;
  }
  m_Caps = {};
  m_Caps.dwSize = sizeof(DSCAPS);
  if (FAILED(m_DirectSound->GetCaps(&m_Caps))) m_Caps = {};
  const bool hardware = (m_Caps.dwFlags & DSCAPS_SECONDARY16BIT) && (m_Caps.dwFlags & DSCAPS_SECONDARYSTEREO) &&
                        m_Caps.dwMaxHwMixingAllBuffers > 16;
  CDirectSoundConfig::SetHardwareMixing(hardware);

  if (SetCooperativeLevel(DSSCL_PRIORITY)) {
    if (_CreatePrimaryBuffer(format)) return true;
    DebugPrint("CDirectSound::_Initialize() PrimaryBuffer作成に失敗しました");
  } else {
    DebugPrint("CDirectSound::_Initialize() SetCooperativeLevel(DSSCL_PRIORITY)に失敗しました");
  }
  if (SetCooperativeLevel(DSSCL_NORMAL)) return true;
  DebugPrint("CDirectSound::_Initialize() SetCooperativeLevel(DSSCL_NORMAL)に失敗しました");
  _Finalize();
  return false;
}

bool CDirectSound::_CreatePrimaryBuffer(const WAVEFORMATEX* format) {
  delete m_PrimaryBuffer;
  m_PrimaryBuffer = new CDirectSoundPrimaryBuffer(this);
  const WAVEFORMATEX standard = {WAVE_FORMAT_PCM, 2, 44100, 176400, 4, 16, 0};
  if (!m_PrimaryBuffer->CreatePrimary(format ? format : &standard)) {
    delete m_PrimaryBuffer;
    m_PrimaryBuffer = nullptr;
    return false;
  }
  if (m_PrimaryBuffer->Play(true) != kBufferOk) DebugPrint("CDirectSound::_CreatePrimaryBuffer() プライマリバッファ再生失敗");
  return true;
}

void CDirectSound::_Finalize() {
  if (m_PrimaryBuffer) {
    m_PrimaryBuffer->Stop();
    delete m_PrimaryBuffer;
    m_PrimaryBuffer = nullptr;
  }
  if (m_DirectSound) {
    m_DirectSound->SetCooperativeLevel(m_Window, DSSCL_NORMAL);
    m_DirectSound->Release();
    m_DirectSound = nullptr;
  }
  if (m_ComInitialized) Thread::ComUninitialize();
  m_ComInitialized = false;
}

bool CDirectSound::SetCooperativeLevel(DWORD level) {
  return m_DirectSound && SUCCEEDED(m_DirectSound->SetCooperativeLevel(m_Window, level));
}

}  // namespace VuskGameSDK4th::Base::Sound
