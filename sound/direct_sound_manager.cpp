#include "sound/direct_sound_manager.h"

#include <algorithm>

#include "base/thread/global_critical_section.h"
#include "base/auxiliary/debug_print.h"
#include "sound/direct_sound.h"
#include "sound/wave_sound_ds_manager.h"

namespace VuskGameSDK4th::Base::Sound {

using Auxiliary::DebugPrint;

// Gives GetLazySingleton the private constructor.
struct CDirectSoundManagerAccess : CDirectSoundManager {
  CDirectSoundManagerAccess() = default;
};

CDirectSoundManager& CDirectSoundManager::GetInstance() {
  return Thread::GetLazySingleton<CDirectSoundManagerAccess>();
}

CDirectSoundManager::~CDirectSoundManager() {
  Thread::CCriticalLock lock(&m_Section);
  if (!m_Devices.empty()) {
    DebugPrint("CDirectSoundManager::~CDirectSoundManager() DirectSoundが解放されずにいるものがあります");
    for (CDirectSound* device : m_Devices) delete device;
    m_Devices.clear();
  }
}

bool CDirectSoundManager::Initialize(HWND window, const WAVEFORMATEX* format) {
  Thread::CCriticalLock lock(&m_Section);
  for (CDirectSound* device : m_Devices) {
    if (device->GetHWnd() == window) {
      DebugPrint("CDirectSoundManager::Initialize() hWndにDirectSoundが複数作成されようとしました");
      return false;
    }
  }
  auto* device = new CDirectSound(window, format);
  if (!device->GetInterface()) {
    delete device;
    return false;
  }
  m_Devices.push_back(device);
  return true;
}

CDirectSound* CDirectSoundManager::Get(HWND window) {
  Thread::CCriticalLock lock(&m_Section);
  for (CDirectSound* device : m_Devices)
    if (device->GetHWnd() == window) return device;
  return nullptr;
}

void CDirectSoundManager::Finalize(HWND window) {
  Thread::CCriticalLock lock(&m_Section);
  auto it = std::find_if(m_Devices.begin(), m_Devices.end(), [window](CDirectSound* d) { return d->GetHWnd() == window; });
  if (it == m_Devices.end()) return;
  CDirectSound* device = *it;
  ReleaseWaveSoundsOf(device);
  delete device;
  m_Devices.erase(std::find(m_Devices.begin(), m_Devices.end(), device));
}

}  // namespace VuskGameSDK4th::Base::Sound
