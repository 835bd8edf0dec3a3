#include "base/timer/tick_timer.h"

#include "platform/win_time.h"

namespace VuskGameSDK4th::Base::Timer {

uint32_t CTickTimer::Now() const { return GetTickCount(); }

}  // namespace VuskGameSDK4th::Base::Timer
