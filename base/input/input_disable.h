#pragma once
// The disable state shared by keyboard and mouse: off, for a time, or for a number of updates.

#include "platform/win_time.h"

namespace VuskGameSDK4th::Base::Input {

class CInputDisable {
 public:
  /// Nonzero: queries read false until that many milliseconds have passed; 0: enabled again.
  void ForTime(DWORD ms) {
    m_Mode = ms ? kTime : kNone;
    m_Amount = ms;
    m_Start = timeGetTime();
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
      if (static_cast<DWORD>(timeGetTime() - m_Start) >= m_Amount) m_Mode = kNone;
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
  DWORD m_Start = 0;
};

}  // namespace VuskGameSDK4th::Base::Input
