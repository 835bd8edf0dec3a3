#pragma once
// Time: the millisecond clocks, sleeping and the multimedia timer resolution calls.
// All of them go through one replaceable clock so that frame pacing, timers, audio and movies can be tested
// on a virtual clock (see SetClockForTesting).

#include "platform/win_types.h"

/// Milliseconds since an arbitrary start, wrapping at 2^32; callers subtract in DWORD arithmetic.
DWORD timeGetTime();
/// The same clock as timeGetTime here.
DWORD GetTickCount();
/// Sleeps at least `ms` milliseconds; 0 gives up the rest of the time slice.
void Sleep(DWORD ms);

struct TIMECAPS {
  UINT wPeriodMin;
  UINT wPeriodMax;
};
using LPTIMECAPS = TIMECAPS*;
constexpr UINT TIMERR_NOERROR = 0;
constexpr UINT TIMERR_NOCANDO = 97;
/// Reports a 1 ms minimum period: the clock here always has millisecond resolution.
UINT timeGetDevCaps(LPTIMECAPS caps, UINT size);
/// No effect here (the clock is always fine-grained); TIMERR_NOERROR for periods of 1 ms or more.
UINT timeBeginPeriod(UINT period);
UINT timeEndPeriod(UINT period);

namespace platform {

/// The source of time behind every call above.
class IClock {
 public:
  virtual ~IClock() = default;
  /// Milliseconds since an arbitrary start (64-bit, never wraps).
  virtual uint64_t NowMs() = 0;
  virtual void SleepMs(uint32_t ms) = 0;
};

/// A clock that only moves when told: Sleep advances it by the time slept, Advance by hand.
class VirtualClock : public IClock {
 public:
  explicit VirtualClock(uint64_t startMs = 0) : m_now(startMs) {}
  uint64_t NowMs() override;
  void SleepMs(uint32_t ms) override;
  void Advance(uint64_t ms);

 private:
  uint64_t m_now;
};

/// Replaces the process clock; null restores the real monotonic clock. Not for use while other threads run.
/// Stays here beside the clock interface it installs: benchmarks and fuzz targets run on a virtual clock too.
void SetClockForTesting(IClock* clock);

/// The real monotonic clock, whatever clock is installed.
uint64_t MonotonicMs();

}  // namespace platform
