#pragma once
// The DirectSound device of one window: priority level with a primary buffer of the game's format when
// it can, else the normal level without one (secondary buffers still play).

#include "platform/dsound.h"

namespace VuskGameSDK4th::Base::Sound {

class CDirectSoundPrimaryBuffer;

class CDirectSound {
 public:
  /// Without a format the primary buffer is 44100 Hz 16-bit stereo. Check GetInterface for success.
  CDirectSound(HWND window, const WAVEFORMATEX* format);
  virtual ~CDirectSound();
  CDirectSound(const CDirectSound&) = delete;
  CDirectSound& operator=(const CDirectSound&) = delete;

  bool SetCooperativeLevel(DWORD level);
  /// Null when creation failed.
  IDirectSound* GetInterface() const { return m_DirectSound; }
  HWND GetHWnd() const { return m_Window; }
  /// All zero when GetCaps failed.
  const DSCAPS& GetCaps() const { return m_Caps; }
  /// Null in the normal cooperative level.
  CDirectSoundPrimaryBuffer* GetPrimaryBuffer() const { return m_PrimaryBuffer; }

 private:
  bool _Initialize(const WAVEFORMATEX* format);
  bool _CreatePrimaryBuffer(const WAVEFORMATEX* format);
  void _Finalize();

  HWND m_Window;
  IDirectSound* m_DirectSound = nullptr;
  DSCAPS m_Caps{};
  CDirectSoundPrimaryBuffer* m_PrimaryBuffer = nullptr;
  bool m_ComInitialized = false;
};

}  // namespace VuskGameSDK4th::Base::Sound
