#pragma once
// The process-wide multimedia timer resolution: raised once, on first use, to the device's minimum period
// when that is finer than 8 ms, and lowered again at process exit.

#include "platform/win_time.h"

namespace VuskGameSDK4th::Base::Timer {

class CTimerInitializer {
 public:
  static CTimerInitializer& GetInstance();
  virtual ~CTimerInitializer();

  /// True when the resolution was raised; stopwatches then use timeGetTime.
  bool IsHighResolution() const { return m_HighResolution; }

  CTimerInitializer();
  CTimerInitializer(const CTimerInitializer&) = delete;
  CTimerInitializer& operator=(const CTimerInitializer&) = delete;

 private:
  bool m_HighResolution = false;
  TIMECAPS m_Caps{};
};

}  // namespace VuskGameSDK4th::Base::Timer
