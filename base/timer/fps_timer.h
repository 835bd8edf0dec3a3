#pragma once
// The frame pacer of the game loop: keeps the frame rhythm in 1/65536 ms, sleeps away the rest of each
// frame, forgives long stalls and reports frames so late that drawing them should be skipped.

#include <cstdint>

#include "base/timer/timer.h"

namespace VuskGameSDK4th::Base::Timer {

class IFPSTimer {
 public:
  virtual void BeginFrame() = 0;
  virtual void CheckOverrun() = 0;
  virtual void WaitFrame() = 0;
  virtual bool IsLate() = 0;
  virtual void Reset() = 0;
  virtual void SetFPS(int fps) = 0;
  virtual int GetFPS() = 0;
  virtual ~IFPSTimer() = default;
};

class CFPSTimer : public IFPSTimer {
 public:
  static constexpr int kMinFPS = 1;
  static constexpr int kMaxFPS = 1000;

  /// Paces at 60 frames a second from construction.
  CFPSTimer();

  /// Marks the start of a frame's work (CheckOverrun measures from here).
  void BeginFrame() override;
  /// After a frame's update: an update of two whole periods or more restarts the schedule, so the
  /// following frames do not rush to catch up.
  void CheckOverrun() override;
  /// Sleeps until the end of the current frame.
  void WaitFrame() override;
  /// Whether the last WaitFrame found the frame three periods late or more.
  bool IsLate() override { return m_Late; }
  void Reset() override;
  /// A rate outside 1..1000 is refused with a log line and the current rate stays: above 1000 a frame
  /// would be 0 ms long (every frame late, nothing drawn), and 0 or less has no period at all.
  void SetFPS(int fps) override;
  int GetFPS() override { return m_FPS; }

 private:
  int m_FPS = 0;
  uint32_t m_LastStamp = 0;
  uint32_t m_Period = 0;       // 16.16 ms
  uint32_t m_Accumulator = 0;  // 16.16 ms; only the fraction carries over
  bool m_Late = false;
  CTimer m_FrameTimer;
};

}  // namespace VuskGameSDK4th::Base::Timer
