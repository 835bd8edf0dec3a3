#pragma once
// A sound on one device: files shorter than three seconds play from one buffer, longer ones stream.
// Every object is known to the registry of its device, so the device can close them all before it goes.
// That close comes from the thread freeing the device, while the sound's owner may be calling it from
// another, so the sound guards its inner object with a lock of its own (taken after its owner's lock and
// the registry's, before the inner object's).

#include <memory>
#include <string>

#include "base/thread/critical_section.h"
#include "sound/wave_sound_ds_base.h"

namespace VuskGameSDK4th::Base::Sound {

class CDirectSound;

class CWaveSoundDS : public IWaveSound {
 public:
  /// Sounds this long (seconds) or longer are streamed.
  static constexpr double kStreamFromSeconds = 3.0;

  explicit CWaveSoundDS(CDirectSound* device);
  ~CWaveSoundDS() override;
  CWaveSoundDS(const CWaveSoundDS&) = delete;
  CWaveSoundDS& operator=(const CWaveSoundDS&) = delete;

  CDirectSound* GetDevice() const { return m_Device; }
  /// Whether the open sound is streamed (false while closed).
  bool IsStream() const;

  bool Open(const char* name) override;
  void Close() override;
  bool Play(bool loop, double start) override;
  bool Stop() override;
  bool Pause() override;
  bool Replay() override;
  bool SetCurrentPos(double seconds) override;
  double GetCurrentPos() override;
  bool SetVolume(LONG volume) override;
  LONG GetVolume() override;
  bool SetPan(LONG pan) override;
  LONG GetPan() override;
  bool SetFrequency(DWORD frequency) override;
  DWORD GetFrequency() override;
  bool IsPlay() override;
  bool IsPause() override;
  bool IsLoop() override;
  double GetLength() override;
  std::string GetFileName() override;
  bool Restore() override;
  /// Why the last Open gave false, for the run log: the file's reason (missing, not a sound) or the format
  /// the device would not take. Empty after an Open that succeeded.
  std::string GetOpenFailure() const;

 private:
  CDirectSound* m_Device;
  mutable Thread::CCriticalSection m_Section;
  std::unique_ptr<IWaveSoundDSBase> m_Impl;
  std::string m_OpenFailure;
};

}  // namespace VuskGameSDK4th::Base::Sound
