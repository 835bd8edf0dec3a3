#pragma once
// A short sound decoded whole into one buffer.

#include <memory>
#include <string>

#include "sound/wave_sound_ds_base.h"

namespace VuskGameSDK4th::Base::Sound {

class CDirectSound;
class CDirectSoundBuffer;

class CWaveSoundDSStatic : public IWaveSoundDSBase {
 public:
  explicit CWaveSoundDSStatic(CDirectSound* device);
  ~CWaveSoundDSStatic() override;
  CWaveSoundDSStatic(const CWaveSoundDSStatic&) = delete;
  CWaveSoundDSStatic& operator=(const CWaveSoundDSStatic&) = delete;

  bool Create(const char* name, IAudioFile* file) override;
  /// Reopens the name (the decoder is chosen by its extension).
  bool Open(const char* name) override;
  void Close() override;
  bool Play(bool loop, double start) override;
  /// True also when it was not playing; the position is then kept.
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
  bool IsPause() override { return m_Paused; }
  bool IsLoop() override { return m_Loop; }
  double GetLength() override { return m_Length; }
  std::string GetFileName() override { return m_Name; }
  bool Restore() override;

 private:
  bool _IsPlayingStatus();

  CDirectSound* m_Device;
  std::unique_ptr<CDirectSoundBuffer> m_Buffer;
  std::string m_Name;
  double m_Length = 0.0;
  DWORD m_BytesPerSecond = 0;
  bool m_Loop = false;
  bool m_Paused = false;
  bool m_Restoring = false;
  bool m_Active = false;  // played and not stopped or paused since: a lost looping sound is resumed
};

}  // namespace VuskGameSDK4th::Base::Sound
