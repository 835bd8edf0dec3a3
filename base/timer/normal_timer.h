#pragma once

#include "base/timer/stopwatch_base.h"

namespace VuskGameSDK4th::Base::Timer {

/// Stopwatch on timeGetTime. Building one raises the timer resolution first (CTimerInitializer).
class CNormalTimer : public CStopwatchBase {
 public:
  CNormalTimer();

 protected:
  uint32_t Now() const override;
};

}  // namespace VuskGameSDK4th::Base::Timer
