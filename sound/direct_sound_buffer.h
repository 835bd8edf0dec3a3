#pragma once
// A DirectSound buffer with its own lock: the stream thread, the application thread and the interval
// timer may call one buffer at once. A kBufferLost result means the caller rebuilds and retries.

#include "base/thread/critical_section.h"
#include "platform/dsound.h"

namespace VuskGameSDK4th::Base::Sound {

class CDirectSound;

/// What Play, Lock, GetStatus and Restore answer: the three outcomes the game tells apart.
inline constexpr int kBufferOk = 1;
inline constexpr int kBufferFailed = 0;
/// The device took the buffer's memory: rebuild (or restore) it and try again.
inline constexpr int kBufferLost = -1;

class IDSoundBuffer {
 public:
  virtual bool Create(const WAVEFORMATEX* format, DWORD bytes, bool notify) = 0;
  virtual void Release() = 0;
  virtual bool SetFormat(const WAVEFORMATEX* format) = 0;
  virtual bool GetFormat(WAVEFORMATEX* format) = 0;
  virtual bool SetVolume(LONG volume) = 0;
  virtual bool GetVolume(LONG* volume) = 0;
  virtual bool SetPan(LONG pan) = 0;
  virtual bool GetPan(LONG* pan) = 0;
  virtual bool SetFrequency(DWORD frequency) = 0;
  virtual bool GetFrequency(DWORD* frequency) = 0;
  virtual bool SetCurrentPosition(DWORD position) = 0;
  virtual bool GetCurrentPosition(DWORD* play, DWORD* write) = 0;
  /// kBufferOk (playing), kBufferFailed or kBufferLost.
  virtual int Play(bool loop) = 0;
  virtual bool Stop() = 0;
  /// kBufferOk, kBufferFailed or kBufferLost.
  virtual int Lock(DWORD offset, DWORD bytes, void** part1, DWORD* bytes1, void** part2, DWORD* bytes2) = 0;
  virtual bool Unlock(void* part1, DWORD bytes1, void* part2, DWORD bytes2) = 0;
  /// kBufferOk, kBufferFailed (the call failed) or kBufferLost (the status says lost).
  virtual int GetStatus(DWORD* status) = 0;
  /// kBufferOk, kBufferFailed or kBufferLost (still lost).
  virtual int Restore() = 0;
  virtual IDirectSoundBuffer* GetInterface() = 0;
  virtual ~IDSoundBuffer() = default;
};

class CDirectSoundBuffer : public IDSoundBuffer {
 public:
  explicit CDirectSoundBuffer(CDirectSound* owner);
  ~CDirectSoundBuffer() override;
  CDirectSoundBuffer(const CDirectSoundBuffer&) = delete;
  CDirectSoundBuffer& operator=(const CDirectSoundBuffer&) = delete;

  /// A secondary buffer with the capabilities of CDirectSoundConfig, filled with silence.
  bool Create(const WAVEFORMATEX* format, DWORD bytes, bool notify) override;
  void Release() override;
  bool SetFormat(const WAVEFORMATEX* format) override;
  bool GetFormat(WAVEFORMATEX* format) override;
  bool SetVolume(LONG volume) override;
  bool GetVolume(LONG* volume) override;
  bool SetPan(LONG pan) override;
  bool GetPan(LONG* pan) override;
  bool SetFrequency(DWORD frequency) override;
  bool GetFrequency(DWORD* frequency) override;
  bool SetCurrentPosition(DWORD position) override;
  bool GetCurrentPosition(DWORD* play, DWORD* write) override;
  int Play(bool loop) override;
  bool Stop() override;
  int Lock(DWORD offset, DWORD bytes, void** part1, DWORD* bytes1, void** part2, DWORD* bytes2) override;
  bool Unlock(void* part1, DWORD bytes1, void* part2, DWORD bytes2) override;
  int GetStatus(DWORD* status) override;
  int Restore() override;
  IDirectSoundBuffer* GetInterface() override;
  /// Stops the buffer at once and lets what it was playing fade to silence in the mix over `ms` milliseconds
  /// (platform::StopSoundBufferWithFade): nobody waits for the fade.
  bool StopWithFade(DWORD ms);
  /// Ends what is left of those fades (a paused sound resumed takes their place).
  bool EndFade();

  /// What a rebuilt buffer carries over from the one it replaces: the volume, and the pan and frequency
  /// where CDirectSoundConfig gives buffers those controls.
  struct Settings {
    LONG volume = 0;
    LONG pan = 0;
    DWORD frequency = 0;
  };
  Settings SaveSettings();
  void ApplySettings(const Settings& settings);

 protected:
  bool _IsValid() const { return m_Owner && m_Buffer; }
  void _ReleaseLocked();

  CDirectSound* m_Owner;
  IDirectSoundBuffer* m_Buffer = nullptr;
  IUnknown* m_Notify = nullptr;
  Thread::CCriticalSection m_Section;
};

}  // namespace VuskGameSDK4th::Base::Sound
