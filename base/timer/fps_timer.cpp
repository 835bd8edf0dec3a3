#include "base/timer/fps_timer.h"

#include "base/auxiliary/debug_print.h"
#include "platform/win_time.h"

namespace VuskGameSDK4th::Base::Timer {

namespace {
// A frame that ends this much later than planned is taken as a stall (a dragged window, a debugger)
// and forgiven instead of being caught up.
constexpr uint32_t kForgivenLatenessMs = 250;
constexpr uint32_t kLateFrames = 3;
}  // namespace

CFPSTimer::CFPSTimer() {
  SetFPS(60);
  Reset();
}

void CFPSTimer::SetFPS(int fps) {
  if (fps == m_FPS) return;
  if (fps < kMinFPS || fps > kMaxFPS) {
    Auxiliary::DebugPrint("CFPSTimer::SetFPS() FPSの値が範囲外なので変更しません[FPS:%d]", fps);
    return;
  }
  m_FPS = fps;
  Reset();
}

void CFPSTimer::Reset() {
  if (m_FPS == 0) return;
  m_FrameTimer.Reset();
  m_LastStamp = timeGetTime();
  m_Accumulator = 0;
  m_Late = false;
  m_Period = 65536000u / static_cast<uint32_t>(m_FPS);
}

void CFPSTimer::BeginFrame() { m_FrameTimer.Reset(); }

void CFPSTimer::CheckOverrun() {
  if (m_FrameTimer.GetTime() >= 2 * (m_Period >> 16)) Reset();
}

void CFPSTimer::WaitFrame() {
  uint32_t now = timeGetTime();
  m_Accumulator = (m_Accumulator & 0xFFFFu) + m_Period;
  uint32_t frame = m_Accumulator >> 16;
  uint32_t used = now - m_LastStamp;
  if (used >= frame) {
    uint32_t late = used - frame;
    if (late > kForgivenLatenessMs) late = 0;
    m_Late = late >= kLateFrames * frame;
    // The schedule keeps the lateness, so the next frames skip their sleep until it is made up.
    m_LastStamp = now - late;
    Sleep(0);
  } else {
    Sleep(frame - used);
    m_LastStamp += frame;
    m_Late = false;
  }
}

}  // namespace VuskGameSDK4th::Base::Timer
