#pragma once
// A long sound streamed through a ring of three seconds. While it plays, a thread of its own keeps two
// seconds decoded ahead of the write cursor, waking once a second (every 10 ms while the last bytes
// play out).

#include <memory>
#include <string>

#include "base/thread/critical_section.h"
#include "base/thread/event_manual.h"
#include "base/thread/thread.h"
#include "sound/audio_file.h"
#include "sound/wave_sound_ds_base.h"

namespace VuskGameSDK4th::Base::Sound {

class CDirectSound;
class CDirectSoundBuffer;

class CWaveSoundDSStream : public IWaveSoundDSBase {
 public:
  explicit CWaveSoundDSStream(CDirectSound* device);
  ~CWaveSoundDSStream() override;
  CWaveSoundDSStream(const CWaveSoundDSStream&) = delete;
  CWaveSoundDSStream& operator=(const CWaveSoundDSStream&) = delete;

  bool Create(const char* name, IAudioFile* file) override;
  /// As Create, but keeps `file` (opened on `name`) as the stream's decoder instead of opening the name
  /// again; `file` is left closed either way.
  bool CreateFrom(const char* name, CAudioFile& file);
  bool Open(const char* name) override;
  void Close() override;
  /// Starts the thread and waits up to 500 ms for the buffer to play; IsPlay tells whether it did.
  bool Play(bool loop, double start) override;
  bool Stop() override;
  /// Keeps the position that was heard and the loop flag; refused while already paused.
  bool Pause() override;
  /// Only a paused stream replays, from the position heard at the pause, looping as before.
  bool Replay() override;
  /// Moves the decoder; what the ring already holds plays first.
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

  /// The thread's body.
  void ThreadProc();

 private:
  // The stream's thread. A member rather than a base: CThread's Stop would clash with the sound's Stop.
  class CStreamThread : public Thread::CThread {
   public:
    explicit CStreamThread(CWaveSoundDSStream* owner) : m_Owner(owner) {}
    ~CStreamThread() override { Join(); }
    void ThreadProc() override { m_Owner->ThreadProc(); }

   private:
    CWaveSoundDSStream* m_Owner;
  };

  bool _IsReady() const;
  bool _OpenLocked(const char* name);
  /// The rest of an open once m_File holds the decoder.
  bool _SetUpLocked(const char* name);
  void _CloseLocked(Thread::CCriticalLock& lock);
  void _StopLocked(Thread::CCriticalLock& lock, bool pause);
  bool _StartThreadLocked(Thread::CCriticalLock& lock, const char* failure);
  void _JoinThread(Thread::CCriticalLock& lock);
  double _GetCurrentPosLocked();
  bool _IsPlayingStatus();
  void _WriteBufferZero();
  enum FillResult { kFillLost = -1, kFilled = 0, kFillEnded = 1 };
  /// Fills `bytes` from `offset` with sound (silence past its end): kFillEnded when the sound ended (not
  /// looping), kFillLost when the buffer is lost. `read` gets the bytes of sound written.
  int _FillBuffer(DWORD offset, DWORD bytes, DWORD& read);
  /// Silence from `offset` for `bytes` (nothing for 0).
  bool _WriteSilence(DWORD offset, DWORD bytes);
  void _NoteFill(DWORD play);
  /// The play cursor has passed the fill offset since the last fill.
  bool _IsUnderrun(DWORD play) const;
  bool _RestoreInnerThread();
  bool _Rebuild();
  void _Reset();
  /// Waits `ms` on the clock in short slices; false when the thread is asked to stop.
  bool _Wait(DWORD ms);
  /// After the last sound byte was written: silence after it until it has been heard, then reset.
  void _PlayTail();

  CDirectSound* m_Device;
  std::unique_ptr<CDirectSoundBuffer> m_Buffer;
  std::string m_Name;
  CAudioFile m_File;
  WAVEFORMATEX m_Format{};
  DWORD m_Second = 0;  // bytes per second
  DWORD m_Ring = 0;    // 3 seconds
  bool m_Loop = false;
  bool m_Paused = false;
  bool m_Starting = false;
  bool m_Restoring = false;
  DWORD m_FillEnd = 0;     // ring offset just after the last byte of sound written
  DWORD m_FillOffset = 0;  // where the next refill starts
  DWORD m_LastPlay = 0;    // play cursor and clock at the last fill: how far the sound could have run since
  DWORD m_LastFillTime = 0;
  double m_PausePos = 0.0;
  Thread::CEventManual m_StartEvent;
  Thread::CCriticalSection m_Section;
  CStreamThread m_Thread{this};
};

}  // namespace VuskGameSDK4th::Base::Sound
