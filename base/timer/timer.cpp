#include "base/timer/timer.h"

#include "base/timer/normal_timer.h"
#include "base/timer/tick_timer.h"
#include "base/timer/timer_initializer.h"

namespace VuskGameSDK4th::Base::Timer {

CTimer::CTimer() {
  if (CTimerInitializer::GetInstance().IsHighResolution())
    m_Impl = std::make_unique<CNormalTimer>();
  else
    m_Impl = std::make_unique<CTickTimer>();
}

CTimer::~CTimer() = default;

void CTimer::Clear() { if (m_Impl) m_Impl->Clear(); }
void CTimer::Reset() { if (m_Impl) m_Impl->Reset(); }
void CTimer::Stop() { if (m_Impl) m_Impl->Stop(); }
void CTimer::Pause() { if (m_Impl) m_Impl->Pause(); }
void CTimer::Resume() { if (m_Impl) m_Impl->Resume(); }
uint32_t CTimer::GetTime() { return m_Impl ? m_Impl->GetTime() : 0; }
void CTimer::SetTime(uint32_t ms) { if (m_Impl) m_Impl->SetTime(ms); }

}  // namespace VuskGameSDK4th::Base::Timer
