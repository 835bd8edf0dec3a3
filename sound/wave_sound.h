#pragma once
// A sound file played on the DirectSound device of one window.

#include <memory>
#include <string>

#include "sound/sound.h"


namespace VuskGameSDK4th::Base::Sound {

class CWaveSoundDS;

class IWaveSound : public ISound {
 public:
  /// Rebuilds a lost buffer with the sound's state (position, volume, pan, looping, playing).
  virtual bool Restore() = 0;
};

class CWaveSound : public IWaveSound {
 public:
  explicit CWaveSound(HWND window);
  ~CWaveSound() override;
  CWaveSound(const CWaveSound&) = delete;
  CWaveSound& operator=(const CWaveSound&) = delete;

  /// False when the window has no sound device or the file cannot be played.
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
  /// Why the last Open gave false, for the run log: no sound device, or the sound's own reason. Empty after
  /// an Open that succeeded.
  const std::string& GetOpenFailure() const { return m_OpenFailure; }

 private:
  HWND m_Window;
  std::unique_ptr<CWaveSoundDS> m_Sound;
  std::string m_OpenFailure;
};

}  // namespace VuskGameSDK4th::Base::Sound
