#include "base/timer/stopwatch_base.h"

namespace VuskGameSDK4th::Base::Timer {

void CStopwatchBase::Clear() {
  m_Accumulated = 0;
  m_Start = 0;
  m_Running = false;
}

void CStopwatchBase::Reset() {
  m_Accumulated = 0;
  m_Start = Now();
  m_Running = true;
}

void CStopwatchBase::Stop() {
  if (!m_Running) return;
  m_Accumulated += Now() - m_Start;  // unsigned: correct across the clock's wrap
  m_Start = 0;
  m_Running = false;
}

void CStopwatchBase::Pause() { Stop(); }

void CStopwatchBase::Resume() {
  if (m_Running) return;
  m_Start = Now();
  m_Running = true;
}

uint32_t CStopwatchBase::GetTime() {
  if (m_Running) {
    uint32_t now = Now();
    m_Accumulated += now - m_Start;
    m_Start = now;
  }
  return m_Accumulated;
}

void CStopwatchBase::SetTime(uint32_t ms) {
  m_Accumulated = ms;
  m_Start = Now();
  m_Running = true;
}

}  // namespace VuskGameSDK4th::Base::Timer
