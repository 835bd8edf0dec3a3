#pragma once
// The body shared by the two stopwatch variants; they differ only in the clock they read.

#include "base/timer/timer.h"

namespace VuskGameSDK4th::Base::Timer {

/// Time since Reset less the paused time. A separate running flag (not a zero start stamp) tells a
/// paused stopwatch from a running one, because the clock itself may read 0.
class CStopwatchBase : public ITimer {
 public:
  void Clear() override;
  void Reset() override;
  void Stop() override;
  void Pause() override;
  /// Restarts a stopped or paused stopwatch; a running one keeps its time.
  void Resume() override;
  /// Milliseconds accumulated; a paused stopwatch stays paused.
  uint32_t GetTime() override;
  void SetTime(uint32_t ms) override;

 protected:
  virtual uint32_t Now() const = 0;

 private:
  uint32_t m_Accumulated = 0;
  uint32_t m_Start = 0;
  bool m_Running = false;
};

}  // namespace VuskGameSDK4th::Base::Timer
