#include "platform/win_time.h"

#include <atomic>
#include <ctime>
#include <sched.h>

namespace platform {
namespace {

class RealClock final : public IClock {
 public:
  uint64_t NowMs() override { return MonotonicMs(); }
  void SleepMs(uint32_t ms) override {
    if (ms == 0) {
      sched_yield();
      return;
    }
    timespec ts{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000L};
    while (nanosleep(&ts, &ts) != 0) {
    }
  }
};

RealClock g_realClock;
std::atomic<IClock*> g_clock{&g_realClock};

}  // namespace

uint64_t MonotonicMs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec) / 1000000u;
}

uint64_t VirtualClock::NowMs() { return __atomic_load_n(&m_now, __ATOMIC_SEQ_CST); }
void VirtualClock::SleepMs(uint32_t ms) { Advance(ms); }
void VirtualClock::Advance(uint64_t ms) { __atomic_add_fetch(&m_now, ms, __ATOMIC_SEQ_CST); }

void SetClockForTesting(IClock* clock) { g_clock.store(clock ? clock : &g_realClock); }

}  // namespace platform

DWORD timeGetTime() { return static_cast<DWORD>(platform::g_clock.load()->NowMs()); }
DWORD GetTickCount() { return timeGetTime(); }
void Sleep(DWORD ms) { platform::g_clock.load()->SleepMs(ms); }

UINT timeGetDevCaps(LPTIMECAPS caps, UINT size) {
  if (!caps || size < sizeof(TIMECAPS)) return TIMERR_NOCANDO;
  caps->wPeriodMin = 1;
  caps->wPeriodMax = 1000000;
  return TIMERR_NOERROR;
}
UINT timeBeginPeriod(UINT period) { return period >= 1 ? TIMERR_NOERROR : TIMERR_NOCANDO; }
UINT timeEndPeriod(UINT period) { return period >= 1 ? TIMERR_NOERROR : TIMERR_NOCANDO; }
