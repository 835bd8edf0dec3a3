#include "base/timer/timer_initializer.h"

#include "base/thread/global_critical_section.h"

namespace VuskGameSDK4th::Base::Timer {

namespace {
// Periods of 8 ms or more are too coarse for 60 frames a second; the tick count is then as good.
constexpr UINT kCoarsestUsefulPeriod = 8;
}  // namespace

CTimerInitializer& CTimerInitializer::GetInstance() { return Thread::GetLazySingleton<CTimerInitializer>(); }

CTimerInitializer::CTimerInitializer() {
  if (timeGetDevCaps(&m_Caps, sizeof(m_Caps)) != TIMERR_NOERROR) return;
  if (m_Caps.wPeriodMin >= kCoarsestUsefulPeriod) return;
  m_HighResolution = timeBeginPeriod(m_Caps.wPeriodMin) == TIMERR_NOERROR;
}

CTimerInitializer::~CTimerInitializer() {
  if (m_HighResolution) timeEndPeriod(m_Caps.wPeriodMin);
}

}  // namespace VuskGameSDK4th::Base::Timer
