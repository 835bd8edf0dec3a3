#pragma once
// The process-wide registry of DirectSound devices, one per window.

#include <vector>

#include "base/thread/critical_section.h"
#include "platform/dsound.h"

namespace VuskGameSDK4th::Base::Sound {

class CDirectSound;

class CDirectSoundManager {
 public:
  static CDirectSoundManager& GetInstance();

  /// False when the window already has a device or the device could not be made.
  bool Initialize(HWND window, const WAVEFORMATEX* format);
  /// Null when the window has none.
  CDirectSound* Get(HWND window);
  /// Closes the window's sounds, then frees its device.
  void Finalize(HWND window);

  ~CDirectSoundManager();
  CDirectSoundManager(const CDirectSoundManager&) = delete;
  CDirectSoundManager& operator=(const CDirectSoundManager&) = delete;

 private:
  CDirectSoundManager() = default;
  friend struct CDirectSoundManagerAccess;

  std::vector<CDirectSound*> m_Devices;
  Thread::CCriticalSection m_Section;
};

}  // namespace VuskGameSDK4th::Base::Sound
