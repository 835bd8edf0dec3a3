#include "base/timer/normal_timer.h"

#include "base/timer/timer_initializer.h"
#include "platform/win_time.h"

namespace VuskGameSDK4th::Base::Timer {

CNormalTimer::CNormalTimer() { CTimerInitializer::GetInstance(); }

uint32_t CNormalTimer::Now() const { return timeGetTime(); }

}  // namespace VuskGameSDK4th::Base::Timer
