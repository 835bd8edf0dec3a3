#pragma once
// Knows every live CWaveSoundDS per device, so that a device's sounds can all be closed before the
// device is destroyed. Closing a sound may make or destroy other sounds on the same thread: those
// changes are held back until the walk is over.

#include <vector>

#include "base/thread/critical_section.h"

namespace VuskGameSDK4th::Base::Sound {

class CDirectSound;
class CWaveSoundDS;

class CWaveSoundDSManager {
 public:
  static CWaveSoundDSManager& GetInstance();

  void Register(CWaveSoundDS* sound);
  void Unregister(CWaveSoundDS* sound);
  /// Closes (does not delete) every sound of the device; they stay registered.
  void ReleaseSoundsOf(CDirectSound* device);
  /// Live sounds of the device (for tests and diagnostics).
  size_t CountOf(CDirectSound* device);

 protected:
  CWaveSoundDSManager() = default;

 private:
  struct Record {
    CDirectSound* device;
    CWaveSoundDS* sound;
    bool alive;
  };

  std::vector<Record> m_Live;
  std::vector<Record> m_Pending;
  bool m_Releasing = false;
  CWaveSoundDS* m_Closing = nullptr;
  Thread::CCriticalSection m_Section;  // re-entrant: a close may register or unregister on this thread
};

/// Closes every wave sound of the device (called before the device is freed).
void ReleaseWaveSoundsOf(CDirectSound* device);

}  // namespace VuskGameSDK4th::Base::Sound
