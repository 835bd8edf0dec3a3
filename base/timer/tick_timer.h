#pragma once

#include "base/timer/stopwatch_base.h"

namespace VuskGameSDK4th::Base::Timer {

/// Stopwatch on GetTickCount, used when the timer resolution could not be raised.
class CTickTimer : public CStopwatchBase {
 protected:
  uint32_t Now() const override;
};

}  // namespace VuskGameSDK4th::Base::Timer
