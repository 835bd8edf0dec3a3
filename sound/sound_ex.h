#pragma once
// The sound every part of the game holds: a shared sound with counted repetition, volume and pan fades,
// and linear levels (volume 0 to 1000, pan -1000 to 1000) mapped onto decibels along a logarithmic
// curve. Fades and repetition are entries of the application's interval timer.

#include <cstdint>
#include <vector>

#include "base/math/linear_counter.h"
#include "base/thread/critical_section.h"
#include "sound/sound.h"

namespace VuskGameSDK4th::Base::Timer {
class IIntervalTimer;
}

namespace VuskGameSDK4th::Base::Sound {

class CSoundEx : public CSharedSound {
 public:
  /// The window and the interval timer of the calling thread's application.
  CSoundEx();
  /// Fades and repetition run on `timer`; without one they end at their targets at once.
  CSoundEx(HWND window, Timer::IIntervalTimer* timer);
  /// Ends fades and repetition and waits until the timer has dropped their entries, then closes.
  ~CSoundEx() override;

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
  void SetWindowHandle(HWND window) override;

  /// count 0 or less: looped; 1: once; more: that many times in a row.
  virtual bool PlayRepeat(int count, double start);
  /// Plays from level 0 and fades to the level it had.
  virtual bool FadeIn(int count, int ms, double start);
  /// Fades to level 0 and stops at the end (the level stays 0).
  virtual bool FadeOut(int ms);
  virtual bool FadeVolume(int level, int ms);
  virtual bool FadePan(int level, int ms);
  virtual bool SetVolumeLevel(int level);
  virtual int GetVolumeLevel();
  virtual bool SetPanLevel(int level);
  virtual int GetPanLevel();

  /// The decibel values of the levels, and back.
  static LONG VolumeOfLevel(int level);
  static int LevelOfVolume(LONG volume);
  static LONG PanOfLevel(int level);
  static int LevelOfPan(LONG pan);

 private:
  // A fade of one level, the volume's or the pan's, stepped by its own timer entry.
  struct Fade {
    Fade(int (CSoundEx::*read)(), void (CSoundEx::*apply)(int), int lowest) : read(read), apply(apply), lowest(lowest) {}
    int (CSoundEx::*read)();       // the sound's level now
    void (CSoundEx::*apply)(int);  // sets the level on the sound
    int lowest;                    // levels run from this to 1000
    bool active = false;
    bool paused = false;     // by Pause: a tick the timer had already taken up does nothing
    bool stopAtEnd = false;  // volume only: FadeOut
    uint32_t id = 0;
    Math::CLinearCounter counter;
  };

  int _ReadVolumeLevel();
  int _ReadPanLevel();
  void _ApplyVolumeLevel(int level);
  void _ApplyPanLevel(int level);
  void _StartFade(Fade& fade, int target, int ms, bool stopAtEnd, void (CSoundEx::*tick)());
  void _FadeTick(Fade& fade);
  void _EndFade(Fade& fade);
  void _VolumeFadeTick();
  void _PanFadeTick();
  void _StartRepeat(int count, double start);
  void _EndRepeat();
  void _RepeatTick();
  /// Ends both fades and the repetition.
  void _EndAll();
  /// Pauses or resumes the timer entries of the fades and the repetition that are running.
  void _PauseEntries(bool pause);
  uint32_t _AddEntry(void (CSoundEx::*tick)(), uint32_t firstDelayMs, uint32_t intervalMs);
  void _KillEntry(uint32_t& id);
  uint32_t _RepeatDelay(int lessMs);

  Thread::CCriticalSection m_Section;  // taken before the shared sound's own
  Timer::IIntervalTimer* m_Timer;

  Fade m_VolumeFade{&CSoundEx::_ReadVolumeLevel, &CSoundEx::_ApplyVolumeLevel, 0};
  Fade m_PanFade{&CSoundEx::_ReadPanLevel, &CSoundEx::_ApplyPanLevel, -1000};

  bool m_RepeatActive = false;
  bool m_RepeatPaused = false;
  int m_RepeatLeft = 0;
  uint32_t m_RepeatId = 0;
  // Entries killed so far: the destructor waits until the timer has dropped each, so that no tick that
  // was already under way can reach a destroyed object.
  std::vector<uint32_t> m_KilledIds;
};

}  // namespace VuskGameSDK4th::Base::Sound
