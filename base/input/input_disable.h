#pragma once
// The disable state shared by keyboard and mouse: off, for a time, or for a number of updates.

#include "base/timer/timer.h"
#include "platform/win_types.h"

namespace VuskGameSDK4th::Base::Input {

class CInputDisable {
 public:
  /// Nonzero: queries read false until that many milliseconds have passed; 0: enabled again.
  void ForTime(DWORD ms) {
    m_Mode = ms ? kTime : kNone;
    m_Amount = ms;
    m_Stopwatch.Reset();
  }
  /// Nonzero: queries read false for the next n updates; 0: enabled again.
  void ForFrames(DWORD n) {
    m_Mode = n ? kFrames : kNone;
    m_Amount = n;
  }
  bool IsDisabled() const { return m_Mode != kNone; }
  /// The countdown at the start of every Update.
  void Countdown() {
    if (m_Mode == kTime) {
      if (m_Stopwatch.GetTime() >= m_Amount) m_Mode = kNone;
    } else if (m_Mode == kFrames) {
      if (m_Amount == 0)
        m_Mode = kNone;
      else
        --m_Amount;
    }
  }

 private:
  enum Mode { kNone = 0, kTime = 1, kFrames = 2 };
  Mode m_Mode = kNone;
  DWORD m_Amount = 0;
  Timer::CTimer m_Stopwatch;
};

}  // namespace VuskGameSDK4th::Base::Input
